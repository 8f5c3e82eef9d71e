/*
 * Runs a loopback HTTP server whose replies are scripted as lists of actions and which records
 * every request it reads. The constructor binds and listens, then starts a listener thread. That
 * thread accepts connections and gives each one its own thread. Each connection thread reads one
 * request, records it, picks a reply in Choose and plays that reply's actions on the socket.
 * FMutex guards the queue, the routes, the handlers, the recorded requests and the connection
 * list. An eventfd that is written once and never read stays readable, so every poll in every
 * thread sees the stop signal. Stop joins all threads before it closes the descriptors they poll.
 */
#include "fakeservice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace tavolen::fake {
namespace {

using Clock = std::chrono::steady_clock;

// Caps a recorded request at 1 MiB. Reading stops once the buffer reaches this size, even when the
// body is longer.
constexpr std::size_t kMaxRequest = 1 << 20;
// This is one budget for the whole request, counted from the first read, not a limit on each read.
constexpr int kReadLimitMs = 10000;  // a client that never finishes its request

std::runtime_error SystemError(const char *what) {
  // The message is built from errno at once, so callers must create the error before any other
  // call (such as close) can change errno.
  return std::runtime_error(std::string("fake service: ") + what + ": " + std::strerror(errno));
}

// Binds 127.0.0.1 at *port, or at a port the system chooses when it is 0.
int BoundSocket(std::uint16_t *port) {
  // If socket fails it returns -1 and errno is set, which SystemError then reports.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw SystemError("socket");
  // A fixed port must be usable again right after an earlier run ended.
  const int reuse = 1;
  if (*port != 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(*port);
  socklen_t length = sizeof address;
  // getsockname reads back the bound address, which is how a requested port of 0 becomes the real
  // port the system chose.
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    // The error is captured before close, so errno still holds the bind or getsockname failure.
    const auto error = SystemError("bind");
    close(fd);
    throw error;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// Waits up to ms (forever when negative) on fd. Returns false once the peer
// has closed or reset the connection or the service stops; stray bytes from
// the client are dropped.
bool Linger(int fd, int stopFd, int ms) {
  // When ms is negative this end time goes unused, because wait stays -1 and poll blocks without a
  // limit.
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int wait = -1;
    if (ms >= 0) {
      // Rounding up keeps a remainder such as 0.4 ms at 1 ms instead of 0. A 0 would end the wait
      // early and return true.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
      // Reaching the deadline means the pause passed with the peer still connected, so the caller
      // goes on.
      if (left <= 0) return true;
      wait = static_cast<int>(left);
    }
    pollfd fds[2] = {{fd, POLLIN | POLLRDHUP, 0}, {stopFd, POLLIN, 0}};
    const int n = poll(fds, 2, wait);
    if (n < 0 && errno != EINTR) return false;
    if (n <= 0) continue;
    if (fds[1].revents) return false;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLRDHUP)) return false;
    if (fds[0].revents & POLLIN) {
      char buffer[4096];
      // Reading drains what the client sent so POLLIN does not fire again at once. MSG_DONTWAIT
      // keeps a spurious wake-up from blocking.
      const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return false;
    }
  }
}

bool SendAll(int fd, const char *data, std::size_t size, std::atomic<std::size_t> &count) {
  // In pieces, so that the count moves while a long reply goes out.
  constexpr std::size_t kPiece = 65536;
  while (size > 0) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE in the
    // whole process.
    const ssize_t sent = send(fd, data, std::min(size, kPiece), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The counter is atomic, so BytesSent can read it from the test thread without taking FMutex.
    count += static_cast<std::size_t>(sent);
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Sends bytes over and over until the peer closes or the service stops.
void Flood(int fd, int stopFd, const std::string &bytes, std::atomic<std::size_t> &count) {
  // An empty pattern is returned from at once, since the modulo below would divide by zero.
  if (bytes.empty()) return;
  std::size_t at = 0;
  for (;;) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
    const int n = poll(fds, 2, -1);
    if (n < 0 && errno != EINTR) return;
    if (n <= 0) continue;
    if (fds[1].revents || (fds[0].revents & (POLLERR | POLLHUP))) return;
    // The send is non-blocking and only starts after POLLOUT. A full socket therefore goes back to
    // poll, where the stop signal can still end the flood.
    const ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    count += static_cast<std::size_t>(sent);
    // The offset wraps around the pattern. With 10 bytes, at 7 and 5 bytes sent, the next send
    // starts at 2.
    at = (at + std::size_t(sent)) % bytes.size();
  }
}

std::size_t ContentLength(const std::string &head) {
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The search includes the CRLF before the name, so it only matches at the start of a header
  // line. The head must therefore still contain the request line.
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  // 17 is the length of the searched text: 2 for CRLF plus 15 for "content-length:". strtoul skips
  // the spaces before the digits. A missing or unparsable value gives 0.
  return std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

// Reads one request: the head up to its empty line and a body by its
// Content-Length.
Request ReadRequest(int fd, int stopFd) {
  Request request;
  // Until the head ends, the target size is unknown, so npos keeps the loop reading.
  std::size_t want = std::string::npos;
  const auto end = Clock::now() + std::chrono::milliseconds(kReadLimitMs);
  while (request.raw.size() < want && request.raw.size() < kMaxRequest) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int n = poll(fds, 2, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || fds[1].revents) break;
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    // A got of 0 means the peer closed. Whatever arrived so far is kept and parsed below.
    if (got <= 0) break;
    // Whole chunks are appended, so raw can hold bytes past want when the client sends more in the
    // same segment.
    request.raw.append(buffer, static_cast<std::size_t>(got));
    if (!request.complete) {
      const std::size_t headEnd = request.raw.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        request.complete = true;
        // The head is passed up to its last CRLF. With "\r\n\r\n" at 40 and Content-Length 5, want
        // is 40 + 4 + 5 = 49.
        want = headEnd + 4 + ContentLength(request.raw.substr(0, headEnd + 2));
      }
    }
  }
  // The request line is parsed even from a partial read. "GET /a?b=1 HTTP/1.1" gives method GET,
  // target /a?b=1 and path /a. A line with no space leaves all three empty.
  const std::string line = request.raw.substr(0, request.raw.find("\r\n"));
  const std::size_t first = line.find(' ');
  if (first != std::string::npos) {
    request.method = line.substr(0, first);
    const std::size_t second = line.find(' ', first + 1);
    request.target = line.substr(
        first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    request.path = request.target.substr(0, request.target.find('?'));
  }
  return request;
}

}  // namespace

Reply &Reply::Send(std::string bytes) {
  // Each builder appends one step and returns the reply, so steps can be chained in order.
  actions.push_back({Action::Kind::Send, std::move(bytes), 0});
  return *this;
}

Reply &Reply::Trickle(std::string bytes, int pauseMs) {
  actions.push_back({Action::Kind::Trickle, std::move(bytes), pauseMs});
  return *this;
}

Reply &Reply::Flood(std::string bytes) {
  actions.push_back({Action::Kind::Flood, std::move(bytes), 0});
  return *this;
}

Reply &Reply::Stall(int ms) {
  actions.push_back({Action::Kind::Stall, {}, ms});
  return *this;
}

Reply &Reply::Close() {
  actions.push_back({Action::Kind::Close, {}, 0});
  return *this;
}

Reply &Reply::Reset() {
  actions.push_back({Action::Kind::Reset, {}, 0});
  return *this;
}

Reply Reply::Status(int code, const std::string &reason, const std::string &body) {
  Reply reply;
  // HTTP/1.0 with an explicit length lets the client find the end of the body without chunking.
  reply.Send("HTTP/1.0 " + std::to_string(code) + " " + reason +
             "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\n\r\n" + body);
  return reply;
}

Service::Service() : Service(0) {}

Service::Service(std::uint16_t port) : FPort(port) {
  // FPort starts as the requested port, and BoundSocket overwrites it with the port actually
  // bound.
  FListenFd = BoundSocket(&FPort);
  if (listen(FListenFd, 128) != 0) {
    const auto error = SystemError("listen");
    close(FListenFd);
    throw error;
  }
  FStopFd = eventfd(0, EFD_CLOEXEC);
  if (FStopFd < 0) {
    const auto error = SystemError("eventfd");
    close(FListenFd);
    throw error;
  }
  // The thread starts last, once both descriptors it polls exist.
  FListener = std::thread([this] { Listen(); });
}

Service::~Service() { Stop(); }

std::string Service::Origin() const { return "http://127.0.0.1:" + std::to_string(FPort); }

void Service::Push(Reply reply) {
  std::lock_guard lock(FMutex);
  FQueue.push_back(std::move(reply));
}

void Service::Route(const std::string &path, Handler handler) {
  std::lock_guard lock(FMutex);
  FRoutes[path] = std::move(handler);
}

void Service::SetHandler(Handler handler) {
  std::lock_guard lock(FMutex);
  FHandler = std::move(handler);
}

std::vector<Request> Service::Requests() const {
  std::lock_guard lock(FMutex);
  // Returns a copy taken under the lock, so the caller can read it while connections go on
  // recording.
  return FRequests;
}

std::size_t Service::RequestCount() const {
  std::lock_guard lock(FMutex);
  return FRequests.size();
}

std::size_t Service::ConnectionCount() const {
  std::lock_guard lock(FMutex);
  return FConnections;
}

bool Service::WaitForRequests(std::size_t count, int timeoutMs) const {
  std::unique_lock lock(FMutex);
  // The predicate is checked under the lock, so a notify that came before the wait is not missed.
  return FRecorded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return FRequests.size() >= count; });
}

void Service::Stop() {
  {
    std::lock_guard lock(FMutex);
    // A second call, such as the destructor after an explicit Stop, returns here.
    if (FStopped) return;
    FStopped = true;
  }
  const std::uint64_t one = 1;
  // One write makes the eventfd counter nonzero for good, which wakes the listener and every
  // serving thread at once.
  [[maybe_unused]] ssize_t written = write(FStopFd, &one, sizeof one);
  // The listener is joined before reaping, so it cannot add connections while Reap(true) collects
  // them.
  FListener.join();
  Reap(true);
  close(FListenFd);
  close(FStopFd);
}

void Service::Listen() {
  for (;;) {
    pollfd fds[2] = {{FListenFd, POLLIN, 0}, {FStopFd, POLLIN, 0}};
    // The one-second timeout lets finished connection threads be reaped even when no new client
    // arrives.
    const int n = poll(fds, 2, 1000);
    if (n < 0 && errno != EINTR) return;
    if (fds[1].revents) return;
    Reap(false);
    if (n <= 0 || !(fds[0].revents & POLLIN)) continue;
    const int fd = accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The flag is shared with the thread and set under FMutex after Serve returns. Reap uses it to
    // join only threads that have ended.
    auto done = std::make_shared<bool>(false);
    std::lock_guard lock(FMutex);
    ++FConnections;
    // Connections are counted on accept, including ones that never send a request.
    FServing.push_back({std::thread([this, fd, done] {
                          Serve(fd);
                          std::lock_guard lock(FMutex);
                          *done = true;
                        }),
                        done});
  }
}

void Service::Reap(bool all) {
  std::vector<Connection> finished;
  {
    std::lock_guard lock(FMutex);
    // Entries for which the predicate holds, still running and not reaping all, go to the front.
    // The rest are moved out to be joined.
    auto keep = std::partition(FServing.begin(), FServing.end(),
                               [all](const Connection &c) { return !all && !*c.done; });
    std::move(keep, FServing.end(), std::back_inserter(finished));
    FServing.erase(keep, FServing.end());
  }
  // Joining happens outside the lock. A thread that is ending needs FMutex to set its done flag,
  // so joining it under the lock would deadlock.
  for (Connection &c : finished) c.thread.join();
}

Reply Service::Choose(const Request &request) {
  Handler handler;
  {
    std::lock_guard lock(FMutex);
    if (!FQueue.empty()) {
      Reply reply = std::move(FQueue.front());
      // Queued replies are used once each, in the order pushed.
      FQueue.erase(FQueue.begin());
      return reply;
    }
    const auto route = FRoutes.find(request.path);
    // The handler is copied under the lock and called after it is released. Handlers can then run
    // at the same time and call back into the Service without blocking on FMutex.
    handler = route != FRoutes.end() ? route->second : FHandler;
  }
  if (!handler) return Reply::Status(404, "Not Found", "");
  try {
    return handler(request);
  } catch (...) {
    return Reply::Status(500, "Internal Server Error", "");
  }
}

void Service::Serve(int fd) {
  Request request = ReadRequest(fd, FStopFd);
  // A connection that sends nothing before closing, stopping or timing out is neither recorded nor
  // answered.
  if (request.raw.empty()) {
    close(fd);
    return;
  }
  {
    std::lock_guard lock(FMutex);
    FRequests.push_back(request);
  }
  // Notifying after the lock is released wakes WaitForRequests callers.
  FRecorded.notify_all();

  const Reply reply = Choose(request);
  for (const Action &action : reply.actions) {
    switch (action.kind) {
      case Action::Kind::Send:
        if (!SendAll(fd, action.bytes.data(), action.bytes.size(), FBytesSent)) goto done;
        break;
      case Action::Kind::Trickle:
        for (char c : action.bytes) {
          // Each byte is followed by the pause. A peer that closes, or a stop, ends the trickle
          // early.
          if (!SendAll(fd, &c, 1, FBytesSent) || !Linger(fd, FStopFd, action.ms)) goto done;
        }
        break;
      case Action::Kind::Flood:
        Flood(fd, FStopFd, action.bytes, FBytesSent);
        // A flood only ends with the connection, so no later steps run.
        goto done;
      case Action::Kind::Stall:
        if (!Linger(fd, FStopFd, action.ms)) goto done;
        break;
      case Action::Kind::Close:
        goto done;
      case Action::Kind::Reset: {
        // A linger time of zero makes the close below send a TCP reset instead of a normal FIN.
        const linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        goto done;
      }
    }
  }
done:
  close(fd);
  // This runs on every path that reached the reply, including ones ended early by the peer or by a
  // stop.
  ++FReplied;
}

// The socket is bound to a system-chosen port but never listened on, so connects to it are refused
// while the port stays taken.
RefusingPort::RefusingPort() { FFd = BoundSocket(&FPort); }

RefusingPort::~RefusingPort() { close(FFd); }

}  // namespace tavolen::fake
