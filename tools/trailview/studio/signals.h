// signals.h - Ctrl-C and a plain kill stop the studio.
//
// They end the server from a thread of their own, never inside a signal handler: the
// signals are blocked before the server starts its threads, so every thread inherits
// the mask and only the waiter takes them.
#pragma once

#include <signal.h>

#include <thread>

namespace trailview::studio {

class StudioServer;

// Made before the server's threads start; SIGINT or SIGTERM calls server.Stop().
class StopOnSignal {
 public:
  explicit StopOnSignal(StudioServer& server);
  ~StopOnSignal();  // wakes the waiter, even when the server stopped on its own, and joins it
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  sigset_t set_;
  std::thread waiter_;
};

}  // namespace trailview::studio
