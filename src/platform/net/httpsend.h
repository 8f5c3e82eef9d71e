#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

// Reasons of the socket's status reports. Only some have a counterpart in
// libcurl; see THTTPSend::HTTPMethod for the ones reported.
enum THookSocketReason : std::uint8_t {
  HR_ResolvingBegin,
  HR_ResolvingEnd,
  HR_SocketCreate,
  HR_SocketClose,
  HR_Bind,
  HR_Connect,
  HR_CanRead,
  HR_CanWrite,
  HR_Listen,
  HR_Accept,
  HR_ReadCount,
  HR_WriteCount,
  HR_Wait,
  HR_Error,
};

class TSocketHooks;

using THookSocketStatus =
    std::function<void(TSocketHooks *Sender, THookSocketReason Reason, const QByteArray &Value)>;
using THookMonitor =
    std::function<void(TSocketHooks *Sender, bool Writing, const void *Buffer, int Len)>;

// The client's socket as far as its observers see it. The hooks are called on
// the thread that runs the request; an error a hook raises ends the request
// and is raised again from HTTPMethod.
class TSocketHooks {
 public:
  THookSocketStatus OnStatus;
  // Called before each block of bytes is sent and after each block is
  // received, request and response headers included.
  THookMonitor OnMonitor;
  // Watching the bytes needs libcurl's verbose tracing; an owner whose
  // OnMonitor would drop them anyway clears this to spare that cost.
  bool MonitorWanted = true;
};

namespace tavolen {

// Writes each byte of a request target as it is, except the bytes 0x00 to
// 0x20 and 0x7F, which become "%" and two upper-case hex digits. The codes in
// a conversion target come from the service's page unencoded, and a CR or LF
// sent raw would let the page add header lines to our request.
QByteArray MendRequestTarget(const QByteArray &target);

// The status code of a status line: "HTTP/" in any letter case, then the
// three digits after the first blank, followed by a blank or the line's end.
// -1 for a line that is not such a status line.
int StatusLineCode(QByteArrayView line);

// Ends libcurl's process-wide state at the end of the run, if a request
// loaded it; main() holds one on the main thread around the message loop.
// libcurl itself is loaded and initialised by the first client
// (curllibrary.h).
class HttpGlobal {
 public:
  HttpGlobal();
  ~HttpGlobal();
  HttpGlobal(const HttpGlobal &) = delete;
  HttpGlobal &operator=(const HttpGlobal &) = delete;
};

}  // namespace tavolen

// One HTTP/1.0 request at a time, on libcurl, each on a connection of its own.
class THTTPSend {
 public:
  // The largest response body taken, in bytes: a longer one fails the
  // request as a broken connection would. The service's pages are a few
  // hundred kB; a page read into the page model costs about four times its
  // size, so this bounds a request at under 100 MB in all.
  static constexpr std::size_t MaxBodySize = 16 * 1024 * 1024;

  // The first client of the process loads libcurl (on the main thread, where
  // clients are created); throws std::runtime_error when it cannot be loaded.
  THTTPSend();
  ~THTTPSend();
  THTTPSend(const THTTPSend &) = delete;
  THTTPSend &operator=(const THTTPSend &) = delete;

  // Sends method to url ("http://host[:port]/target") and reads the response.
  // Returns whether the request completed: the final response's header block
  // arrived whole with a valid status line, and its body up to the end that
  // its length or chunked coding gives (or the close, without either), no
  // longer than MaxBodySize. ResultCode and Document then hold what arrived,
  // also for a request that did not complete, except a body over the bound,
  // which is dropped. Blocks the calling thread; raises again an error
  // raised by a hook.
  bool HTTPMethod(const QByteArray &method, const QByteArray &url);

  // From the final response's status line (an interim 1xx one is passed
  // over); 0 without a valid one.
  int ResultCode() const { return FResultCode; }
  // The response body from its first byte, after any chunked coding is
  // undone; content codings are left as they came.
  const QByteArray &Document() const { return FDocument; }
  // libcurl's description of why the last request did not complete; empty
  // after a completed one.
  const QByteArray &ErrorText() const { return FErrorText; }

  TSocketHooks Sock;

  // The longest wait for data, in ms: once connected, the request fails when
  // the service sends nothing for that long, however much came before. 0 or
  // less: no limit. Connection attempts keep the system's limit.
  int Timeout = 90000;

  // Extra connection targets in libcurl's CURLOPT_CONNECT_TO form
  // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT", e.g.
  // "rates.example::127.0.0.1:8080": the request still names the host in its
  // Host line. For tests; applied after the process-wide ones.
  QList<QByteArray> ConnectTo;

  // Process-wide connection targets, applied to every request of every client
  // (tests use them to point the application at a local fake service).
  // Thread-safe.
  static void SetDefaultConnectTo(const QList<QByteArray> &targets);
  static QList<QByteArray> DefaultConnectTo();

  // A file descriptor that becomes readable, and stays so, once every
  // request under way is to end at once (the program ends on a signal): such
  // a request fails without waiting for the service. -1 for none.
  // Thread-safe.
  static void SetInterruptFd(int fd);

  // Map host (any port) to 127.0.0.1:port for this client.
  void ConnectHostTo(const QByteArray &host, std::uint16_t port);

 private:
  struct Transfer;
  friend struct Transfer;

  int FResultCode = 0;
  QByteArray FDocument;
  QByteArray FErrorText;
};
