// isolate.h - work done in a child process, so a fault there ends only the child.
//
// The studio simulates hostile values as readily as good ones: a run that faults or
// never ends must not take the server, or the class it keeps, with it. The child is a
// copy of the server taken at the fork; whatever the work changes stays in the copy,
// and only the text it answers comes back through a pipe.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace trailview::studio {

struct ChildAnswer {
  enum class Kind { Done, Crashed, TimedOut, Failed, Cancelled } kind = Kind::Failed;
  std::string output;  // what the work answered (Done only)
  std::string why;     // what went wrong otherwise
};

// How far a piece of work has come, where both the child and the waiting server see it:
// a page of memory shared across the fork.
class SharedProgress {
 public:
  SharedProgress();
  ~SharedProgress();
  SharedProgress(const SharedProgress&) = delete;
  SharedProgress& operator=(const SharedProgress&) = delete;
  void Set(uint32_t done, uint32_t total);
  uint32_t Done() const;
  uint32_t Total() const;

 private:
  struct Cell {
    std::atomic<uint32_t> done{0}, total{0};
  };
  Cell* cell_;
  Cell local_;  // where no shared page could be had: seen in this process only
};

// Forks, runs work in the child and answers its text. forkLock, when given, is held for
// the fork alone: it keeps other threads from changing shared state while the child's
// copy is taken, and the wait for the child holds nothing. The child starts with every
// signal unblocked and at its default (the server's threads block SIGINT and SIGTERM),
// and ends with the server. A child still running after timeoutMs, or when *cancel
// turns true, is killed.
ChildAnswer RunInChild(const std::function<std::string()>& work, int timeoutMs,
                       const std::atomic<bool>* cancel = nullptr, std::mutex* forkLock = nullptr);

// The same answer, with the work done in this process and no guard: for builds whose
// allocator a fork can leave locked (see Session::Apart).
ChildAnswer RunHere(const std::function<std::string()>& work);

}  // namespace trailview::studio
