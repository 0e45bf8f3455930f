// pack_assets PAGE_FOLDER OUTPUT_CPP
//
// Build-time packer: compresses every file of the page folder with Brotli,
// computes the policy digests of its scripts and writes the C++ source that
// defines the embedded asset set.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "core/asset_folder.hpp"
#include "core/brotli_codec.hpp"
#include "packer/asset_source_writer.hpp"

namespace fs = std::filesystem;
using namespace pemtrix;

namespace {

BrotliContent content_kind(const std::string& key) {
  const std::string extension = fs::path(key).extension().string();
  if (extension == ".woff2" || extension == ".woff") return BrotliContent::Font;
  if (extension == ".js" || extension == ".css" || extension == ".html" || extension == ".svg" ||
      extension == ".json" || extension == ".txt") {
    return BrotliContent::Text;
  }
  return BrotliContent::Generic;
}

packer::PackedSet pack(const std::vector<FolderFile>& files) {
  packer::PackedSet set;
  for (const FolderFile& file : files) {
    std::string stored = brotli_compress(file.bytes, content_kind(file.key));
    // Never ship a stream that does not give back the file.
    if (brotli_expand(stored, file.bytes.size()) != file.bytes) {
      throw BrotliError("Brotli round trip of " + file.key + " does not give back the file");
    }
    set.assets.push_back({file.key, std::move(stored), file.bytes.size()});
  }
  set.script_digests = script_digests_of(files);
  set.html_documents = html_document_keys(files);
  return set;
}

// Write next to the target, then rename, so an interrupted build never
// leaves half a source file behind that looks up to date.
void write_atomically(const fs::path& target, const std::string& content) {
  fs::create_directories(target.parent_path());
  const fs::path temporary = target.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, target);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pack_assets PAGE_FOLDER OUTPUT_CPP\n";
    return 2;
  }
  try {
    const fs::path folder = argv[1];
    const std::vector<FolderFile> files = read_asset_folder(folder);
    if (files.empty()) throw AssetFolderError("page folder " + folder.string() + " has no files");

    const packer::PackedSet set = pack(files);
    write_atomically(argv[2], packer::asset_set_source(set, folder.generic_string()));

    std::size_t served = 0;
    std::size_t stored = 0;
    for (const auto& asset : set.assets) {
      served += asset.expanded_size;
      stored += asset.stored.size();
    }
    std::cout << "pack_assets: " << set.assets.size() << " files, " << served << " bytes served from "
              << stored << " stored\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "pack_assets: " << error.what() << "\n";
    return 1;
  }
}
