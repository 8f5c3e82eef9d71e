#pragma once

// A small HTTP server on 127.0.0.1 for tests and local trials: it answers each
// connection with a scripted reply (raw bytes and behaviours such as closing
// early, a reset, a stall, sending one byte at a time or without end) and records the raw
// bytes of every request. One thread listens; each connection is served on a
// thread of its own, so slow replies overlap.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavolen::fake {

// One step of a reply, run after the request has been read.
struct Action {
  enum class Kind { Send, Trickle, Flood, Stall, Close, Reset };
  Kind kind;
  std::string bytes;  // Send, Trickle, Flood
  int ms = 0;         // Trickle: pause after each byte; Stall: how long, -1 until the client closes
};

// The steps in order. After the last one the connection is closed gracefully,
// unless a Close or Reset already ended it. A stall or trickle also ends when
// the client closes or the service stops.
struct Reply {
  std::vector<Action> actions;

  Reply &Send(std::string bytes);
  Reply &Trickle(std::string bytes, int pauseMs);
  // Sends bytes again and again, as fast as the client takes them, until it
  // closes (an endless body).
  Reply &Flood(std::string bytes);
  Reply &Stall(int ms);
  Reply &Close();
  Reply &Reset();  // ends the connection with a TCP reset

  // "HTTP/1.0 <code> <reason>" with Content-Type text/html, a Content-Length
  // and body.
  static Reply Status(int code, const std::string &reason, const std::string &body);
  static Reply Ok(const std::string &body) { return Status(200, "OK", body); }
};

struct Request {
  std::string raw;     // as received: the head, and a body by its Content-Length
  std::string method;  // from the request line
  std::string target;
  std::string path;       // target up to any "?"
  bool complete = false;  // the head ended with an empty line
};

class Service {
 public:
  using Handler = std::function<Reply(const Request &)>;

  // Listens on 127.0.0.1 at a port the system chooses. Throws
  // std::runtime_error when it cannot.
  Service();
  // Listens on 127.0.0.1 at the given port instead (for a service that a
  // program was built to reach).
  explicit Service(std::uint16_t port);
  ~Service();
  Service(const Service &) = delete;
  Service &operator=(const Service &) = delete;

  std::uint16_t Port() const { return FPort; }
  std::string Origin() const;  // "http://127.0.0.1:<port>"

  // Replies are chosen per connection: the queued ones first, in order; then
  // the handler of the request's path; then the general handler; else 404.
  // Handlers run on the service's threads, several at once.
  void Push(Reply reply);
  void Route(const std::string &path, Handler handler);
  void SetHandler(Handler handler);

  std::vector<Request> Requests() const;
  std::size_t RequestCount() const;
  std::size_t ConnectionCount() const;
  // Bytes of replies sent so far, for a test that waits while a long reply
  // still makes progress.
  std::size_t BytesSent() const { return FBytesSent; }
  // Replies sent whole and their connections closed.
  std::size_t RepliesDone() const { return FReplied; }
  // Blocks until count requests have been recorded; false on time-out.
  bool WaitForRequests(std::size_t count, int timeoutMs) const;

  // Ends every connection and joins every thread; the destructor calls it.
  void Stop();

 private:
  struct Connection {
    std::thread thread;
    std::shared_ptr<bool> done;  // guarded by FMutex
  };

  void Listen();
  void Serve(int fd);
  Reply Choose(const Request &request);
  void Reap(bool all);

  int FListenFd = -1;
  int FStopFd = -1;
  std::uint16_t FPort = 0;
  std::thread FListener;

  mutable std::mutex FMutex;
  mutable std::condition_variable FRecorded;
  std::vector<Reply> FQueue;
  std::map<std::string, Handler> FRoutes;
  Handler FHandler;
  std::vector<Request> FRequests;
  std::size_t FConnections = 0;
  std::vector<Connection> FServing;
  bool FStopped = false;
  std::atomic<std::size_t> FBytesSent{0};
  std::atomic<std::size_t> FReplied{0};
};

// A port on 127.0.0.1 that refuses connections while the object lives: it is
// bound, so no one else takes it, but never listened on.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort &) = delete;
  RefusingPort &operator=(const RefusingPort &) = delete;
  std::uint16_t Port() const { return FPort; }

 private:
  int FFd = -1;
  std::uint16_t FPort = 0;
};

}  // namespace tavolen::fake
