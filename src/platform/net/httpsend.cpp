#include "platform/net/httpsend.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/net/curllibrary.h"

namespace tavolen {

QByteArray MendRequestTarget(const QByteArray &target) {
  static const char kHex[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(target.size());
  for (char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      out.append('%');
      out.append(kHex[byte >> 4]);
      out.append(kHex[byte & 0x0F]);
    } else {
      out.append(c);
    }
  }
  return out;
}

int StatusLineCode(QByteArrayView line) {
  while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r')) line.chop(1);
  if (line.size() < 5) return -1;
  for (int i = 0; i < 5; ++i) {
    const char c = line[i];
    const char lower = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    if (lower != "http/"[i]) return -1;
  }
  const qsizetype blank = line.indexOf(' ');
  if (blank < 0 || line.size() < blank + 4) return -1;
  int code = 0;
  for (qsizetype i = blank + 1; i < blank + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return -1;
    code = code * 10 + (line[i] - '0');
  }
  if (line.size() > blank + 4 && line[blank + 4] != ' ') return -1;
  return code;
}

// Nothing to do until the first request has loaded libcurl.
HttpGlobal::HttpGlobal() = default;

HttpGlobal::~HttpGlobal() {
  if (CurlLoaded()) CurlApi().global_cleanup();
}

}  // namespace tavolen

namespace {

using Clock = std::chrono::steady_clock;

struct CurlDeleter {
  void operator()(CURL *handle) const { tavolen::CurlApi().easy_cleanup(handle); }
  void operator()(curl_slist *list) const { tavolen::CurlApi().slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlDeleter>;

void Append(CurlList &list, const char *item) {
  curl_slist *grown = tavolen::CurlApi().slist_append(list.get(), item);
  if (!grown) throw std::bad_alloc();
  list.release();
  list.reset(grown);
}

template <class T>
void SetOption(CURL *handle, CURLoption option, T value, const char *name) {
  const tavolen::TCurlApi &curl = tavolen::CurlApi();
  const CURLcode rc = curl.easy_setopt(handle, option, value);
  if (rc != CURLE_OK) {
    throw std::runtime_error(std::string("libcurl refused ") + name + ": " +
                             curl.easy_strerror(rc));
  }
}
#define TAVOLEN_SETOPT(handle, option, value) SetOption(handle, option, value, #option)

bool IsToken(const QByteArray &method) {
  if (method.isEmpty()) return false;
  for (char c : method) {
    const auto b = static_cast<unsigned char>(c);
    const bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    if (!alnum && !QByteArray("!#$%&'*+-.^_`|~").contains(c)) return false;
  }
  return true;
}

QByteArray AddressText(const sockaddr *address) {
  char text[INET6_ADDRSTRLEN] = {};
  int port = 0;
  if (address->sa_family == AF_INET) {
    const auto *in = reinterpret_cast<const sockaddr_in *>(address);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (address->sa_family == AF_INET6) {
    const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  }
  return QByteArray(text) + ':' + QByteArray::number(port);
}

std::atomic<int> gInterruptFd{-1};

std::mutex &DefaultConnectToMutex() {
  static std::mutex mutex;
  return mutex;
}
QList<QByteArray> &DefaultConnectToList() {
  static QList<QByteArray> list;
  return list;
}

}  // namespace

// The state of one request. libcurl calls back into C++ here; nothing may
// unwind through its frames, so an error a hook raises is held and the
// request aborted at the next point that can stop it.
struct THTTPSend::Transfer {
  explicit Transfer(THTTPSend *owner)
      : self(owner), curl(tavolen::CurlApi()), handle(curl.easy_init()) {
    if (!handle) throw std::runtime_error("libcurl could not create a request");
  }

  ~Transfer() { Close(); }

  // Ends the request and frees libcurl's part of it. Closing the connection
  // calls the socket hooks, which use this object, so it runs while the
  // whole object is still there.
  void Close() noexcept {
    if (multi) {
      if (added) curl.multi_remove_handle(multi, handle.get());
      added = false;
      curl.multi_cleanup(multi);
      multi = nullptr;
    }
    handle.reset();
  }

  Transfer(const Transfer &) = delete;
  Transfer &operator=(const Transfer &) = delete;

  bool Failed() const { return static_cast<bool>(error); }

  bool Status(THookSocketReason reason, const QByteArray &value) noexcept {
    if (Failed() || !self->Sock.OnStatus) return !Failed();
    try {
      self->Sock.OnStatus(&self->Sock, reason, value);
      return true;
    } catch (...) {
      error = std::current_exception();
      return false;
    }
  }

  // Each complete header line of each response, interim ones included, and
  // afterwards the trailers of a chunked body. libcurl passes lines only, so
  // a block cut short never delivers its empty last line.
  static size_t Header(char *data, size_t size, size_t count, void *user) noexcept {
    auto *t = static_cast<Transfer *>(user);
    const size_t length = size * count;
    t->lastActivity = Clock::now();
    if (t->headersComplete) return length;
    const QByteArrayView line(data, qsizetype(length));
    if (t->awaitingStatus) {
      t->awaitingStatus = false;
      t->statusCode = tavolen::StatusLineCode(line);
      if (t->statusCode < 0) {
        // libcurl would take it for 200.
        t->statusCode = 0;
        t->invalidStatus = true;
        return 0;
      }
      return length;
    }
    if (line == "\r\n" || line == "\n") {
      // An interim (1xx) block is followed by the response proper.
      if (t->statusCode >= 100 && t->statusCode <= 199) {
        t->awaitingStatus = true;
        t->statusCode = 0;
      } else {
        t->headersComplete = true;
      }
    }
    return length;
  }

  static size_t Write(char *data, size_t size, size_t count, void *user) noexcept {
    auto *t = static_cast<Transfer *>(user);
    t->lastActivity = Clock::now();
    if (t->Failed()) return 0;
    const size_t length = size * count;
    if (length > THTTPSend::MaxBodySize - std::size_t(t->self->FDocument.size())) {
      t->bodyTooLarge = true;
      return 0;
    }
    try {
      t->self->FDocument.append(data, static_cast<qsizetype>(length));
      return length;
    } catch (...) {
      t->error = std::current_exception();
      return 0;
    }
  }

  static curl_socket_t OpenSocket(void *user, curlsocktype purpose,
                                  curl_sockaddr *address) noexcept {
    auto *t = static_cast<Transfer *>(user);
    if (purpose != CURLSOCKTYPE_IPCXN || t->Failed()) return CURL_SOCKET_BAD;
    if (!t->resolvedReported) {
      t->resolvedReported = true;
      if (!t->Status(HR_ResolvingEnd, AddressText(&address->addr))) return CURL_SOCKET_BAD;
    }
    const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) return CURL_SOCKET_BAD;
    if (!t->Status(HR_SocketCreate, address->family == AF_INET6 ? "IPv6" : "IPv4")) {
      close(fd);
      return CURL_SOCKET_BAD;
    }
    return fd;
  }

  static int CloseSocket(void *user, curl_socket_t fd) noexcept {
    auto *t = static_cast<Transfer *>(user);
    const int rc = close(fd);
    t->Status(HR_SocketClose, QByteArray());
    return rc;
  }

  // Connected, the request not yet sent: from here on the wait limit counts.
  static int Prereq(void *user, char *remoteIp, char * /*localIp*/, int remotePort,
                    int /*localPort*/) noexcept {
    auto *t = static_cast<Transfer *>(user);
    t->connected = true;
    t->lastActivity = Clock::now();
    if (!t->self->Sock.OnStatus) return CURL_PREREQFUNC_OK;
    try {
      const QByteArray peer = QByteArray(remoteIp) + ':' + QByteArray::number(remotePort);
      return t->Status(HR_Connect, peer) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
    } catch (...) {
      t->error = std::current_exception();
      return CURL_PREREQFUNC_ABORT;
    }
  }

  static int Debug(CURL * /*handle*/, curl_infotype type, char *data, size_t size,
                   void *user) noexcept {
    auto *t = static_cast<Transfer *>(user);
    bool writing;
    switch (type) {
      case CURLINFO_HEADER_OUT:
      case CURLINFO_DATA_OUT:
        writing = true;
        break;
      case CURLINFO_HEADER_IN:
      case CURLINFO_DATA_IN:
        writing = false;
        break;
      default:
        return 0;
    }
    if (t->Failed()) return 0;
    try {
      // Blocks are bounded by libcurl's buffers, far below INT_MAX.
      t->self->Sock.OnMonitor(&t->self->Sock, writing, data,
                              static_cast<int>(std::min<size_t>(size, INT_MAX)));
    } catch (...) {
      t->error = std::current_exception();
    }
    return 0;
  }

  // Whether the request's sockets have nothing for us right now.
  bool NothingWaiting() {
    int ready = 0;
    const CURLMcode rc = curl.multi_poll(multi, nullptr, 0, 0, &ready);
    if (rc != CURLM_OK) throw std::runtime_error(curl.multi_strerror(rc));
    return ready == 0;
  }

  // Runs the transfer to its end, or until the service has been silent for
  // timeoutMs once connected, or a hook has failed. Returns libcurl's result.
  // Silence is time in which no bytes came: the clock restarts with every
  // header line and block of the body, and with every readable socket.
  CURLcode Run(int timeoutMs) {
    multi = curl.multi_init();
    if (!multi) throw std::runtime_error("libcurl could not create a request");
    const CURLMcode ac = curl.multi_add_handle(multi, handle.get());
    if (ac != CURLM_OK) throw std::runtime_error(curl.multi_strerror(ac));
    added = true;
    curl_waitfd interrupt{gInterruptFd.load(), CURL_WAIT_POLLIN, 0};
    const unsigned int watched = interrupt.fd >= 0 ? 1 : 0;
    for (;;) {
      int running = 0;
      const CURLMcode mc = curl.multi_perform(multi, &running);
      if (mc != CURLM_OK) throw std::runtime_error(curl.multi_strerror(mc));
      if (!running) break;
      if (Failed()) return CURLE_ABORTED_BY_CALLBACK;
      int waitMs = 1000;
      if (connected && timeoutMs > 0) {
        const auto silent =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity)
                .count();
        if (silent >= timeoutMs) {
          // Bytes that came while this thread was kept from running are
          // not silence.
          if (NothingWaiting()) {
            timedOut = true;
            return CURLE_OPERATION_TIMEDOUT;
          }
          lastActivity = Clock::now();
          continue;
        }
        waitMs = static_cast<int>(std::min<long long>(waitMs, timeoutMs - silent));
      }
      int events = 0;
      interrupt.revents = 0;
      const CURLMcode pc =
          curl.multi_poll(multi, watched ? &interrupt : nullptr, watched, waitMs, &events);
      if (pc != CURLM_OK) throw std::runtime_error(curl.multi_strerror(pc));
      // Ending: an answer whose bytes are here already is still read, but
      // the request waits for nothing more.
      if (interrupt.revents & CURL_WAIT_POLLIN) ending = true;
      if (ending && events <= static_cast<int>(watched) && NothingWaiting()) {
        interrupted = true;
        return CURLE_ABORTED_BY_CALLBACK;
      }
      // The socket became readable (or writable, while the request goes out).
      if (events > 0) lastActivity = Clock::now();
    }
    int queued = 0;
    while (const CURLMsg *message = curl.multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == handle.get())
        return message->data.result;
    }
    return CURLE_OK;
  }

  THTTPSend *self;
  const tavolen::TCurlApi &curl;
  CurlList headers;
  CurlList connectTo;
  CurlHandle handle;
  CURLM *multi = nullptr;
  bool added = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::exception_ptr error;
  bool resolvedReported = false;
  bool connected = false;
  Clock::time_point lastActivity;
  bool timedOut = false;
  bool ending = false;
  bool interrupted = false;
  bool awaitingStatus = true;
  bool invalidStatus = false;
  bool headersComplete = false;
  bool bodyTooLarge = false;
  int statusCode = 0;
};

THTTPSend::THTTPSend() { tavolen::CurlApi(); }
THTTPSend::~THTTPSend() = default;

void THTTPSend::SetDefaultConnectTo(const QList<QByteArray> &targets) {
  std::lock_guard lock(DefaultConnectToMutex());
  DefaultConnectToList() = targets;
}

QList<QByteArray> THTTPSend::DefaultConnectTo() {
  std::lock_guard lock(DefaultConnectToMutex());
  return DefaultConnectToList();
}

void THTTPSend::SetInterruptFd(int fd) { gInterruptFd = fd; }

void THTTPSend::ConnectHostTo(const QByteArray &host, std::uint16_t port) {
  ConnectTo.append(host + "::127.0.0.1:" + QByteArray::number(port));
}

bool THTTPSend::HTTPMethod(const QByteArray &method, const QByteArray &url) {
  FResultCode = 0;
  FDocument.clear();
  FErrorText.clear();

  // The origin goes to libcurl's URL parser; the target goes out as written
  // (after the control-byte mend), which libcurl's parser would not allow.
  const qsizetype scheme = url.indexOf("://");
  const qsizetype slash = url.indexOf('/', scheme < 0 ? 0 : scheme + 3);
  const QByteArray origin = slash < 0 ? url : url.left(slash);
  const QByteArray target =
      tavolen::MendRequestTarget(slash < 0 ? QByteArray("/") : url.mid(slash));

  Transfer t(this);
  CURL *h = t.handle.get();
  TAVOLEN_SETOPT(h, CURLOPT_ERRORBUFFER, t.errorBuffer);
  TAVOLEN_SETOPT(h, CURLOPT_NOSIGNAL, 1L);
  TAVOLEN_SETOPT(h, CURLOPT_PROTOCOLS_STR, "http");
  TAVOLEN_SETOPT(h, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  TAVOLEN_SETOPT(h, CURLOPT_URL, (origin + '/').constData());
  TAVOLEN_SETOPT(h, CURLOPT_REQUEST_TARGET, target.constData());
  TAVOLEN_SETOPT(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  if (method == "GET") {
    TAVOLEN_SETOPT(h, CURLOPT_HTTPGET, 1L);
  } else {
    if (!IsToken(method)) throw std::invalid_argument("Invalid HTTP method");
    TAVOLEN_SETOPT(h, CURLOPT_CUSTOMREQUEST, method.constData());
  }
  Append(t.headers, "Keep-Alive: 300");
  Append(t.headers, "Connection: keep-alive");
  Append(t.headers, "User-Agent: Mozilla/4.0 (compatible; Synapse)");
  Append(t.headers, "Accept:");  // removes libcurl's own
  TAVOLEN_SETOPT(h, CURLOPT_HTTPHEADER, t.headers.get());
  TAVOLEN_SETOPT(h, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
  TAVOLEN_SETOPT(h, CURLOPT_HTTP09_ALLOWED, 0L);
  TAVOLEN_SETOPT(h, CURLOPT_FOLLOWLOCATION, 0L);
  TAVOLEN_SETOPT(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  TAVOLEN_SETOPT(h, CURLOPT_FRESH_CONNECT, 1L);
  TAVOLEN_SETOPT(h, CURLOPT_FORBID_REUSE, 1L);
  TAVOLEN_SETOPT(h, CURLOPT_HEADERFUNCTION, &Transfer::Header);
  TAVOLEN_SETOPT(h, CURLOPT_HEADERDATA, &t);
  TAVOLEN_SETOPT(h, CURLOPT_WRITEFUNCTION, &Transfer::Write);
  TAVOLEN_SETOPT(h, CURLOPT_WRITEDATA, &t);
  TAVOLEN_SETOPT(h, CURLOPT_PREREQFUNCTION, &Transfer::Prereq);
  TAVOLEN_SETOPT(h, CURLOPT_PREREQDATA, &t);

  for (const QByteArray &item : DefaultConnectTo() + ConnectTo)
    Append(t.connectTo, item.constData());
  if (t.connectTo) TAVOLEN_SETOPT(h, CURLOPT_CONNECT_TO, t.connectTo.get());

  const bool status = static_cast<bool>(Sock.OnStatus);
  if (status) {
    TAVOLEN_SETOPT(h, CURLOPT_OPENSOCKETFUNCTION, &Transfer::OpenSocket);
    TAVOLEN_SETOPT(h, CURLOPT_OPENSOCKETDATA, &t);
    TAVOLEN_SETOPT(h, CURLOPT_CLOSESOCKETFUNCTION, &Transfer::CloseSocket);
    TAVOLEN_SETOPT(h, CURLOPT_CLOSESOCKETDATA, &t);
  }
  if (Sock.OnMonitor && Sock.MonitorWanted) {
    TAVOLEN_SETOPT(h, CURLOPT_DEBUGFUNCTION, &Transfer::Debug);
    TAVOLEN_SETOPT(h, CURLOPT_DEBUGDATA, &t);
    TAVOLEN_SETOPT(h, CURLOPT_VERBOSE, 1L);
  }

  CURLcode rc = CURLE_OK;
  if (status) {
    QByteArray where = origin.mid(scheme < 0 ? 0 : scheme + 3);
    t.Status(HR_ResolvingBegin, where);
  }
  if (!t.Failed()) rc = t.Run(Timeout);

  // The status is the one the final response's status line gives, read by
  // Header: libcurl takes some lines it cannot parse for 200.
  FResultCode = t.statusCode;
  if (rc == CURLE_OK && !t.headersComplete) {
    // libcurl reports a close in the middle of the headers as success.
    rc = CURLE_RECV_ERROR;
    FErrorText = "Connection closed before the end of the response headers";
  } else if (t.invalidStatus) {
    rc = CURLE_WEIRD_SERVER_REPLY;
    FErrorText = "Invalid status line";
  } else if (t.bodyTooLarge) {
    rc = CURLE_FILESIZE_EXCEEDED;
    FErrorText = "Response body larger than " + QByteArray::number(qulonglong(MaxBodySize)) +
                 " bytes";
    // Nothing of it is used; no need to hold it.
    FDocument = QByteArray();
  } else if (t.interrupted) {
    FErrorText = "The request was cut short: the program is ending";
  } else if (t.timedOut) {
    FErrorText = "No data from the service for " + QByteArray::number(Timeout) + " ms";
  } else if (rc != CURLE_OK) {
    FErrorText = t.errorBuffer[0] ? QByteArray(t.errorBuffer) : QByteArray(t.curl.easy_strerror(rc));
  }
  t.Close();
  if (rc != CURLE_OK && status) {
    t.Status(HR_Error, QByteArray::number(static_cast<int>(rc)) + ',' + FErrorText);
  }
  if (t.error) std::rethrow_exception(t.error);
  return rc == CURLE_OK;
}
