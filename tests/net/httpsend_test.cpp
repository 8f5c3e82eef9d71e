/*
 * Tests THTTPSend, the libcurl client, against a local fake Service that records raw requests and
 * plays scripted replies. The checks cover the mending of request targets, the exact request bytes
 * and Host line, the shared table of response behaviours, status-line parsing, refused
 * connections, the environment's proxies, one connection per request, an interrupt descriptor, a
 * connect-to mapping shared by all clients, socket hooks and errors thrown from them. curlGlobal
 * and the ignored SIGPIPE are set up at namespace scope, so they are in place before any test
 * runs.
 */
#include "platform/net/httpsend.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QScopeGuard>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakeservice.h"
#include "responsecases.h"

namespace {

using tavolen::fake::Reply;
using tavolen::fake::Service;

// As main() does: libcurl ended at the end of the run, and no SIGPIPE.
const tavolen::HttpGlobal curlGlobal;
// Ignoring SIGPIPE keeps a write to a socket the other side has closed from ending the test
// process; the bool only forces the call during startup.
const bool sigpipeIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// Converts to std::string so that failure messages print the bytes.
std::string Bytes(const QByteArray &b) { return b.toStdString(); }

// Lines that every request carries after the Host line, ended by the blank line; no request here
// has a body.
const std::string kFixedHeaders =
    "Keep-Alive: 300\r\n"
    "Connection: keep-alive\r\n"
    "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n"
    "\r\n";

// Only bytes below 0x20, the blank and DEL become %XX in upper-case hex; reserved characters,
// existing escapes such as %41 and bytes above 0x7F pass unchanged, so no byte is encoded twice.
// For example, E F becomes E%20F.
TEST(MendRequestTarget, EncodesControlBytesAndBlankOnly) {
  struct Case {
    const char *name;
    QByteArray in;
    QByteArray out;
  } cases[] = {
      {"plain", "/finance/converter?a=1&from=USD&to=EUR", "/finance/converter?a=1&from=USD&to=EUR"},
      {"reserved kept", "/p?a=&b=#c?d/e%41", "/p?a=&b=#c?d/e%41"},
      {"blank", "/p?to=E F", "/p?to=E%20F"},
      {"CR LF", "/p?to=X\r\nHost: evil", "/p?to=X%0D%0AHost:%20evil"},
      {"NUL, TAB, US, DEL", QByteArray("/\x00\t\x1f\x7f", 5), "/%00%09%1F%7F"},
      {"bytes above 0x7F as is", "/caf\xc3\xa9\xff", "/caf\xc3\xa9\xff"},
      {"tilde and bang kept", "/~!", "/~!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Bytes(tavolen::MendRequestTarget(c.in)), Bytes(c.out));
  }
}

// The whole request as the service receives it, for a host name pointed at
// the local service so that the Host line carries the name without a port.
TEST(THTTPSend, SendsExactRequestBytes) {
  struct Case {
    const char *name;
    QByteArray url;
    std::string requestLine;
  } cases[] = {
      {"list request", "http://rates.example/finance/converter", "GET /finance/converter HTTP/1.0"},
      {"conversion, codes holding & = # and a blank",
       "http://rates.example/finance/converter?a=12.5&from=A&B=C#D&to=E F",
       "GET /finance/converter?a=12.5&from=A&B=C#D&to=E%20F HTTP/1.0"},
      {"CR LF in a code cannot add a header line",
       "http://rates.example/finance/converter?a=1&from=X\r\nCookie: y&to=Z",
       "GET /finance/converter?a=1&from=X%0D%0ACookie:%20y&to=Z HTTP/1.0"},
      {"code-page bytes go out unchanged",
       "http://rates.example/finance/converter?a=1&from=caf\xe9&to=\xc3\xa9",
       "GET /finance/converter?a=1&from=caf\xe9&to=\xc3\xa9 HTTP/1.0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Service service;
    service.Push(Reply::Ok("x"));
    THTTPSend http;
    // ConnectHostTo sends the named host to the service's port, so the URL needs no port and the
    // Host line carries none.
    http.ConnectHostTo("rates.example", service.Port());
    ASSERT_TRUE(http.HTTPMethod("GET", c.url)) << Bytes(http.ErrorText());
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The raw request must equal the request line, the Host line and the fixed headers byte for
    // byte; # stays in the target rather than cutting it off.
    EXPECT_EQ(requests[0].raw, c.requestLine + "\r\nHost: rates.example\r\n" + kFixedHeaders);
  }
}

TEST(THTTPSend, HostLineCarriesAnExplicitPort) {
  Service service;
  service.Push(Reply::Ok("x"));
  THTTPSend http;
  // Without ConnectHostTo, the URL carries the service's origin with its port, and the Host line
  // repeats that port.
  ASSERT_TRUE(http.HTTPMethod("GET", QByteArray::fromStdString(service.Origin()) + "/p"));
  EXPECT_EQ(service.Requests().at(0).raw,
            "GET /p HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(service.Port()) + "\r\n" +
                kFixedHeaders);
}

// The list request's client, on the calling thread.
TEST(THTTPSend, ResponseBehaviours) {
  // Runs the table from responsecases.h, with a fresh service and client for each case.
  for (const tavolen::test::ResponseCase &c : tavolen::test::ResponseCases()) {
    SCOPED_TRACE(c.name);
    Service service;
    service.Push(c.reply);
    THTTPSend http;
    // Timeout is the case's wait limit in milliseconds.
    http.Timeout = c.timeoutMs;
    const bool completed =
        http.HTTPMethod("GET", QByteArray::fromStdString(service.Origin()) + "/finance/converter");
    EXPECT_EQ(completed, c.completed) << Bytes(http.ErrorText());
    EXPECT_EQ(http.ResultCode(), c.code);
    EXPECT_EQ(tavolen::test::Shown(Bytes(http.Document())), tavolen::test::Shown(c.body));
    // A request completes exactly when it leaves no error text.
    EXPECT_EQ(completed, http.ErrorText().isEmpty());
    // No redirection followed, nothing retried.
    EXPECT_EQ(service.RequestCount(), 1u);
  }
}

TEST(StatusLineCode, ReadsTheCodeAfterTheFirstBlank) {
  const struct {
    const char *line;
    int code;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\n", 200}, {"http/1.1 404 Not Found\r\n", 404},
      {"hTtP/9 301 x\n", 301},       {"HTTP/x 503", 503},
      {"HTTP/1.0 099 low\r\n", 99}, {"HTTP/1.0 20 OK\r\n", -1},
      {"HTTP/1.0 2000\r\n", -1},    {"HTTP/1.0 20x\r\n", -1},
      {"HTTP/1.0  200 OK\r\n", -1}, {"HTTP/1.0\r\n", -1},
      {"HTTP 200 OK\r\n", -1},      {"XTTP/1.0 200 OK\r\n", -1},
      {"", -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(tavolen::StatusLineCode(c.line), c.code);
  }
}

// A refused connection gives code 0, an empty document and an error text.
TEST(THTTPSend, RefusedConnectionDoesNotComplete) {
  tavolen::fake::RefusingPort port;
  THTTPSend http;
  EXPECT_FALSE(http.HTTPMethod(
      "GET", "http://127.0.0.1:" + QByteArray::number(port.Port()) + "/finance/converter"));
  EXPECT_EQ(http.ResultCode(), 0);
  EXPECT_TRUE(http.Document().isEmpty());
  EXPECT_FALSE(http.ErrorText().isEmpty());
}

// A proxy named by the environment is never used: the request goes straight
// to the service even though the proxy would refuse it.
TEST(THTTPSend, IgnoresProxyFromEnvironment) {
  tavolen::fake::RefusingPort proxy;
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
  // Both lower-case proxy variables are set, overwriting any value already there.
  setenv("http_proxy", proxyUrl.c_str(), 1);
  setenv("all_proxy", proxyUrl.c_str(), 1);
  Service service;
  service.Push(Reply::Ok("direct"));
  THTTPSend http;
  const bool completed = http.HTTPMethod("GET", QByteArray::fromStdString(service.Origin()) + "/");
  // The variables are removed straight after the request, before any check, so they cannot reach
  // later tests.
  unsetenv("http_proxy");
  unsetenv("all_proxy");
  EXPECT_TRUE(completed) << Bytes(http.ErrorText());
  EXPECT_EQ(Bytes(http.Document()), "direct");
}

// Each request has its own connection, even when the service offers to keep
// one, and starts from an empty outcome.
TEST(THTTPSend, EachRequestOnItsOwnConnection) {
  Service service;
  // The first reply offers keep-alive and then stalls without closing, so a reused connection
  // would hang on it; the second request must open its own connection to get the 404.
  service.Push(Reply()
                   .Send("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nKeep-Alive: timeout=300\r\n"
                         "Content-Length: 5\r\n\r\nfirst")
                   .Stall(-1));
  service.Push(Reply::Status(404, "Not Found", ""));
  THTTPSend http;
  const QByteArray url = QByteArray::fromStdString(service.Origin()) + "/";
  ASSERT_TRUE(http.HTTPMethod("GET", url));
  EXPECT_EQ(Bytes(http.Document()), "first");
  ASSERT_TRUE(http.HTTPMethod("GET", url));
  EXPECT_EQ(http.ResultCode(), 404);
  // The second request starts from an empty document instead of keeping the first body.
  EXPECT_TRUE(http.Document().isEmpty());
  EXPECT_EQ(service.ConnectionCount(), 2u);
}

// The program ending on a signal: a request that waits for a silent service
// ends at once, and so does one begun afterwards, whatever the wait limit.
TEST(THTTPSend, AnInterruptEndsRequestsAtOnce) {
  int ending[2];
  // The interrupt descriptor is a pipe's read end; writing one byte to the write end makes it
  // readable.
  ASSERT_EQ(::pipe2(ending, O_CLOEXEC), 0);
  THTTPSend::SetInterruptFd(ending[0]);
  // The guard clears the descriptor and closes both ends even when an ASSERT leaves the test
  // early.
  const auto reset = qScopeGuard([&] {
    THTTPSend::SetInterruptFd(-1);
    ::close(ending[0]);
    ::close(ending[1]);
  });
  Service service;
  service.SetHandler([](const tavolen::fake::Request &) { return Reply().Stall(-1); });
  std::thread signal([&] {
    // The byte is written only once the service has seen the request, so the request is already
    // waiting when the interrupt arrives.
    service.WaitForRequests(1, 60000);
    ASSERT_EQ(::write(ending[1], "x", 1), 1);
  });
  THTTPSend http;
  const QByteArray url = QByteArray::fromStdString(service.Origin()) + "/";
  EXPECT_FALSE(http.HTTPMethod("GET", url));
  signal.join();
  EXPECT_EQ(Bytes(http.ErrorText()), "The request was cut short: the program is ending");
  // A request begun after the interrupt fails at once with the same text.
  EXPECT_FALSE(http.HTTPMethod("GET", url));
  EXPECT_EQ(Bytes(http.ErrorText()), "The request was cut short: the program is ending");
}

TEST(THTTPSend, DefaultConnectToReachesEveryClient) {
  Service service;
  service.Push(Reply::Ok("mapped"));
  // The mapping sends rates.example on any port to the service. It applies to every client, so it
  // is reset right after the request.
  THTTPSend::SetDefaultConnectTo(
      {"rates.example::127.0.0.1:" + QByteArray::number(service.Port())});
  THTTPSend http;
  const bool completed = http.HTTPMethod("GET", "http://rates.example/finance/converter");
  THTTPSend::SetDefaultConnectTo({});
  ASSERT_TRUE(completed) << Bytes(http.ErrorText());
  EXPECT_EQ(Bytes(http.Document()), "mapped");
}

// Collects every status report, in order, and the monitored bytes of one client, split by
// direction.
struct Recorder {
  std::vector<THookSocketReason> reasons;
  std::vector<std::string> values;
  std::string written, read;

  void Attach(THTTPSend &http) {
    http.Sock.OnStatus = [this, &http](TSocketHooks *sender, THookSocketReason reason,
                                       const QByteArray &value) {
      // Hooks get the client's own Sock as their sender.
      EXPECT_EQ(sender, &http.Sock);
      reasons.push_back(reason);
      values.push_back(value.toStdString());
    };
    http.Sock.OnMonitor = [this](TSocketHooks *, bool writing, const void *buffer, int len) {
      (writing ? written : read).append(static_cast<const char *>(buffer), len);
    };
  }
};

TEST(THTTPSend, HooksReportTheRequest) {
  Service service;
  const std::string response = "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nbody";
  service.Push(Reply().Send(response));
  THTTPSend http;
  Recorder recorder;
  recorder.Attach(http);
  ASSERT_TRUE(http.HTTPMethod("GET", QByteArray::fromStdString(service.Origin()) + "/p?q=1"));

  const std::string peer = "127.0.0.1:" + std::to_string(service.Port());
  // One successful run reports resolving begin and end, socket creation, connection and close, in
  // that order. The values are the peer address for resolving and connecting, IPv4 for creation
  // and empty for close.
  EXPECT_EQ(recorder.reasons,
            (std::vector<THookSocketReason>{HR_ResolvingBegin, HR_ResolvingEnd, HR_SocketCreate,
                                            HR_Connect, HR_SocketClose}));
  EXPECT_EQ(recorder.values, (std::vector<std::string>{peer, peer, "IPv4", peer, ""}));
  // The monitored bytes must match exactly what the service received and what it sent.
  EXPECT_EQ(recorder.written, service.Requests().at(0).raw);
  EXPECT_EQ(recorder.read, response);
}

TEST(THTTPSend, HooksReportAFailureLast) {
  tavolen::fake::RefusingPort port;
  THTTPSend http;
  Recorder recorder;
  recorder.Attach(http);
  EXPECT_FALSE(http.HTTPMethod("GET", "http://127.0.0.1:" + QByteArray::number(port.Port()) + "/"));
  ASSERT_FALSE(recorder.reasons.empty());
  EXPECT_EQ(recorder.reasons.front(), HR_ResolvingBegin);
  EXPECT_EQ(recorder.reasons.back(), HR_Error);
  // The last report's value must begin with 7 and a comma; rfind with position 0 tests a prefix.
  EXPECT_EQ(recorder.values.back().rfind("7,", 0), 0u) << recorder.values.back();
  // Nothing was written, since no connection was made.
  EXPECT_TRUE(recorder.written.empty());
}

// Counts the process's open descriptors by listing /proc/self/fd.
int OpenDescriptors() {
  int count = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// An error raised by a hook ends the request and comes out of HTTPMethod,
// wherever in the request the hook ran, and the socket is closed all the same.
TEST(THTTPSend, HookErrorIsRaisedFromTheRequest) {
  struct Case {
    const char *name;
    bool monitor;
    // Only one of reason and writing is used, depending on monitor; HR_Error fills reason where it
    // is not used.
    THookSocketReason reason;  // status hook: the report that throws
    bool writing;              // monitor hook: the direction that throws
  } cases[] = {
      {"status, resolving", false, HR_ResolvingBegin, false},
      {"status, socket created", false, HR_SocketCreate, false},
      {"status, connected", false, HR_Connect, false},
      {"status, socket closed after the response", false, HR_SocketClose, false},
      {"monitor, sending", true, HR_Error, true},
      {"monitor, receiving", true, HR_Error, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The count is taken before the service starts, so after Stop it matches only if the client
    // has closed its socket.
    const int descriptors = OpenDescriptors();
    Service service;
    // A handler answers every connection, however many the case leads to.
    service.SetHandler([](const auto &) { return Reply::Ok("body"); });
    THTTPSend http;
    http.Sock.OnStatus = [&](TSocketHooks *, THookSocketReason reason, const QByteArray &) {
      // Throws only at the chosen report; every other report passes.
      if (!c.monitor && reason == c.reason) throw std::runtime_error("hook failed");
    };
    if (c.monitor) {
      http.Sock.OnMonitor = [&](TSocketHooks *, bool writing, const void *, int) {
        if (writing == c.writing) throw std::runtime_error("hook failed");
      };
    }
    try {
      http.HTTPMethod("GET", QByteArray::fromStdString(service.Origin()) + "/");
      // Reached only if HTTPMethod returns normally.
      ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error &e) {
      EXPECT_STREQ(e.what(), "hook failed");
    }
    // Stopping the service closes its own descriptors before the count is taken.
    service.Stop();
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
}

}  // namespace
