// lru.h - a map that keeps only its most recently used entries, bounded by their count
// and by the bytes they take.
//
// What a server keeps for names it is sent (textures, warnings) must not grow with every
// new name: past either bound the least recently used entries go first. The entry just
// put in always stays, however large, so a caller may use it at once.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace trailview {

template <typename Value>
class LruCache {
 public:
  LruCache(std::size_t maxCount, std::size_t maxBytes) : maxCount_(maxCount), maxBytes_(maxBytes) {}

  // The value kept for key, now the most recently used; nullptr when there is none.
  Value* Find(const std::string& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return &found->second->value;
  }

  // Keeps value for key (replacing what it had), counted as bytes, and lets the oldest go
  // while a bound is passed.
  Value& Put(const std::string& key, Value value, std::size_t bytes) {
    if (auto found = index_.find(key); found != index_.end()) {
      bytes_ -= found->second->bytes;
      order_.erase(found->second);
      index_.erase(found);
    }
    order_.push_front({key, std::move(value), bytes});
    index_[key] = order_.begin();
    bytes_ += bytes;
    while (order_.size() > 1 && (order_.size() > maxCount_ || bytes_ > maxBytes_)) {
      bytes_ -= order_.back().bytes;
      index_.erase(order_.back().key);
      order_.pop_back();
    }
    return order_.front().value;
  }

  std::size_t Count() const { return order_.size(); }
  std::size_t Bytes() const { return bytes_; }

 private:
  struct Entry {
    std::string key;
    Value value;
    std::size_t bytes;
  };
  std::size_t maxCount_, maxBytes_;
  std::size_t bytes_ = 0;
  std::list<Entry> order_;  // the most recently used first
  std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

}  // namespace trailview
