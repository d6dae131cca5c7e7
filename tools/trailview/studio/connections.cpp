// connections.cpp - a thread per connection, the deadline watcher, and the stop.
#include "connections.h"

#include <dirent.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace trailview::studio {

namespace {

constexpr auto kWatchEvery = std::chrono::milliseconds(100);

int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return 0;
}

// The local and the remote port of a connected socket; false for anything else.
bool Ports(int fd, int& local, int& remote) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  local = PortOf(address);
  length = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;  // not connected
  remote = PortOf(address);
  return true;
}

}  // namespace

// What httplib owns and deletes: it only passes the work on.
class ConnectionWatch::Queue : public httplib::TaskQueue {
 public:
  explicit Queue(ConnectionWatch& watch) : watch_(watch) {}
  void enqueue(std::function<void()> fn) override { watch_.Enqueue(std::move(fn)); }
  void shutdown() override { watch_.Shutdown(); }

 private:
  ConnectionWatch& watch_;
};

ConnectionWatch::ConnectionWatch(Clock::duration deadline) : deadline_(deadline) {}

ConnectionWatch::~ConnectionWatch() {
  Shutdown();
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
    port_ = -1;  // the watcher's sign to end
  }
  wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

// The watcher starts with the serving, not before: a thread inherits the signal mask
// of the one that starts it, and the studio blocks its signals just before it serves.
httplib::TaskQueue* ConnectionWatch::NewQueue() {
  std::lock_guard<std::mutex> hold(lock_);
  ending_ = false;
  if (!watcher_.joinable()) watcher_ = std::thread([this] { Watch(); });
  return new Queue(*this);
}

int ConnectionWatch::NewSocket() const {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  int found = -1;
  while (dirent* entry = readdir(fds)) {
    const int fd = atoi(entry->d_name);
    struct stat st;
    int local = 0, remote = 0;
    if (entry->d_name[0] == '.' || fd == dirfd(fds) || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) ||
        !Ports(fd, local, remote) || local != port_)
      continue;
    bool held = false;
    for (const Connection& c : connections_) held = held || (c.fd == fd && c.remotePort == remote);
    if (!held) found = fd;
  }
  closedir(fds);
  return found;
}

void ConnectionWatch::Enqueue(std::function<void()> work) {
  std::unique_lock<std::mutex> hold(lock_);
  Connection c;
  c.fd = NewSocket();
  int local = 0;
  if (c.fd >= 0) Ports(c.fd, local, c.remotePort);
  c.waitingSince = Clock::now();
  if (ending_ && c.fd >= 0) shutdown(c.fd, SHUT_RDWR);
  const auto me = connections_.insert(connections_.end(), c);
  if (running_ >= kMaxConnections) {
    waiting_.emplace_back(me, std::move(work));
    return;
  }
  ++running_;
  std::thread([this, me, work = std::move(work)]() mutable { Serve(me, std::move(work)); }).detach();
}

// A thread serves its connection, then those that waited for a thread, then ends.
void ConnectionWatch::Serve(std::list<Connection>::iterator me, std::function<void()> work) {
  for (;;) {
    work();  // httplib closes the socket at its end
    std::lock_guard<std::mutex> hold(lock_);
    connections_.erase(me);
    if (waiting_.empty()) {
      if (--running_ == 0) wake_.notify_all();
      return;
    }
    me = waiting_.front().first;
    work = std::move(waiting_.front().second);
    waiting_.pop_front();
  }
}

void ConnectionWatch::Answering(int remotePort) {
  std::lock_guard<std::mutex> hold(lock_);
  for (Connection& c : connections_)
    if (c.remotePort == remotePort) c.answering = true;
}

void ConnectionWatch::Answered(int remotePort) {
  std::lock_guard<std::mutex> hold(lock_);
  for (Connection& c : connections_)
    if (c.remotePort == remotePort) {
      c.answering = false;
      c.waitingSince = Clock::now();
    }
}

void ConnectionWatch::EndAll() {
  std::lock_guard<std::mutex> hold(lock_);
  ending_ = true;
  for (const Connection& c : connections_)
    if (c.fd >= 0) shutdown(c.fd, SHUT_RDWR);
}

int ConnectionWatch::Open() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(connections_.size());
}

void ConnectionWatch::Shutdown() {
  EndAll();
  std::unique_lock<std::mutex> hold(lock_);
  wake_.wait(hold, [this] { return running_ == 0; });
}

// A connection's socket stays open while its thread serves it (httplib closes it only
// at the end of the work), so shutting it down here never touches another file.
void ConnectionWatch::Watch() {
  std::unique_lock<std::mutex> hold(lock_);
  while (port_ >= 0) {
    wake_.wait_for(hold, kWatchEvery);
    const Clock::time_point now = Clock::now();
    for (Connection& c : connections_)
      if (!c.answering && c.fd >= 0 && now - c.waitingSince >= deadline_) {
        shutdown(c.fd, SHUT_RDWR);
        c.waitingSince = Clock::time_point::max() - deadline_;  // once is enough
      }
  }
}

}  // namespace trailview::studio
