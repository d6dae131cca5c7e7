// webp_io.cpp - the WebPAnimEncoder calls, and the file written through file_out.
#include "webp_io.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>

#include "io/file_out.h"

namespace trailview {

namespace {

// Encodes RGBA frames of one size into an animated WebP with libwebp. The constructor makes the
// encoder and reports no failure itself: it leaves the pointer null, which AddFrame and Finish
// test. AddFrame hands over each picture with its start time, a running sum of the durations so
// far. Finish closes the timeline and assembles the bytes, after which the object takes no more
// frames; FinishToFile does the same and writes the result to a file.
std::string EncoderError(WebPAnimEncoder* encoder) {
  const char* text = encoder != nullptr ? WebPAnimEncoderGetError(encoder) : nullptr;
  return text != nullptr && *text != '\0' ? text : "the encoder failed";
}

}  // namespace

// Takes the difference of two rounded start times, so rounding errors do not add up: at 30 fps the
// first frames last 33, 34 and 33 ms, 100 together. At very high rates the difference can be 0 and
// is raised to 1. fps must be greater than 0.
int FrameDurationMs(int frameIndex, double fps) {
  const double perFrame = 1000.0 / fps;
  const long long start = std::llround(frameIndex * perFrame), end = std::llround((frameIndex + 1) * perFrame);
  return static_cast<int>(std::max(1LL, end - start));
}

WebpAnimation::WebpAnimation(int width, int height, const WebpSettings& settings)
    : width_(width), height_(height), settings_(settings) {
  WebPAnimEncoderOptions options;
  if (WebPAnimEncoderOptionsInit(&options) == 0) return;
  options.anim_params.loop_count = settings.loopCount;
  options.anim_params.bgcolor = 0x00000000;
  options.allow_mixed = 0;
  encoder_ = WebPAnimEncoderNew(width, height, &options);
}

WebpAnimation::~WebpAnimation() {
  if (encoder_ != nullptr) WebPAnimEncoderDelete(encoder_);
}

bool WebpAnimation::AddFrame(const Rgba8Image& frame, int durationMs, std::string& why) {
  if (encoder_ == nullptr || finished_) {
    why = encoder_ == nullptr ? "cannot start a WebP animation of " + std::to_string(width_) + "x" +
                                    std::to_string(height_)
                              : "the animation is already finished";
    return false;
  }
  if (frame.width != width_ || frame.height != height_ ||
      frame.pixels.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4) {
    why = "frame " + std::to_string(frames_ + 1) + " is " + std::to_string(frame.width) + "x" +
          std::to_string(frame.height) + ", the animation " + std::to_string(width_) + "x" + std::to_string(height_);
    return false;
  }
  WebPConfig config;
  if (WebPConfigInit(&config) == 0) {
    why = "libwebp's configuration does not match its header";
    return false;
  }
  config.lossless = settings_.lossless ? 1 : 0;
  config.quality = settings_.quality;
  config.exact = 0;
  WebPPicture picture;
  if (WebPPictureInit(&picture) == 0) {
    why = "libwebp's picture does not match its header";
    return false;
  }
  // Must be set before the import, so that the pixels are stored as ARGB and not converted to YUV.
  picture.use_argb = 1;
  picture.width = width_;
  picture.height = height_;
  bool ok = WebPPictureImportRGBA(&picture, frame.pixels.data(), width_ * 4) != 0;
  if (!ok) why = "out of memory for a " + std::to_string(width_) + "x" + std::to_string(height_) + " WebP frame";
  if (ok && WebPAnimEncoderAdd(encoder_, &picture, timestampMs_, &config) == 0) {
    why = "cannot encode WebP frame " + std::to_string(frames_ + 1) + ": " + EncoderError(encoder_);
    ok = false;
  }
  // Reached after success and failure alike, since the import allocates the picture's buffer. A
  // failed frame leaves the count and the timestamp as they were.
  WebPPictureFree(&picture);
  if (!ok) return false;
  ++frames_;
  timestampMs_ += std::max(1, durationMs);
  return true;
}

bool WebpAnimation::Finish(std::vector<uint8_t>& out, std::string& why) {
  if (encoder_ == nullptr || finished_ || frames_ == 0) {
    why = frames_ == 0 ? "an animation needs at least one frame" : "the animation cannot be finished";
    return false;
  }
  // Set before the encoder calls, so a failed attempt cannot be repeated on a timeline that may
  // already be closed.
  finished_ = true;
  // The last frame's duration comes from the closing timestamp.
  if (WebPAnimEncoderAdd(encoder_, nullptr, timestampMs_, nullptr) == 0) {
    why = "cannot end the WebP animation: " + EncoderError(encoder_);
    return false;
  }
  WebPData data;
  WebPDataInit(&data);
  if (WebPAnimEncoderAssemble(encoder_, &data) == 0) {
    why = "cannot assemble the WebP animation: " + EncoderError(encoder_);
    WebPDataClear(&data);
    return false;
  }
  // Copied out because the assembled buffer is libwebp's own allocation and is released on the
  // next line.
  out.assign(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  return true;
}

bool WebpAnimation::FinishToFile(const std::string& path, const std::string& option, std::string& why) {
  std::vector<uint8_t> bytes;
  if (!Finish(bytes, why)) {
    why = "cannot write '" + path + "': " + why;
    return false;
  }
  return WriteBytesAtomic(path, option, bytes, why);
}

}  // namespace trailview
