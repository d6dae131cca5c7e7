// connections.h - the studio's connections: a thread each, a deadline for every
// request to arrive whole, and all of them ended at once when the studio stops.
//
// cpp-httplib reads a request on the thread that serves its connection, waiting up to
// the read timeout for each piece, so a client sending a byte now and then would hold
// that thread for as long as it liked, and a fixed pool of them could be filled by a
// few dozen such clients. Here every connection has a thread of its own (up to
// kMaxConnections at once; more wait their turn), and a watcher shuts down the socket
// of any connection whose next request has not arrived whole within the deadline. A
// request being answered is not cut: its handler's own limits hold it. Stop shuts down
// every connection at once, so no thread waits on a client to end.
//
// httplib hands the queue only the work for a connection, not its socket: the socket
// is found when the work is queued, as the one connection to the studio's port that no
// connection holds yet (httplib queues each right after accepting it).
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace trailview::studio {

class ConnectionWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxConnections = 256;

  explicit ConnectionWatch(Clock::duration deadline);
  ~ConnectionWatch();  // ends every connection and joins every thread
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  void SetPort(int port) { port_ = port; }
  // The queue httplib is given; it lives as long as httplib keeps it and sends here.
  httplib::TaskQueue* NewQueue();

  // From the request's own thread: its head has arrived and a handler answers it (no
  // deadline), then its answer has gone (the deadline counts again for the next one).
  void Answering(int remotePort);
  void Answered(int remotePort);
  // Whether a request that began at since may still read its body.
  bool InTime(Clock::time_point since) const { return Clock::now() - since < deadline_; }

  // Shuts every connection down and, from then on, each new one at once.
  void EndAll();
  int Open() const;  // connections open now

 private:
  struct Connection {
    int fd = -1, remotePort = 0;
    bool answering = false;
    Clock::time_point waitingSince;
  };
  class Queue;

  void Enqueue(std::function<void()> work);
  void Shutdown();
  void Serve(std::list<Connection>::iterator me, std::function<void()> work);
  int NewSocket() const;  // the accepted socket no connection holds yet, or -1
  void Watch();

  const Clock::duration deadline_;
  int port_ = 0;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::list<Connection> connections_;
  std::deque<std::pair<std::list<Connection>::iterator, std::function<void()>>> waiting_;
  int running_ = 0;  // connection threads (detached; Shutdown waits for them all)
  bool ending_ = false;
  std::thread watcher_;
};

}  // namespace trailview::studio
