// signals.cpp - the thread that waits for Ctrl-C and stops the server.
#include "signals.h"

#include <pthread.h>

#include "server.h"

namespace trailview::studio {

StopOnSignal::StopOnSignal(StudioServer& server) {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  waiter_ = std::thread([this, &server] {
    int sig = 0;
    sigwait(&set_, &sig);
    if (sig == SIGINT || sig == SIGTERM) server.Stop();
  });
}

StopOnSignal::~StopOnSignal() {
  // The server may have stopped on its own: wake the waiter so it can be joined.
  pthread_kill(waiter_.native_handle(), SIGTERM);
  waiter_.join();
}

}  // namespace trailview::studio
