// binary_test.cpp - the built trailview --studio: it says where it serves, refuses a
// busy port, and stops cleanly on Ctrl-C.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <regex>

#include "studio_test.h"

namespace trailview::studio {
namespace {

// In the test process, pid is above 0 only while there may be a child to reap. WaitFor puts it
// back to -1 once it has the exit status, so the destructor cannot signal a number the system may
// have given to another process.
struct Child {
  pid_t pid = -1;
  std::string out, err;
  // A test that fails half-way leaves no server running.
  ~Child() {
    // With WNOHANG, waitpid answers 0 only while the child still runs; for one that has ended it
    // collects the status, and no kill is needed. The blocking waitpid after the kill leaves no
    // zombie behind.
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Starts trailview with its output in files of the scratch folder.
void Spawn(const ScratchDir& dir, const std::vector<std::string>& args, Child& c) {
  c.out = dir / "out.txt";
  c.err = dir / "err.txt";
  c.pid = fork();
  if (c.pid == 0) {
    // Open descriptors pass through execv, so what the new program prints lands in the two files
    // that PrintedPort and the checks read.
    freopen(c.out.c_str(), "w", stdout);
    freopen(c.err.c_str(), "w", stderr);
    // execv wants the program's name first and a null pointer last. The pointers lead into args,
    // which stays in the child's memory until execv replaces it.
    std::vector<char*> argv{const_cast<char*>(TRAILVIEW_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TRAILVIEW_BIN, argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and buffers copied from the
    // test process, and 127 differs from the 0, 1 and 2 the tests expect.
    _exit(127);
  }
}

// Polls every 10 ms and gives the exit status, or 128 plus the signal's number for a killed child:
// 137 for SIGKILL. On a timeout it gives -1 and leaves pid set, so that ~Child still ends the
// process.
int WaitFor(Child& c, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
      c.pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    usleep(10000);
  }
  return -1;
}

// The port trailview printed, once it has printed it.
int PrintedPort(const Child& c) {
  std::smatch m;
  for (int i = 0; i < 1000; ++i) {
    const std::string out = ReadAll(c.out);
    // The slash after the digits proves the number whole: output read when only 80 of 8012 had
    // arrived does not match, and the next round reads again. m points into out, so the number is
    // taken before out goes.
    if (std::regex_search(out, m, std::regex("http://127\\.0\\.0\\.1:(\\d+)/"))) return std::stoi(m[1]);
    usleep(10000);
  }
  return 0;
}

TEST(StudioBinary, ServesUntilCtrlCThenStopsCleanly) {
  ScratchDir dir;
  Child c;
  Spawn(dir,
        {"--studio", ExamplePath("smoke.trail"), "--port", "0", "--path", "helix", "--step", "20", "--view", "side",
         "--zoom", "2", "--follow", "--background", "black"},
        c);
  // Port 0 lets the system pick a free port, so the number is known only from the output. A result
  // of 0 means that about 10 s passed without it.
  const int port = PrintedPort(c);
  ASSERT_GT(port, 0) << ReadAll(c.out) << ReadAll(c.err);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  // The flight and the camera start where trailview's options put them.
  auto state = client.Get("/api/state");
  ASSERT_TRUE(state);
  const nlohmann::json j = nlohmann::json::parse(state->body, nullptr, false);
  EXPECT_EQ(j["flight"]["path"], "helix");
  EXPECT_EQ(j["flight"]["step"], 20);
  EXPECT_EQ(j["view"], (nlohmann::json{{"name", "side"},
                                       {"zoom", 2.0},
                                       {"follow", true},
                                       {"background", "#000000"},
                                       {"page", nlohmann::json::object()}}));
  auto res = client.Post("/api/run", "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  kill(c.pid, SIGINT);
  // Exit status 0 shows that the signal was handled: a process that SIGINT had simply killed would
  // give 128 + 2 = 130 here.
  EXPECT_EQ(WaitFor(c, 10), 0) << ReadAll(c.err);
  EXPECT_NE(ReadAll(c.out).find("studio stopped"), std::string::npos);
  EXPECT_EQ(ReadAll(c.err).find("live tracked blocks"), std::string::npos) << ReadAll(c.err);
}

TEST(StudioBinary, CtrlCStopsAtOnceDuringAnExportAndWithAPageOpen) {
  ScratchDir dir;
  Child c;
  Spawn(dir, {"--studio", ExamplePath("fire.trail"), "--port", "0"}, c);
  const int port = PrintedPort(c);
  ASSERT_GT(port, 0) << ReadAll(c.out) << ReadAll(c.err);
  // A page open: a connection kept alive by its polling.
  std::atomic<bool> polling{true};
  std::thread page([&] {
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    while (polling) {
      client.Get("/api/stamp");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  // 1000 frames of 1280 x 960, which take far longer than the bound below.
  auto started = client.Post("/api/export/animation",
                             R"({"width": 1280, "height": 960, "flight": {"duration": 16, "step": 16}})",
                             "application/json");
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 202) << started->body;
  const std::string status = nlohmann::json::parse(started->body)["status"];
  auto running = client.Get(status.c_str());
  ASSERT_TRUE(running);
  // The export must still be under way when the signal goes out, or the quick stop below would
  // prove nothing.
  EXPECT_EQ(nlohmann::json::parse(running->body)["state"], "running");
  kill(c.pid, SIGINT);
  const int code = WaitFor(c, 5);
  // The page polls until the wait is over, so the server has to stop with that connection in use.
  // The exit code is checked only after the join.
  polling = false;
  page.join();
  EXPECT_EQ(code, 0) << "still running 5 s after Ctrl-C, or failed: " << ReadAll(c.err);
  EXPECT_NE(ReadAll(c.out).find("studio stopped"), std::string::npos);
  EXPECT_EQ(ReadAll(c.err).find("live tracked blocks"), std::string::npos) << ReadAll(c.err);
}

TEST(StudioBinary, ABusyPortIsNamedAndTheExitIsNonZero) {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(sock, 1), 0);
  socklen_t len = sizeof addr;
  // bind was given port 0, and addr still holds that 0; getsockname fills in the port the system
  // chose, in network byte order.
  getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string port = std::to_string(ntohs(addr.sin_port));

  ScratchDir dir;
  Child c;
  Spawn(dir, {"--studio", "--port", port}, c);
  EXPECT_EQ(WaitFor(c, 10), 1);
  EXPECT_NE(ReadAll(c.err).find("port " + port + " on 127.0.0.1 is busy"), std::string::npos) << ReadAll(c.err);
  close(sock);
}

TEST(StudioBinary, BadStudioCommandLinesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{"--port", "9000"}, 2, "--port: only with --studio"},
      {{"--presets-dir", "presets"}, 2, "--presets-dir: only with --studio"},
      {{"--studio", "--port", "70000"}, 2, "--port"},
      {{"--studio", "/no/such/folder/x.trail", "--port", "0"}, 1, "/no/such/folder/x.trail"},
  };
  for (const Case& k : cases) {
    // A fresh folder and child for each case, so err.txt holds the messages of that command line
    // alone.
    ScratchDir dir;
    Child c;
    Spawn(dir, k.args, c);
    EXPECT_EQ(WaitFor(c, 10), k.code) << k.message;
    EXPECT_NE(ReadAll(c.err).find(k.message), std::string::npos) << ReadAll(c.err);
  }
}

}  // namespace
}  // namespace trailview::studio
