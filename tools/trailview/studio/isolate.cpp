// isolate.cpp - fork, a pipe for the answer, and a deadline.
#include "isolate.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <cstdio>
#include <cstring>

namespace trailview::studio {

namespace {

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// The server blocks SIGINT and SIGTERM in every thread (they are waited for by one), and
// a child inherits that mask: unblocked and at their defaults, so Ctrl-C and a kill end
// it. It also ends when the server does.
void CleanSignals() {
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(sig, SIG_DFL);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
}

[[noreturn]] void ChildMain(int fd, const std::function<std::string()>& work) {
  CleanSignals();
  // A status byte first, so a child that dies mid-answer is not mistaken for a short answer.
  std::string answer;
  try {
    answer = "1" + work();
  } catch (const std::exception& e) {
    answer = std::string("0the run stopped with an error: ") + e.what();
  } catch (...) {
    answer = "0the run stopped with an error";
  }
  WriteAll(fd, answer);
  close(fd);
  // No destructors, no exit handlers, no leak report: the child's state is a copy that just ends.
  _exit(0);
}

std::string SignalText(int sig) {
  const char* name = strsignal(sig);
  return "signal " + std::to_string(sig) + (name != nullptr ? std::string(" (") + name + ")" : std::string());
}

}  // namespace

SharedProgress::SharedProgress() {
  void* page = mmap(nullptr, sizeof(Cell), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  cell_ = page == MAP_FAILED ? &local_ : new (page) Cell;
}

SharedProgress::~SharedProgress() {
  if (cell_ != &local_) munmap(cell_, sizeof(Cell));
}

void SharedProgress::Set(uint32_t done, uint32_t total) {
  cell_->total.store(total);
  cell_->done.store(done);
}

uint32_t SharedProgress::Done() const { return cell_->done.load(); }
uint32_t SharedProgress::Total() const { return cell_->total.load(); }

ChildAnswer RunInChild(const std::function<std::string()>& work, int timeoutMs, const std::atomic<bool>* cancel,
                       std::mutex* forkLock) {
  ChildAnswer answer;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    answer.why = std::string("cannot make a pipe: ") + std::strerror(errno);
    return answer;
  }
  if (forkLock != nullptr) forkLock->lock();
  pid_t pid = fork();
  // The child's copy of the lock is held by its one thread, the work's own.
  if (pid != 0 && forkLock != nullptr) forkLock->unlock();
  if (pid < 0) {
    answer.why = std::string("cannot start a child process: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return answer;
  }
  if (pid == 0) {
    close(fds[0]);
    ChildMain(fds[1], work);
  }
  close(fds[1]);

  std::string text;
  const int64_t deadline = NowMs() + timeoutMs;
  bool timedOut = false, cancelled = false;
  char buffer[65536];
  // Woken every tenth of a second to see whether the work was cancelled.
  constexpr int64_t kLookMs = 100;
  for (;;) {
    if (cancel != nullptr && cancel->load()) {
      cancelled = true;
      break;
    }
    const int64_t left = deadline - NowMs();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::min(left, kLookMs)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;
    if (ready < 0) break;
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (timedOut || cancelled) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  if (cancelled) {
    answer.kind = ChildAnswer::Kind::Cancelled;
    answer.why = "cancelled";
  } else if (timedOut) {
    answer.kind = ChildAnswer::Kind::TimedOut;
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", timeoutMs / 1000.0);
    answer.why = std::string("the run took longer than ") + limit + " s and was stopped";
  } else if (WIFSIGNALED(status)) {
    answer.kind = ChildAnswer::Kind::Crashed;
    answer.why = "the run crashed with " + SignalText(WTERMSIG(status));
  } else if (text.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    answer.kind = ChildAnswer::Kind::Crashed;
    answer.why = "the run ended without an answer (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  } else if (text[0] != '1') {
    answer.kind = ChildAnswer::Kind::Failed;
    answer.why = text.substr(1);
  } else {
    answer.kind = ChildAnswer::Kind::Done;
    answer.output = text.substr(1);
  }
  return answer;
}

ChildAnswer RunHere(const std::function<std::string()>& work) {
  ChildAnswer answer;
  try {
    answer.output = work();
    answer.kind = ChildAnswer::Kind::Done;
  } catch (const std::exception& e) {
    answer.why = std::string("the run stopped with an error: ") + e.what();
  }
  return answer;
}

}  // namespace trailview::studio
