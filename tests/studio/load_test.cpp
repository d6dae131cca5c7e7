// load_test.cpp - the studio under slow clients: they hold no one else's connection,
// each request must arrive whole within its deadline, and a stop comes at once, even
// while large textures decode.
#include <netinet/in.h>
#include <png.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "studio_test.h"

namespace trailview::studio {
namespace {

using Clock = std::chrono::steady_clock;

class StudioLoadTest : public StudioTest {
 protected:
  int Connect() { return RawConnection(20); }

  // n clients each sending text one byte every pause, until Quit. Each connects once
  // the one before it has been taken, since a burst of connections past the listening
  // socket's short queue would wait a second for the system to try them again.
  void StartDripping(int n, const std::string& text, std::chrono::milliseconds pause) {
    for (int i = 0; i < n; ++i) {
      const int before = server_->OpenConnections();
      slow_.push_back(Connect());
      for (const auto until = Clock::now() + std::chrono::seconds(5);
           server_->OpenConnections() <= before && Clock::now() < until;)
        std::this_thread::yield();
    }
    drip_ = std::thread([this, text, pause] {
      std::unique_lock<std::mutex> hold(lock_);
      for (std::size_t at = 0; at < text.size() && !quit_; ++at) {
        for (int sock : slow_) send(sock, &text[at], 1, MSG_NOSIGNAL);
        wake_.wait_for(hold, pause, [this] { return quit_; });
      }
    });
  }
  void Quit() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      quit_ = true;
    }
    wake_.notify_all();
    if (drip_.joinable()) drip_.join();
  }
  void TearDown() override {
    Quit();
    for (int sock : slow_) close(sock);
    StudioTest::TearDown();
  }
  // How long Stop takes to end the serving, every connection with it.
  double SecondsToStop() {
    const auto from = Clock::now();
    server_->Stop();
    serving_.join();
    return std::chrono::duration<double>(Clock::now() - from).count();
  }

  std::vector<int> slow_;
  std::thread drip_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool quit_ = false;
};

TEST_F(StudioLoadTest, AHundredSlowClientsLeaveTheRestAnsweredAndAreCutAtTheDeadline) {
  // A byte every 1.5 s is inside the read timeout for every byte, so only a deadline
  // for the whole request ends these.
  const auto start = Clock::now();
  StartDripping(100, "GET /api/state HTTP/1.1\r\nHost: " + Host() + "\r\n\r\n", std::chrono::milliseconds(1500));
  httplib::Client quick("127.0.0.1", server_->Port());
  quick.set_read_timeout(4, 0);
  auto res = quick.Get("/api/state");
  ASSERT_TRUE(res) << "a probe beside 100 slow clients was not answered";
  EXPECT_EQ(res->status, 200);
  // Each slow connection is closed by the server while its client is still sending.
  int closed = 0;
  for (int sock : slow_) {
    char buffer[4096];
    ssize_t n;
    while ((n = recv(sock, buffer, sizeof buffer, 0)) > 0) {
    }
    closed += n == 0;
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(closed, 100);
  EXPECT_LT(took, kRequestDeadlineSeconds + 3.0) << "the deadline did not hold";
}

TEST_F(StudioLoadTest, StopComesWithinASecondWhateverTheClientsAreDoing) {
  struct Case {
    const char* name;
    std::string text;  // what each client trickles
    int clients;
  };
  const Case cases[] = {
      {"70 slow requests", "GET /api/state HTTP/1.1\r\nHost: " + Host() + "\r\n\r\n", 70},
      {"a chunked upload that never ends",
       "POST /api/run HTTP/1.1\r\nHost: " + Host() +
           "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n{\r\n" +
           std::string(100000, ' '),
       1},
      {"idle connections kept alive", "", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDripping(c.clients, c.text, std::chrono::milliseconds(20));
    // Every client has its connection before the stop.
    for (const auto until = Clock::now() + std::chrono::seconds(10);
         server_->OpenConnections() < c.clients && Clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(server_->OpenConnections(), c.clients);
    EXPECT_LT(SecondsToStop(), 1.0);
    Quit();
    for (int sock : slow_) close(sock);
    slow_.clear();
    quit_ = false;
    Stop();
    Start(file_);
  }
}

// A square PNG of black and white noise, 1 bit a pixel: small to write and to
// keep, but every pixel becomes 4 bytes when the studio decodes it, and 4 bytes to
// encode again for the answer.
void WriteNoisePng(const std::string& path, png_uint_32 side, uint32_t seed) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, side, side, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  std::vector<png_byte> row(side / 8);
  uint32_t state = seed * 2654435761u + 1;
  for (png_uint_32 y = 0; y < side; ++y) {
    for (png_byte& b : row) {
      state = state * 1664525u + 1013904223u;
      b = static_cast<png_byte>(state >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  ASSERT_EQ(std::fclose(file), 0);
}

TEST_F(StudioLoadTest, StopComesWithinASecondWhileEightLargeTexturesDecode) {
  // Eight distinct pictures of the largest size a texture may have, asked for at once.
  // They are decoded one at a time under the session's lock and each answer encoded
  // again: together several seconds of work, which the stop must cut short.
  constexpr int kPictures = 8;
  std::filesystem::create_directories(dir_ / "shaders");
  for (int i = 0; i < kPictures; ++i)
    WriteNoisePng(dir_ / ("shaders/big" + std::to_string(i) + ".png"), kMaxTextureSide, static_cast<uint32_t>(i));
  Stop();
  Start(file_, dir_ / "shaders");
  std::mutex lock;
  std::condition_variable answered;
  std::vector<int> statuses;  // -1: the connection ended without an answer
  std::vector<std::thread> clients;
  const int port = server_->Port();
  for (int i = 0; i < kPictures; ++i) {
    clients.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(60, 0);
      auto res = client.Get("/api/texture?name=big" + std::to_string(i));
      std::lock_guard<std::mutex> hold(lock);
      statuses.push_back(res ? res->status : -1);
      answered.notify_all();
    });
  }
  // The first answer has come: the rest are decoding or waiting for their turn.
  {
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(answered.wait_for(hold, std::chrono::seconds(60), [&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses[0], 200) << "the first picture was not answered whole";
  }
  fprintf(stderr, "TSTOP\n");
  const double seconds = SecondsToStop();
  for (std::thread& client : clients) client.join();
  EXPECT_LT(seconds, 1.0);
  std::printf("stop with %d large textures asked for: %.3f s\n", kPictures, seconds);
  // The stop came while there was work left: some pictures were never answered with a picture.
  EXPECT_LT(std::count(statuses.begin(), statuses.end(), 200), kPictures);
  for (int status : statuses) EXPECT_TRUE(status == 200 || status == 503 || status == -1) << status;
}

}  // namespace
}  // namespace trailview::studio
