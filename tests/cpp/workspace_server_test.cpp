// The workspace server as a process: the address line, the same answers and
// headers as the host, exact bytes on the wire, live folder mode, clean stop
// and clear failures, and clients that misbehave: idle or slow connections,
// pipelined requests, links out of the live folder.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "core/asset_response.hpp"
#include "core/embedded_assets.hpp"
#include "core/settings.hpp"
#include "raw_http.hpp"
#include "server_process.hpp"
#include "test_support.hpp"

namespace pemtrix {
namespace {

namespace fs = std::filesystem;

// Our headers; httplib adds only transport ones (length, keep-alive, ranges).
const std::set<std::string> kTransportHeaders = {"Content-Length", "Keep-Alive", "Connection",
                                                 "Accept-Ranges"};

// Owns one server process and an httplib client aimed at the port the server printed. Each test
// calls start itself so it can pass its own arguments, and TearDown stops whatever was started.
class WorkspaceServerTest : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& extra = {}) {
    // Port 0 lets the server choose a free port, which the address line reports; the regex
    // assertion stops the test early if that line never came.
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
      // stop sends SIGTERM and expects exit code 0; a crash or the kill after 10 seconds gives -1
      // and fails with the server's stderr.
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
  // An unknown path such as /nope gets the index page with status 200 and its policy, and the
  // query string on app.css must not change its type.
  const Case cases[] = {
      {"/", "text/html", true},
      {"/app.css?v=20260929-security1", "text/css", false},
      {"/nope", "text/html", true},
      {"/assets/dm-mono-400.woff2", "application/font-woff", false},
  };
  // The expected page and policy come from the same response function, security settings and
  // origin the host uses, so the server must match them exactly.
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
    // Any header other than Content-Type, the policy or the transport set fails the test, so a new
    // server header needs kTransportHeaders or this test updated.
    for (const auto& [name, value] : response->headers) {
      if (name == "Content-Type" || name == "Content-Security-Policy") continue;
      EXPECT_EQ(kTransportHeaders.count(name), 1u) << c.path << " has " << name << ": " << value;
    }
  }
}

TEST_F(WorkspaceServerTest, SendsTheExactFileEvenToClientsThatAcceptCompression) {
  start();
  // The bodies are compared with == inside EXPECT_TRUE, so a mismatch does not print these large
  // files.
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
  // HEAD must announce the full length of the file while sending no body.
  EXPECT_EQ(head->get_header_value("Content-Length"),
            std::to_string(test::read_page_file("/app.js").size()));
  EXPECT_TRUE(head->body.empty());

  const auto post = client_->Post("/", "x", "text/plain");
  ASSERT_TRUE(post);
  // Only GET and HEAD are answered; a POST gets 405.
  EXPECT_EQ(post->status, 405);
}

TEST_F(WorkspaceServerTest, DevModeServesTheLiveFolderOnEveryRequest) {
  // The pid in the folder name keeps parallel test processes apart; remove_all first clears any
  // leftover folder.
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
  // The policy must carry the digest of app.js as it is on disk, computed here with the OpenSSL
  // helper rather than the server's own code.
  EXPECT_NE(first_policy.find("'sha256-" + test::sha256_base64("let version = 1;\n") + "'"),
            std::string::npos)
      << first_policy;

  // Both files are rewritten between requests with no restart, so the body and the script digest
  // must both follow the disk.
  std::ofstream(folder / "index.html", std::ios::trunc) << "<!DOCTYPE html><title>two</title>";
  std::ofstream(folder / "app.js", std::ios::trunc) << "let version = 2;\n";
  auto second = get("/index.html");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body, "<!DOCTYPE html><title>two</title>");
  EXPECT_NE(second->get_header_value("Content-Security-Policy")
                .find("'sha256-" + test::sha256_base64("let version = 2;\n") + "'"),
            std::string::npos);

  fs::remove_all(folder);
  // With the folder gone the server still answers, with 500 and a body that names the folder.
  auto gone = get("/");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 500);
  EXPECT_NE(gone->body.find(folder.string()), std::string::npos) << gone->body;
}

TEST_F(WorkspaceServerTest, PortInUseAndBadArgumentsFailWithAMessage) {
  start();
  // Binding the port the first server holds must fail with a nonzero exit and "in use" on stderr.
  test::ServerProcess second({"--port", std::to_string(server_->port())});
  EXPECT_NE(second.wait_for_exit(), 0);
  EXPECT_NE(second.standard_error().find("in use"), std::string::npos)
      << second.standard_error();

  test::ServerProcess bad({"--port", "nine"});
  // Argument errors exit with 2, and stderr names the bad option or the missing folder.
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

// A folder of its own under the temporary directory, removed afterwards.
class ScratchFolder {
 public:
  // The pid suffix keeps folders of concurrent test processes apart; any leftover folder is
  // removed before it is recreated.
  explicit ScratchFolder(const std::string& name)
      : path_(fs::temp_directory_path() / ("pemtrix-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void write(const std::string& name, const std::string& text) const {
    // Parent directories are created first, so names like "shared/secret.txt" work.
    fs::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << text;
  }

 private:
  fs::path path_;
};

TEST_F(WorkspaceServerTest, DevModeServesNothingFromOutsideTheFolderThroughLinks) {
  const ScratchFolder outside("outside");
  outside.write("outside.txt", "secret from outside\n");
  outside.write("shared/secret.txt", "secret in a linked folder\n");
  const ScratchFolder page("linked-page");
  page.write("index.html", "<!DOCTYPE html><title>page</title>");
  page.write("app.css", "body {}\n");
  fs::create_directories(page.path() / "docs");
  fs::create_symlink(outside.path() / "outside.txt", page.path() / "outside.txt");
  // The relative link climbs from docs through the page folder into the sibling outside folder;
  // this resolves because both ScratchFolders sit in the same temporary directory.
  fs::create_symlink("../../" + outside.path().filename().string() + "/outside.txt",
                     page.path() / "docs" / "relative.txt");
  fs::create_symlink("/etc/hostname", page.path() / "hostname");
  fs::create_directory_symlink(outside.path() / "shared", page.path() / "shared");
  fs::create_directory_symlink(outside.path(), page.path() / "up");
  fs::create_symlink(page.path() / "app.css", page.path() / "alias.css");  // inside: served

  start({"--dev", page.path().string()});
  // Every target is a file link, a directory link, a link to a system file or an encoded slash,
  // and each must fall back to the index page instead of reaching its target.
  for (const char* target : {"/outside.txt", "/..%2foutside.txt", "/docs/relative.txt",
                             "/hostname", "/shared/secret.txt", "/up/outside.txt",
                             "/up%2foutside.txt"}) {
    const auto response = test::raw_get(server_->port(), target);
    ASSERT_TRUE(response) << target;
    EXPECT_EQ(response->status, 200) << target;
    EXPECT_EQ(response->body, "<!DOCTYPE html><title>page</title>") << target;
  }
  // A link whose target stays inside the folder is served like an ordinary file.
  const auto alias = get("/alias.css");
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->body, "body {}\n");
}

// Reading a file sets its access time when that was older than its last
// change (relatime); a file still at its old access time was never read.
TEST_F(WorkspaceServerTest, DevModeReadsOnlyTheFilesTheAnswerNeeds) {
  const ScratchFolder page("read-page");
  page.write("index.html", "<!DOCTYPE html><title>page</title>");
  page.write("favicon.svg", "<svg/>");
  page.write("app.js", "let page = 1;\n");
  page.write("assets/big.bin", std::string(1 << 20, 'x'));
  page.write("probe.bin", "x");
  // Sets the access time to one second after the epoch and leaves the modification time alone, so
  // a later read moves the access time past the modification time and relatime records it.
  const auto age = [](const fs::path& file) {
    const timespec times[2] = {{1, 0}, {0, UTIME_OMIT}};  // access time: 1970
    utimensat(AT_FDCWD, file.c_str(), times, 0);
  };
  const auto was_read = [](const fs::path& file) {
    struct stat status {};
    stat(file.c_str(), &status);
    // Any access time other than 1 second means the file was read after age ran.
    return status.st_atim.tv_sec != 1;
  };
  for (const char* name : {"index.html", "app.js", "assets/big.bin", "probe.bin"}) {
    age(page.path() / name);
  }
  // Reads the probe once to learn whether this file system records reads at all; if it does not,
  // the test is skipped instead of passing with nothing checked.
  test::read_file(page.path() / "probe.bin");
  if (!was_read(page.path() / "probe.bin")) {
    GTEST_SKIP() << "this file system does not record reads (noatime)";
  }

  start({"--dev", page.path().string()});
  const auto icon = get("/favicon.svg");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->body, "<svg/>");
  // Serving the icon must touch no other file: not the large asset, nor index.html or app.js.
  EXPECT_FALSE(was_read(page.path() / "assets/big.bin"));
  EXPECT_FALSE(was_read(page.path() / "index.html"));
  EXPECT_FALSE(was_read(page.path() / "app.js"));

  const auto document = get("/");  // its policy needs the script digests
  ASSERT_TRUE(document);
  EXPECT_TRUE(was_read(page.path() / "app.js"));
  // The document reads app.js for its digests, yet the large binary still stays unread.
  EXPECT_FALSE(was_read(page.path() / "assets/big.bin"));
}

TEST_F(WorkspaceServerTest, PipelinedRequestsAreAllAnswered) {
  start();
  test::RawConnection connection(server_->port());
  // Three requests go out in one write and only the last asks to close, so all three must be
  // answered in order on one connection before it closes.
  ASSERT_TRUE(connection.send(
      "GET /app.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "GET /favicon.svg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "GET /s3-worker.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  const std::string received = connection.receive_all(std::chrono::seconds(10));
  const auto responses = test::parse_responses(received);
  ASSERT_EQ(responses.size(), 3u) << received.substr(0, 300);
  EXPECT_TRUE(responses[0].body == test::read_page_file("/app.css"));
  EXPECT_TRUE(responses[1].body == test::read_page_file("/favicon.svg"));
  EXPECT_TRUE(responses[2].body == test::read_page_file("/s3-worker.js"));
  EXPECT_EQ(responses[2].headers.at("Connection"), "close");
}

TEST_F(WorkspaceServerTest, AnUnreadRequestBodyEndsTheConnectionCleanly) {
  start();
  test::RawConnection connection(server_->port());
  // The POST declares an 11-byte body that looks like a request line; the server must not parse
  // that body as a second request.
  ASSERT_TRUE(connection.send(
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\nContent-Length: 11\r\n\r\n"
      "GET / x\r\n\r\n"));
  const std::string received = connection.receive_all(std::chrono::seconds(5));
  const auto responses = test::parse_responses(received);
  ASSERT_EQ(responses.size(), 1u) << received;  // the body is not taken for a request
  EXPECT_EQ(responses[0].status, 405);
  EXPECT_EQ(responses[0].headers.at("Connection"), "close");
  // After the 405 with Connection: close, the server must have shut the socket within 100 ms.
  EXPECT_TRUE(connection.closed_by_server(std::chrono::milliseconds(100)));
}

// 200 sockets that send nothing, or stop halfway through a request, must
// not hold up anyone else; and none is kept open for long.
TEST_F(WorkspaceServerTest, IdleAndSlowConnectionsDoNotStallService) {
  start();
  std::vector<std::unique_ptr<test::RawConnection>> idle;
  // Even-numbered sockets send half a request and odd ones send nothing, 100 of each.
  for (int i = 0; i < 200; ++i) {
    idle.push_back(std::make_unique<test::RawConnection>(server_->port()));
    if (i % 2 == 0) {
      ASSERT_TRUE(idle.back()->send("GET /app.js HTTP/1.1\r\nHost: 1"));
    }
  }
  test::RawConnection normal(server_->port());
  ASSERT_TRUE(normal.send("GET /favicon.svg HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  // A normal request gets 3 seconds for its answer while the 200 sockets are held.
  const auto answered = test::parse_responses(normal.receive_all(std::chrono::seconds(3)));
  ASSERT_EQ(answered.size(), 1u) << "no answer within 3 s while 200 connections sat idle";
  EXPECT_TRUE(answered[0].body == test::read_page_file("/favicon.svg"));

  // One that dribbles a byte at a time is let go too.
  test::RawConnection dribbling(server_->port());
  const auto started = std::chrono::steady_clock::now();
  bool let_go = false;
  // 24 bytes of request line and header name plus 200 of value go out one at a time; a failed send
  // or a close seen within 100 ms counts as being let go.
  for (const char c : std::string("GET / HTTP/1.1\r\nX-Slow: ") + std::string(200, 'a')) {
    if (!dribbling.send(std::string(1, c))) {
      let_go = true;
      break;
    }
    if (dribbling.closed_by_server(std::chrono::milliseconds(100))) {
      let_go = true;
      break;
    }
  }
  EXPECT_TRUE(let_go) << "a request dribbled in over "
                      << std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - started).count()
                      << " s was still waited for";
  // front is socket 0, which sent half a request, and back is socket 199, which sent nothing; both
  // must be closed within 10 seconds.
  EXPECT_TRUE(idle.front()->closed_by_server(std::chrono::seconds(10)));
  EXPECT_TRUE(idle.back()->closed_by_server(std::chrono::seconds(10)));
}

// Past its limit the server turns connections away at once, and says so,
// rather than queueing them behind the ones it holds.
TEST_F(WorkspaceServerTest, ConnectionsBeyondTheLimitAreTurnedAwayAtOnce) {
  start();
  std::vector<std::unique_ptr<test::RawConnection>> held;
  // The 512 connections stay open and send nothing; the next one must still get a complete HTTP
  // answer, not a timeout.
  for (int i = 0; i < 512; ++i) held.push_back(std::make_unique<test::RawConnection>(server_->port()));
  const auto refused = test::raw_get(server_->port(), "/");
  ASSERT_TRUE(refused) << "no answer beyond the connection limit";
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->headers.at("Retry-After"), "1");
}

}  // namespace
}  // namespace pemtrix
