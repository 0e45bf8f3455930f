/*
 * Tests reading a page folder from disk. Each test writes files into a fresh per-process temporary
 * directory. It then checks the keys read_asset_folder yields, the script digest order and the
 * resulting uncompressed set. A last test checks that a missing folder raises an error naming it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/asset_folder.hpp"
#include "core/script_digest.hpp"

namespace pemtrix {
namespace {

namespace fs = std::filesystem;

class PageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test runs apart, and remove_all clears anything a crashed
    // earlier run left behind.
    root_ = fs::temp_directory_path() / ("pemtrix-folder-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& relative, const std::string& content) {
    const fs::path path = root_ / relative;
    // Creating parent folders first lets nested files like "assets/fonts/a.woff2" be written.
    fs::create_directories(path.parent_path());
    // Binary mode keeps the bytes exact, including the NUL in the font sample.
    std::ofstream(path, std::ios::binary) << content;
  }

  fs::path root_;
};

TEST_F(PageFolder, KeysAreSortedSlashPathsWithoutHiddenFiles) {
  write("index.html", "<!DOCTYPE html>");
  // The length-taking constructor keeps the embedded NUL, which a plain literal would stop at.
  write("assets/fonts/a.woff2", std::string("wOF2\0\1", 6));
  write("app.js", "x");
  // Both a dot-file and a file inside a dot-folder must be dropped, leaving 3 of the 5 written.
  write(".app.js.swp", "junk");
  write(".cache/state", "junk");

  const auto files = read_asset_folder(root_);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].key, "/app.js");
  EXPECT_EQ(files[1].key, "/assets/fonts/a.woff2");
  EXPECT_EQ(files[1].bytes, std::string("wOF2\0\1", 6));  // exact bytes
  EXPECT_EQ(files[2].key, "/index.html");
  EXPECT_EQ(html_document_keys(files), std::vector<std::string>{"/index.html"});
}

TEST_F(PageFolder, ScriptDigestsListWorkerPageScriptIconLibraryThenTheRestByKey) {
  write("app.js", "page");
  write("s3-worker.js", "worker");
  write("assets/lucide-1.49.0.min.js", "icons");
  write("assets/z/deeper.js", "deep");
  // Order is the worker, the page script and the icon library, then the rest by key: "/a.js",
  // "/assets/z/deeper.js", "/t.js". The stylesheet is no script, so there are 6 digests.
  write("t.js", "sorts after the worker by name, yet comes after the three");
  write("a.js", "sorts before the page script by name");
  write("app.css", "not a script");

  const auto files = read_asset_folder(root_);
  EXPECT_EQ(script_keys_in_digest_order(files),
            (std::vector<std::string>{"/s3-worker.js", "/app.js", "/assets/lucide-1.49.0.min.js",
                                      "/a.js", "/assets/z/deeper.js", "/t.js"}));
  EXPECT_EQ(script_digests_of(files).front(), script_digest_source("worker"));

  const AssetSet set = uncompressed_asset_set(files);
  EXPECT_EQ(set.script_digests.size(), 6u);
  const AssetEntry* css = set.find("/app.css");
  ASSERT_NE(css, nullptr);
  // The uncompressed set keeps the file's bytes as written, not Brotli.
  EXPECT_FALSE(css->is_brotli);
  EXPECT_EQ(css->stored, "not a script");
}

TEST_F(PageFolder, MissingFolderIsAnErrorNamingIt) {
  try {
    read_asset_folder(root_ / "absent");
    FAIL() << "expected AssetFolderError";
  } catch (const AssetFolderError& error) {
    EXPECT_NE(std::string(error.what()).find("absent"), std::string::npos);
  }
}

}  // namespace
}  // namespace pemtrix
