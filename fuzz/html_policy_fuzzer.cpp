// Extending the policy for any document text: no nonce placeholder is left,
// every listed nonce stands in the body, and the header stays one line.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/config.hpp"
#include "core/content_security_policy.hpp"
#include "core/html_policy.hpp"
#include "fuzz_support.hpp"

using namespace pemtrix;

namespace {

std::size_t count(std::string_view text, std::string_view needle) {
  std::size_t found = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) {
    ++found;
  }
  return found;
}

// Every nonce a directive lists stands in the body, where a placeholder was.
bool nonces_are_in_body(const CspDirectiveList& directives, std::string_view name, std::string_view body) {
  const CspDirective* directive = find_directive(directives, name);
  if (directive == nullptr) return true;
  for (const std::string& source : directive->sources) {
    if (source.rfind("'nonce-", 0) != 0) continue;
    const std::string number = source.substr(7, source.size() - 8);
    if (body.find(number) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const SecuritySettings security = host_config().security;
  fuzz::InputReader input(data, size);
  const std::string key(input.piece());
  const std::string_view document = input.rest();

  std::uint64_t next = 0;
  const PolicedDocument policed =
      extend_policy(*security.content_security_policy, security.policy_extension, fuzz::page_set(), key,
                    document, [&next] { return ++next; });

  fuzz::require(count(policed.body, kScriptNoncePlaceholder) == 0, "no script placeholder is left");
  fuzz::require(count(policed.body, kStyleNoncePlaceholder) == 0, "no style placeholder is left");
  // Placeholders may overlap ("..._NONCE___PEMTRIX_STYLE..."); the script
  // ones are replaced first, so only they are counted exactly.
  fuzz::require(next >= count(document, kScriptNoncePlaceholder), "a nonce for every script placeholder");
  fuzz::require(nonces_are_in_body(policed.directives, "script-src", policed.body), "script nonces are used");
  fuzz::require(nonces_are_in_body(policed.directives, "style-src", policed.body), "style nonces are used");
  const std::string header = serialise_policy(policed.directives);
  fuzz::require(header.find_first_of("\r\n") == std::string::npos, "the policy header is one line");
  return 0;
}
