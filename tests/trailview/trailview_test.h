// trailview_test.h - running the built trailview in a scratch folder of its own and
// reading what it printed and drew.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "png_io.h"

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
    std::string cmd = "cd " + Quote(dir_) + " && " + Quote(TRAILVIEW_BIN);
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
