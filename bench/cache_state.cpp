// cache_state.cpp - the caches of cpu0 from /sys, and the scrub of cache_state.h.
#include "cache_state.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

constexpr std::size_t kLine = 64;

std::vector<CacheLevel> ReadCaches() {
  std::vector<CacheLevel> caches;
  for (int index = 0; index < 16; ++index) {
    const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
    std::ifstream typeFile(dir + "type"), levelFile(dir + "level"), sizeFile(dir + "size"),
        sharedFile(dir + "shared_cpu_list");
    if (!typeFile || !levelFile || !sizeFile) break;
    std::string type, size, shared;
    CacheLevel c;
    typeFile >> type;
    levelFile >> c.level;
    sizeFile >> size;
    if (type == "Instruction" || size.empty()) continue;
    c.bytes = std::stoull(size);
    if (size.back() == 'K') c.bytes <<= 10;
    if (size.back() == 'M') c.bytes <<= 20;
    // "0-14" or "0,8": count the processors named.
    if (sharedFile >> shared) {
      c.sharedBy = 0;
      std::stringstream list(shared);
      for (std::string range; std::getline(list, range, ',');) {
        const std::size_t dash = range.find('-');
        c.sharedBy += dash == std::string::npos ? 1 : std::stoi(range.substr(dash + 1)) - std::stoi(range) + 1;
      }
    }
    caches.push_back(c);
  }
  std::sort(caches.begin(), caches.end(), [](const CacheLevel& a, const CacheLevel& b) { return a.bytes < b.bytes; });
  return caches;
}

}  // namespace

const std::vector<CacheLevel>& Caches() {
  static const std::vector<CacheLevel> caches = ReadCaches();
  return caches;
}

std::size_t PrivateCacheBytes() {
  std::size_t bytes = 0;
  for (const CacheLevel& c : Caches())
    if (c.sharedBy <= 2) bytes = std::max(bytes, c.bytes);  // a core's own, or shared by its two threads
  return bytes != 0 ? bytes : std::size_t{1} << 20;
}

std::size_t LastLevelCacheBytes() { return Caches().empty() ? std::size_t{32} << 20 : Caches().back().bytes; }

CacheScrub::CacheScrub() : lines_(LastLevelCacheBytes(), 0) {}

void CacheScrub::Scrub(std::size_t bytes) {
  bytes = std::min(bytes, lines_.size());
  // A write to every line: the lines are then the scrub's, dirty, as a game's other
  // work leaves them; a new value each time keeps the compiler from dropping it.
  ++turn_;
  volatile unsigned char* const lines = lines_.data();
  for (std::size_t at = 0; at < bytes; at += kLine) lines[at] = static_cast<unsigned char>(lines[at] + turn_);
}

std::size_t CacheScrub::For(std::size_t bytes) {
  const std::size_t least = 2 * PrivateCacheBytes();
  return std::min(std::max(2 * bytes, least), std::max(LastLevelCacheBytes(), least));
}

}  // namespace bench
