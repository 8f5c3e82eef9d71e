#include "platform/net/httpsend.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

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

HttpGlobal::HttpGlobal() {
  const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK) {
    throw std::runtime_error(std::string("libcurl initialisation failed: ") +
                             curl_easy_strerror(rc));
  }
}

HttpGlobal::~HttpGlobal() { curl_global_cleanup(); }

}  // namespace tavolen

namespace {

struct CurlDeleter {
  void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
  void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlDeleter>;

void Append(CurlList &list, const char *item) {
  curl_slist *grown = curl_slist_append(list.get(), item);
  if (!grown) throw std::bad_alloc();
  list.release();
  list.reset(grown);
}

template <class T>
void SetOption(CURL *handle, CURLoption option, T value, const char *name) {
  const CURLcode rc = curl_easy_setopt(handle, option, value);
  if (rc != CURLE_OK) {
    throw std::runtime_error(std::string("libcurl refused ") + name + ": " +
                             curl_easy_strerror(rc));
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
// request aborted at the next callback that can stop it.
struct THTTPSend::Transfer {
  explicit Transfer(THTTPSend *owner) : self(owner), handle(curl_easy_init()) {
    if (!handle) throw std::runtime_error("libcurl could not create a request");
  }

  bool Failed() const { return static_cast<bool>(error); }

  bool Status(THookSocketReason reason, const QByteArray &value) noexcept {
    if (Failed()) return false;
    try {
      self->Sock.OnStatus(&self->Sock, reason, value);
      return true;
    } catch (...) {
      error = std::current_exception();
      return false;
    }
  }

  static size_t Write(char *data, size_t size, size_t count, void *user) noexcept {
    auto *t = static_cast<Transfer *>(user);
    if (t->Failed()) return 0;
    try {
      t->self->FDocument.append(data, static_cast<qsizetype>(size * count));
      return size * count;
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

  static int Prereq(void *user, char *remoteIp, char * /*localIp*/, int remotePort,
                    int /*localPort*/) noexcept {
    auto *t = static_cast<Transfer *>(user);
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

  // Only here to stop the request once a monitor hook has failed: the debug
  // callback itself cannot.
  static int Progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    return static_cast<Transfer *>(user)->Failed() ? 1 : 0;
  }

  THTTPSend *self;
  CurlList headers;
  CurlList connectTo;
  CurlHandle handle;  // last, so that it goes first
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::exception_ptr error;
  bool resolvedReported = false;
};

THTTPSend::THTTPSend() = default;
THTTPSend::~THTTPSend() = default;

void THTTPSend::SetDefaultConnectTo(const QList<QByteArray> &targets) {
  std::lock_guard lock(DefaultConnectToMutex());
  DefaultConnectToList() = targets;
}

QList<QByteArray> THTTPSend::DefaultConnectTo() {
  std::lock_guard lock(DefaultConnectToMutex());
  return DefaultConnectToList();
}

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
  if (Timeout > 0) {
    TAVOLEN_SETOPT(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    TAVOLEN_SETOPT(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>((Timeout + 999) / 1000));
  }
  TAVOLEN_SETOPT(h, CURLOPT_WRITEFUNCTION, &Transfer::Write);
  TAVOLEN_SETOPT(h, CURLOPT_WRITEDATA, &t);

  for (const QByteArray &item : DefaultConnectTo() + ConnectTo)
    Append(t.connectTo, item.constData());
  if (t.connectTo) TAVOLEN_SETOPT(h, CURLOPT_CONNECT_TO, t.connectTo.get());

  const bool status = static_cast<bool>(Sock.OnStatus);
  if (status) {
    TAVOLEN_SETOPT(h, CURLOPT_OPENSOCKETFUNCTION, &Transfer::OpenSocket);
    TAVOLEN_SETOPT(h, CURLOPT_OPENSOCKETDATA, &t);
    TAVOLEN_SETOPT(h, CURLOPT_CLOSESOCKETFUNCTION, &Transfer::CloseSocket);
    TAVOLEN_SETOPT(h, CURLOPT_CLOSESOCKETDATA, &t);
    TAVOLEN_SETOPT(h, CURLOPT_PREREQFUNCTION, &Transfer::Prereq);
    TAVOLEN_SETOPT(h, CURLOPT_PREREQDATA, &t);
  }
  if (Sock.OnMonitor && Sock.MonitorWanted) {
    TAVOLEN_SETOPT(h, CURLOPT_DEBUGFUNCTION, &Transfer::Debug);
    TAVOLEN_SETOPT(h, CURLOPT_DEBUGDATA, &t);
    TAVOLEN_SETOPT(h, CURLOPT_VERBOSE, 1L);
    TAVOLEN_SETOPT(h, CURLOPT_XFERINFOFUNCTION, &Transfer::Progress);
    TAVOLEN_SETOPT(h, CURLOPT_XFERINFODATA, &t);
    TAVOLEN_SETOPT(h, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode rc = CURLE_OK;
  if (status) {
    QByteArray where = origin.mid(scheme < 0 ? 0 : scheme + 3);
    t.Status(HR_ResolvingBegin, where);
  }
  if (!t.Failed()) rc = curl_easy_perform(h);

  long code = 0;
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK) {
    FResultCode = static_cast<int>(code);
  }
  if (rc != CURLE_OK) {
    FErrorText = t.errorBuffer[0] ? QByteArray(t.errorBuffer) : QByteArray(curl_easy_strerror(rc));
    if (status) t.Status(HR_Error, QByteArray::number(static_cast<int>(rc)) + ',' + FErrorText);
  }
  // Freeing the handle may still close a socket and call its hook.
  t.handle.reset();
  if (t.error) std::rethrow_exception(t.error);
  return rc == CURLE_OK && !t.Failed();
}
