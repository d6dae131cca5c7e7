// studio_test.h - a studio served in-process on a free port, a scratch folder holding
// its file, and an HTTP client that sends what a browser on this machine sends.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "studio/api.h"
#include "studio/server.h"

namespace trailview::studio {

// Each test runs against a live server: SetUp copies the example trail into a scratch folder,
// opens a session on the copy, binds a server to it and runs Serve on a second thread, while the
// test's own thread sends requests through one client. The request helpers build on Get and Post;
// those that decode an answer also record failed expectations without ending the test. The server
// holds a reference to the session, so Stop ends the serving thread before anything it uses is
// destroyed.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "studio_test_XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern holds the real name only on success. On
    // failure path_ stays empty, which SetUp checks for and the destructor takes as nothing to
    // remove.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    // With an error_code, remove_all reports a failure here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Every name in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

inline std::string PluginPath() { return std::string(TRAILVIEW_LIB_DIR) + "/libfly_spritetrail.so"; }
inline std::string ExamplePath(const std::string& name) {
  return std::string(TRAILVIEW_SOURCE_DIR) + "/examples/" + name;
}

// A studio editing a copy of an example in a scratch folder.
class StudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    file_ = dir_ / "fire.trail";
    WriteAll(file_, ReadAll(ExamplePath("fire.trail")));
    Start(file_);
  }
  void TearDown() override { Stop(); }

  // A test that starts again must call Stop first: assigning to serving_ while its thread is still
  // joinable terminates the program. A failed ASSERT returns from this function only, leaving the
  // later members unset, which Stop allows for.
  void Start(const std::string& file, const std::string& shaderDir = "", const std::string& presetsDir = "") {
    std::string why;
    session_ = std::make_unique<Session>();
    ASSERT_TRUE(session_->Open({file, PluginPath(), shaderDir, presetsDir}, why)) << why;
    server_ = std::make_unique<StudioServer>(*session_, Flight{});
    // Port 0 lets the system pick a free port. Binding comes before the thread and the client,
    // since the client needs the number from Port().
    ASSERT_TRUE(server_->Bind(0, why)) << why;
    serving_ = std::thread([this] { server_->Serve(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
    client_->set_read_timeout(30, 0);
  }
  // Works after a partial Start and when called twice, as by a test and then TearDown: the null
  // and joinable checks skip what is not there.
  void Stop() {
    if (server_) server_->Stop();
    if (serving_.joinable()) serving_.join();
    client_.reset();
    server_.reset();
    session_.reset();
  }

  httplib::Result Get(const std::string& path, const httplib::Headers& headers = {}) {
    return client_->Get(path.c_str(), headers);
  }
  httplib::Result Post(const std::string& path, const std::string& body, const httplib::Headers& headers = {}) {
    return client_->Post(path.c_str(), headers, body, "application/json");
  }
  nlohmann::json PostJson(const std::string& path, const nlohmann::json& body, int expectStatus = 200) {
    auto res = Post(path, body.dump());
    EXPECT_TRUE(res) << path;
    if (!res) return {};
    EXPECT_EQ(res->status, expectStatus) << path << ": " << res->body;
    // Without exceptions, a body that is not JSON comes back as a discarded value; a request with
    // no answer gives a null one.
    return nlohmann::json::parse(res->body, nullptr, false);
  }
  // /api/run's binary answer read back as its JSON, the draws' bytes under "draws".
  nlohmann::json PostRun(const nlohmann::json& body) {
    auto res = Post("/api/run", body.dump());
    EXPECT_TRUE(res);
    if (!res) return {};
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/octet-stream");
    uint32_t length = 0;
    if (res->body.size() < 4) return {};
    std::memcpy(&length, res->body.data(), 4);
    EXPECT_EQ((4 + length) % 4, 0u) << "the records start on a 4-byte boundary";
    // Widening to size_t keeps a huge length from wrapping in 32 bits. With length 20, the JSON
    // fills bytes 4 to 23 and the draws begin at 24.
    if (res->body.size() < 4 + std::size_t{length}) return {};
    nlohmann::json run = nlohmann::json::parse(res->body.substr(4, length), nullptr, false);
    const std::string draws = res->body.substr(4 + length);
    EXPECT_EQ(draws.size(), run["drawCount"].get<std::size_t>() * sizeof(DrawRecord));
    run["draws"] = nlohmann::json::binary(std::vector<uint8_t>(draws.begin(), draws.end()));
    return run;
  }
  nlohmann::json GetJson(const std::string& path) {
    auto res = Get(path);
    EXPECT_TRUE(res) << path;
    if (!res) return {};
    EXPECT_EQ(res->status, 200) << res->body;
    return nlohmann::json::parse(res->body, nullptr, false);
  }
  // An export from its start to its answer: started (202), followed until it ends, and its result.
  httplib::Result Export(const std::string& body) {
    auto started = Post("/api/export/animation", body);
    // A refused start is handed back as it is, so a test can check its status.
    if (!started || started->status != 202) return started;
    const nlohmann::json job = nlohmann::json::parse(started->body);
    const std::string at = job["status"].get<std::string>();
    // Waits at least 120 seconds (12000 sleeps of 10 ms) before giving up; the result is then
    // requested whatever the state.
    for (int i = 0; i < 12000; ++i) {
      auto status = Get(at);
      if (!status || nlohmann::json::parse(status->body)["state"] != "running") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Get(job["result"].get<std::string>());
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_->Port()); }
  // A plain socket connected to the studio, for requests no HTTP client would send
  // (a body a byte at a time, a head cut short); with seconds, reads and writes on it
  // give up after that long.
  int RawConnection(int seconds = 0) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server_->Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (seconds > 0) {
      timeval wait{seconds, 0};
      setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    }
    return sock;
  }

  // Declared first, so destroyed last: the folder outlasts the session and server working in it.
  ScratchDir dir_;
  std::string file_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<StudioServer> server_;
  std::thread serving_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace trailview::studio
