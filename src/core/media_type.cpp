/*
 * Chooses a media type for an asset path and its bytes. media_type_for first sniffs the content:
 * it tries an HTML test, then the fixed byte signatures in order. It falls back to the path's
 * extension when nothing matches or when the path ends in ".svg". The extension lookup is exact
 * and case-sensitive, and any path it cannot place is given text/html.
 */
#include "core/media_type.hpp"

#include <array>
#include <cctype>
#include <cstddef>
#include <utility>

#include "core/text_affix.hpp"

namespace pemtrix {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  // Casts to unsigned char before tolower, which is undefined for negative char values; e.g.
  // "<!DOCTYPE HTML" matches the lowercase tag.
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

bool is_html_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// "<html" must be followed by a space or ">" to be a tag, not "<htmlfoo".
bool is_tag_end(char c) { return c == ' ' || c == '>'; }

bool looks_like_html(std::string_view content) {
  std::size_t start = 0;
  while (start < content.size() && is_html_white_space(content[start])) ++start;
  const std::string_view text = content.substr(start);
  static constexpr std::array<std::string_view, 6> kTags = {
      "<!doctype html", "<html", "<head", "<body", "<script", "<!--"};
  for (std::string_view tag : kTags) {
    // A tag at the very end of the content, with no character after it, does not count.
    if (starts_with_ignoring_case(text, tag) && text.size() > tag.size() &&
        is_tag_end(text[tag.size()])) {
      return true;
    }
  }
  return false;
}

struct Signature {
  std::string_view bytes;  // '?' in a pattern matches any byte
  std::string_view media_type;
};

bool matches(std::string_view content, std::string_view pattern) {
  // Content shorter than the pattern never matches, which also keeps the loop within the content.
  if (content.size() < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != content[i]) return false;
  }
  return true;
}

using namespace std::string_view_literals;

constexpr std::array<Signature, 12> kSignatures = {{
    {"\x89PNG\r\n\x1A\n"sv, "image/png"},
    {"\xFF\xD8\xFF"sv, "image/jpeg"},
    {"GIF87a"sv, "image/gif"},
    {"GIF89a"sv, "image/gif"},
    {"RIFF????WEBPVP"sv, "image/webp"},
    {"\x00\x00\x01\x00"sv, "image/x-icon"},
    {"%PDF-"sv, "application/pdf"},
    {"PK\x03\x04"sv, "application/zip"},
    {"\x1F\x8B\x08"sv, "application/gzip"},
    {"\x00" "asm"sv, "application/wasm"},
    {"wOFF"sv, "application/font-woff"},
    {"wOF2"sv, "application/font-woff"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kExtensions = {{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"svg", "image/svg+xml"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/vnd.microsoft.icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"txt", "text/plain"},
    {"xml", "application/xml"},
    {"wasm", "application/wasm"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
}};

}  // namespace

std::string_view sniff_media_type(std::string_view content) {
  if (looks_like_html(content)) return "text/html";
  // The first signature in array order wins; an empty result tells media_type_for to use the
  // extension.
  for (const Signature& signature : kSignatures) {
    if (matches(content, signature.bytes)) return signature.media_type;
  }
  return {};
}

std::string_view media_type_from_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A slash after the last dot means the dot sits in a folder name; e.g. "v1.2/readme" has no
  // extension and gets text/html.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) {
    return "text/html";
  }
  const std::string_view extension = path.substr(dot + 1);
  for (const auto& [known, media_type] : kExtensions) {
    if (extension == known) return media_type;
  }
  return "text/html";
}

std::string_view media_type_for(std::string_view path, std::string_view content) {
  // SVG is text and may begin with a comment that sniffs as HTML, so its extension decides instead
  // and gives image/svg+xml.
  if (!has_suffix(path, ".svg")) {
    if (std::string_view sniffed = sniff_media_type(content); !sniffed.empty()) return sniffed;
  }
  return media_type_from_extension(path);
}

}  // namespace pemtrix
