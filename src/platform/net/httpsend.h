#pragma once

#include <QByteArray>
#include <QList>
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

// Initialises libcurl for the process; main() holds one on the main thread
// before any request (and before any other thread exists). Throws
// std::runtime_error when libcurl cannot be initialised.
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
  THTTPSend();
  ~THTTPSend();
  THTTPSend(const THTTPSend &) = delete;
  THTTPSend &operator=(const THTTPSend &) = delete;

  // Sends method to url ("http://host[:port]/target") and reads the response.
  // Returns whether the request completed; ResultCode and Document then hold
  // what arrived (libcurl keeps a status and a partial body even for a request
  // that did not complete). Blocks the calling thread; raises again an error
  // raised by a hook.
  bool HTTPMethod(const QByteArray &method, const QByteArray &url);

  int ResultCode() const { return FResultCode; }
  // The response body from its first byte, after any chunked coding is
  // undone; content codings are left as they came.
  const QByteArray &Document() const { return FDocument; }
  // libcurl's description of why the last request did not complete; empty
  // after a completed one.
  const QByteArray &ErrorText() const { return FErrorText; }

  TSocketHooks Sock;

  // The longest wait for data, in ms: the request fails when less than one
  // byte per second arrives for that long. libcurl counts whole seconds, so
  // it is rounded up. Connection attempts keep the system's limit.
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

  // Map host (any port) to 127.0.0.1:port for this client.
  void ConnectHostTo(const QByteArray &host, std::uint16_t port);

 private:
  struct Transfer;
  friend struct Transfer;

  int FResultCode = 0;
  QByteArray FDocument;
  QByteArray FErrorText;
};
