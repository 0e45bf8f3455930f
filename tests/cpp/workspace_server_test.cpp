// The workspace server as a process: the address line, the same answers and
// headers as the host, exact bytes on the wire, live folder mode, clean stop
// and clear failures.

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "core/asset_response.hpp"
#include "core/embedded_assets.hpp"
#include "core/settings.hpp"
#include "server_process.hpp"
#include "test_support.hpp"

namespace pemtrix {
namespace {

namespace fs = std::filesystem;

// Our headers; httplib adds only transport ones (length, keep-alive, ranges).
const std::set<std::string> kTransportHeaders = {"Content-Length", "Keep-Alive", "Connection",
                                                 "Accept-Ranges"};

class WorkspaceServerTest : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<test::ServerProcess>(args);
    ASSERT_TRUE(std::regex_match(server_->first_line(),
                                 std::regex(R"(pemtrix workspace server: http://127\.0\.0\.1:\d+/)")))
        << "first line: \"" << server_->first_line() << "\"\n" << server_->standard_error();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    client_->set_decompress(false);  // see the wire bytes as sent
  }

  void TearDown() override {
    if (server_) {
      EXPECT_EQ(server_->stop(), 0) << "server did not stop cleanly on SIGTERM\n"
                                    << server_->standard_error();
    }
  }

  httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
    return client_->Get(path, headers);
  }

  std::unique_ptr<test::ServerProcess> server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(WorkspaceServerTest, AnswersLikeTheHost) {
  start();
  struct Case {
    std::string path;
    std::string content_type;
    bool has_policy;
  };
  const Case cases[] = {
      {"/", "text/html", true},
      {"/app.css?v=20260929-security1", "text/css", false},
      {"/nope", "text/html", true},
      {"/assets/dm-mono-400.woff2", "application/font-woff", false},
  };
  const AssetResponse page = respond_to_asset_request(
      embedded_asset_set(), host_config().security, std::string(settings::kHostAssetOrigin));
  for (const Case& c : cases) {
    const auto response = get(c.path, {{"Accept-Encoding", "br, gzip, deflate"}});
    ASSERT_TRUE(response) << c.path << ": " << httplib::to_string(response.error());
    EXPECT_EQ(response->status, 200) << c.path;
    EXPECT_EQ(response->get_header_value("Content-Type"), c.content_type) << c.path;
    EXPECT_EQ(response->has_header("Content-Security-Policy"), c.has_policy) << c.path;
    if (c.has_policy) {
      EXPECT_EQ(response->get_header_value("Content-Security-Policy"),
                *page.content_security_policy);
      EXPECT_EQ(response->body, page.body);
    }
    for (const auto& [name, value] : response->headers) {
      if (name == "Content-Type" || name == "Content-Security-Policy") continue;
      EXPECT_EQ(kTransportHeaders.count(name), 1u) << c.path << " has " << name << ": " << value;
    }
  }
}

TEST_F(WorkspaceServerTest, SendsTheExactFileEvenToClientsThatAcceptCompression) {
  start();
  for (const char* key : {"/assets/lucide-1.49.0.min.js", "/app.js", "/app.css", "/index.html"}) {
    const auto response = get(key, {{"Accept-Encoding", "br, gzip"}});
    ASSERT_TRUE(response) << key;
    EXPECT_FALSE(response->has_header("Content-Encoding")) << key;
    EXPECT_TRUE(response->body == test::read_page_file(key)) << key << " differs on the wire";
  }
  const auto head = client_->Head("/app.js");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Type"), "text/javascript");
  EXPECT_EQ(head->get_header_value("Content-Length"),
            std::to_string(test::read_page_file("/app.js").size()));
  EXPECT_TRUE(head->body.empty());

  const auto post = client_->Post("/", "x", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
}

TEST_F(WorkspaceServerTest, DevModeServesTheLiveFolderOnEveryRequest) {
  const fs::path folder = fs::temp_directory_path() / ("pemtrix-live-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "index.html") << "<!DOCTYPE html><title>one</title>";
  std::ofstream(folder / "app.js") << "let version = 1;\n";

  start({"--dev", folder.string()});
  auto first = get("/");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->body, "<!DOCTYPE html><title>one</title>");
  const std::string first_policy = first->get_header_value("Content-Security-Policy");
  EXPECT_NE(first_policy.find("'sha256-" + test::sha256_base64("let version = 1;\n") + "'"),
            std::string::npos)
      << first_policy;

  std::ofstream(folder / "index.html", std::ios::trunc) << "<!DOCTYPE html><title>two</title>";
  std::ofstream(folder / "app.js", std::ios::trunc) << "let version = 2;\n";
  auto second = get("/index.html");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body, "<!DOCTYPE html><title>two</title>");
  EXPECT_NE(second->get_header_value("Content-Security-Policy")
                .find("'sha256-" + test::sha256_base64("let version = 2;\n") + "'"),
            std::string::npos);

  fs::remove_all(folder);
  auto gone = get("/");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 500);
  EXPECT_NE(gone->body.find(folder.string()), std::string::npos) << gone->body;
}

TEST_F(WorkspaceServerTest, PortInUseAndBadArgumentsFailWithAMessage) {
  start();
  test::ServerProcess second({"--port", std::to_string(server_->port())});
  EXPECT_NE(second.wait_for_exit(), 0);
  EXPECT_NE(second.standard_error().find("in use"), std::string::npos)
      << second.standard_error();

  test::ServerProcess bad({"--port", "nine"});
  EXPECT_EQ(bad.wait_for_exit(), 2);
  EXPECT_NE(bad.standard_error().find("--port"), std::string::npos);

  test::ServerProcess missing({"--port", "0", "--dev", "/nonexistent/pemtrix"});
  EXPECT_EQ(missing.wait_for_exit(), 2);
  EXPECT_NE(missing.standard_error().find("/nonexistent/pemtrix"), std::string::npos);

  // The first server is still the one answering.
  const auto response = get("/");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
}

}  // namespace
}  // namespace pemtrix
