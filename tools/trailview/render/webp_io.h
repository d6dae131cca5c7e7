// webp_io.h - animated WebP through libwebp's WebPAnimEncoder.
//
// Frames are 8-bit RGBA pictures of one size, added one at a time as a run makes
// them, each shown for its own number of milliseconds; the encoder keeps alpha and
// full colour. The result is a byte buffer, or a file written through a temporary
// file renamed over the target (file_out.h), so nothing is ever half-written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "png_io.h"

struct WebPAnimEncoder;

namespace trailview {

struct WebpSettings {
  bool lossless = false;  // lossy keeps files small; sprites blur a little at edges
  float quality = 90;     // 0 to 100: lossy quality, or lossless effort
  int loopCount = 0;      // 0: loop for ever
};

class WebpAnimation {
 public:
  WebpAnimation(int width, int height, const WebpSettings& settings = {});
  ~WebpAnimation();
  WebpAnimation(const WebpAnimation&) = delete;
  WebpAnimation& operator=(const WebpAnimation&) = delete;

  // The next frame, shown for durationMs (at least 1). False and why on a frame of
  // another size or a failure of the encoder.
  bool AddFrame(const Rgba8Image& frame, int durationMs, std::string& why);
  int FrameCount() const { return frames_; }

  // Ends the animation; at least one frame must have been added. Either form once.
  bool Finish(std::vector<uint8_t>& out, std::string& why);
  bool FinishToFile(const std::string& path, const std::string& option, std::string& why);

 private:
  int width_, height_;
  WebpSettings settings_;
  WebPAnimEncoder* encoder_ = nullptr;
  int frames_ = 0;
  int timestampMs_ = 0;
  bool finished_ = false;
};

// Milliseconds per frame for fps frames a second, kept whole: frame k starts at
// round(k * 1000 / fps), so 30 fps alternates 33 and 34 ms without drifting.
int FrameDurationMs(int frameIndex, double fps);

}  // namespace trailview
