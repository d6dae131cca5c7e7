// trailview_test.h - running the built trailview in a scratch folder of its own and
// reading what it printed and drew.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "render/png_io.h"

namespace trailview {

struct RunOutput {
  int code = -1;
  std::string out;
  std::string err;
};

// A decoded picture and questions about its pixels.
struct Picture {
  Rgba8Image image;
  const uint8_t* At(int x, int y) const {
    return &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + x) * 4];
  }
  // Differs from the background (the top left pixel of a --plain picture).
  bool Lit(int x, int y) const {
    const uint8_t* p = At(x, y);
    const uint8_t* bg = At(0, 0);
    for (int k = 0; k < 3; ++k)
      if (std::abs(p[k] - bg[k]) > 2) return true;
    return false;
  }
  int LitInRect(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(image.height - 1, y1); ++y)
      for (int x = std::max(0, x0); x <= std::min(image.width - 1, x1); ++x) n += Lit(x, y) ? 1 : 0;
    return n;
  }
};

// What -v says about the camera: the world point at the middle and the scale.
struct CameraLine {
  float ppu = 0, cx = 0, cy = 0, cz = 0;
  int width = 0, height = 0;
};

class TrailviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "trailview_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  static std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }

  RunOutput Run(const std::vector<std::string>& args) {
    // A run that waits for ever (a fifo opened for reading) ends as a failure, not a stuck suite.
    std::string cmd = "cd " + Quote(dir_) + " && timeout 60 " + Quote(TRAILVIEW_BIN);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >stdout.txt 2>stderr.txt </dev/null";
    int status = std::system(cmd.c_str());
    RunOutput r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Read("stdout.txt");
    r.err = Read("stderr.txt");
    std::filesystem::remove(Path("stdout.txt"));
    std::filesystem::remove(Path("stderr.txt"));
    return r;
  }

  // The run with every file it writes limited to fileBytes (a full disk for that
  // run alone) and, when addressBytes > 0, its memory too; as the user user (and its
  // group of that number) when it is not 0. stdout and stderr come through pipes,
  // which the limits do not touch.
  RunOutput RunLimited(const std::vector<std::string>& args, rlim_t fileBytes, rlim_t addressBytes = 0,
                       uid_t user = 0) {
    int out[2], err[2];
    RunOutput r;
    if (pipe(out) != 0 || pipe(err) != 0) return r;
    const pid_t child = fork();
    if (child == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of ending the run
      const rlimit files{fileBytes, fileBytes};
      setrlimit(RLIMIT_FSIZE, &files);
      if (addressBytes > 0) {
        const rlimit memory{addressBytes, addressBytes};
        setrlimit(RLIMIT_AS, &memory);
      }
      if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) _exit(125);
      std::vector<char*> argv{const_cast<char*>(TRAILVIEW_BIN)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(TRAILVIEW_BIN, argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&r.out, &r.err};
    for (int open = 2; open > 0;) {
      if (poll(fds, 2, 60000) <= 0) break;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          texts[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        }
      }
    }
    for (const pollfd& f : fds)
      if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(child, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Example(const std::string& name) {
    return std::string(TRAILVIEW_SOURCE_DIR) + "/examples/" + name;
  }

  void Write(const std::string& name, const std::string& text) { std::ofstream(Path(name), std::ios::binary) << text; }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  Picture Decode(const std::string& name) {
    Picture p;
    std::string why;
    EXPECT_TRUE(ReadPng(Path(name), p.image, why)) << why;
    return p;
  }

  static bool ParseCamera(const std::string& out, CameraLine& c) {
    std::smatch m;
    static const std::regex kLine(
        "camera \\w+, ([-0-9.]+) pixels per unit, centre ([-0-9.]+) ([-0-9.]+) ([-0-9.]+), panel (\\d+)x(\\d+)");
    if (!std::regex_search(out, m, kLine)) return false;
    c.ppu = std::stof(m[1]);
    c.cx = std::stof(m[2]);
    c.cy = std::stof(m[3]);
    c.cz = std::stof(m[4]);
    c.width = std::stoi(m[5]);
    c.height = std::stoi(m[6]);
    return true;
  }

  // Where a world point of the side view (x right, y up) lands on the picture.
  static float SideX(const CameraLine& c, float x) { return static_cast<float>(c.width) * 0.5f + (x - c.cx) * c.ppu; }
  static float SideY(const CameraLine& c, float y) { return static_cast<float>(c.height) * 0.5f - (y - c.cy) * c.ppu; }

  std::string dir_;
};

}  // namespace trailview
