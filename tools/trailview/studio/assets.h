// assets.h - the page's files, built into the binary (see embed.cmake).
#pragma once

#include <cstddef>
#include <string>

namespace trailview::studio {

struct Asset {
  const char* path;  // "/index.html"
  const unsigned char* data;
  std::size_t size;
};

extern const Asset kAssets[];
extern const int kAssetCount;

// The asset served at a request path ("/" is the page); null when there is none.
inline const Asset* FindAsset(const std::string& path) {
  const std::string want = path == "/" ? "/index.html" : path;
  for (int i = 0; i < kAssetCount; ++i)
    if (want == kAssets[i].path) return &kAssets[i];
  return nullptr;
}

}  // namespace trailview::studio
