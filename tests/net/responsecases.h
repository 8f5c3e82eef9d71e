/*
 * Builds the shared table of scripted replies and expected outcomes, so that both request paths
 * are held to the same results. Each ResponseCase pairs a fake Reply with whether the request
 * completes, the status code, the body bytes and an optional wait limit. Shown shortens bodies for
 * failure messages.
 */
#pragma once

// What the program relies on of a response, as a table of scripted answers:
// whether the request completed, the status and the body from its first
// byte. The list request runs it through the client on the calling thread,
// a conversion through the request worker.

#include <string>
#include <vector>

#include "fakeservice.h"
#include "platform/net/httpsend.h"

namespace tavolen::test {

// One scripted reply and what the client must report for it.
struct ResponseCase {
  const char *name;
  fake::Reply reply;
  bool completed;
  // The expected ResultCode: 0 where no status line was accepted.
  int code;
  // The expected Document: the bytes received before a failure are kept, as in the truncated and
  // stalled cases, but a body over the size bound leaves it empty.
  std::string body;
  int timeoutMs = 1000;  // the client's wait limit
};

// Returns the whole table by value.
inline std::vector<ResponseCase> ResponseCases() {
  using fake::Reply;
  // ok ends only the status line, so each case adds its own headers and the blank line.
  const std::string ok = "HTTP/1.0 200 OK\r\n";
  // chunkedOk ends the whole header block, so the chunks follow directly.
  const std::string chunkedOk = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // bound is the client's MaxBodySize, so the size cases sit exactly at it and one byte over it.
  const std::size_t bound = THTTPSend::MaxBodySize;
  // half is the 100000 bytes sent before a 10000 ms stall in a reply that promises 200000. With
  // the default 1000 ms limit, the request fails holding exactly half.
  const std::string half(100000, 'a');
  // A body ends at its Content-Length (2 of hello gives he), at the last chunk, with or without a
  // trailer, or at the close. A body cut short keeps its bytes but fails. Headers cut short fail
  // with an empty body, with code 200 once a status line was read and 0 before. A code must be
  // three digits after one blank, 100 blocks are skipped, and redirects are reported, not
  // followed.
  return {
      {"Content-Length", Reply().Send(ok + "Content-Length: 5\r\n\r\nhello"), true, 200, "hello"},
      {"Content-Length shorter than what follows",
       Reply().Send(ok + "Content-Length: 2\r\n\r\nhello"), true, 200, "he"},
      {"chunked", Reply().Send(chunkedOk + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"), true, 200,
       "hello world"},
      {"chunked with a trailer", Reply().Send(chunkedOk + "2\r\nhi\r\n0\r\nX-Trailer: 1\r\n\r\n"),
       true, 200, "hi"},
      {"read to close", Reply().Send(ok + "Content-Type: text/html\r\n\r\nall of it"), true, 200,
       "all of it"},
      {"empty body read to close", Reply().Send(ok + "\r\n"), true, 200, ""},
      {"lines ended by LF alone", Reply().Send("HTTP/1.0 200 OK\nContent-Length: 2\n\nhi"), true,
       200, "hi"},
      {"one byte at a time", Reply().Trickle(ok + "Content-Length: 3\r\n\r\nabc", 1), true, 200,
       "abc"},
      {"content coding left alone",
       Reply().Send(ok + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd"), true, 200,
       "abcd"},
      {"truncated Content-Length body", Reply().Send(ok + "Content-Length: 10\r\n\r\nabc").Close(),
       false, 200, "abc"},
      {"truncated chunked body", Reply().Send(chunkedOk + "5\r\nhello\r\n").Close(), false, 200,
       "hello"},

      // The header block cut short: a failure whether the connection is
      // reset or closed normally.
      {"reset in the headers", Reply().Send(ok + "Content-Le").Reset(), false, 200, ""},
      {"closed in a header name", Reply().Send(ok + "Content-Le").Close(), false, 200, ""},
      {"closed right after the status line", Reply().Send(ok).Close(), false, 200, ""},
      {"closed in the status line", Reply().Send("HTTP/1.0 200 O").Close(), false, 0, ""},
      {"closed before the empty line",
       Reply().Send(ok + "Content-Type: text/html\r\nContent-Length: 2\r\n").Close(), false, 200,
       ""},
      {"closed after a 100 Continue block", Reply().Send("HTTP/1.1 100 Continue\r\n\r\n").Close(),
       false, 0, ""},
      {"closed in the headers after a 100 Continue block",
       Reply().Send("HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n").Close(), false,
       200, ""},
      {"closed before any answer", Reply().Close(), false, 0, ""},

      // The status line, read by its own rule.
      // libcurl takes it for HTTP/0.9, which it refuses.
      {"first line not HTTP/", Reply().Send("XTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi"),
       false, 0, ""},
      {"bare text instead of a response", Reply().Send("hello\r\n"), false, 0, ""},
      {"status line in lower case", Reply().Send("http/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi"),
       true, 200, "hi"},
      {"404 in lower case", Reply().Send("http/1.0 404 Not Found\r\nContent-Length: 2\r\n\r\nhi"),
       true, 404, "hi"},
      {"status line in mixed case", Reply().Send("HtTp/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi"),
       true, 200, "hi"},
      {"404 in mixed case", Reply().Send("Http/1.0 404 nf\r\nContent-Length: 2\r\n\r\nhi"), true,
       404, "hi"},
      {"a version that is not digits, 404",
       Reply().Send("HTTP/x 404 nf\r\nContent-Length: 2\r\n\r\nhi"), true, 404, "hi"},
      {"a version that is not digits, 200",
       Reply().Send("HTTP/x 200 OK\r\nContent-Length: 2\r\n\r\nhi"), true, 200, "hi"},
      {"no reason phrase", Reply().Send("HTTP/1.0 404\r\nContent-Length: 2\r\n\r\nhi"), true, 404,
       "hi"},
      {"a code of two digits", Reply().Send("HTTP/1.0 20 OK\r\nContent-Length: 2\r\n\r\nhi"),
       false, 0, ""},
      {"a code of four digits", Reply().Send("HTTP/1.0 2000 OK\r\nContent-Length: 2\r\n\r\nhi"),
       false, 0, ""},
      {"a code with a letter", Reply().Send("HTTP/1.0 2x0 OK\r\nContent-Length: 2\r\n\r\nhi"),
       false, 0, ""},
      {"two blanks before the code",
       Reply().Send("HTTP/1.0  200 OK\r\nContent-Length: 2\r\n\r\nhi"), false, 0, ""},
      {"no blank after the version", Reply().Send("HTTP/1.0\r\nContent-Length: 2\r\n\r\nhi"),
       false, 0, ""},
      {"100 then 200",
       Reply().Send("HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok"), true,
       200, "ok"},
      {"100 then 404",
       Reply().Send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 404 x\r\nContent-Length: 2\r\n\r\nno"),
       true, 404, "no"},
      {"301 not followed",
       Reply().Send("HTTP/1.0 301 Moved Permanently\r\nLocation: /elsewhere\r\n"
                    "Content-Length: 5\r\n\r\nmoved"),
       true, 301, "moved"},
      {"302 not followed",
       Reply().Send("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:1/\r\n"
                    "Content-Length: 5\r\n\r\nfound"),
       true, 302, "found"},
      {"404 with a body", Reply::Status(404, "Not Found", "<p>none</p>"), true, 404, "<p>none</p>"},

      // The wait limit is on each wait, not an average speed. A stall ends
      // early when the client gives up, so a slow client meets it whole.
      {"no answer within the wait limit", Reply().Stall(-1), false, 0, ""},
      {"headers stall past the wait limit", Reply().Send("HTTP/1.0 200 OK\r\nCont").Stall(-1),
       false, 200, ""},
      {"body stalls past the wait limit",
       Reply().Send(ok + "Content-Length: 10\r\n\r\na").Stall(-1), false, 200, "a"},
      {"a stall over the limit after much data",
       Reply()
           .Send(ok + "Content-Length: 200000\r\n\r\n" + half)
           .Stall(10000)
           .Send(std::string(100000, 'b')),
       false, 200, half},
      {"each pause under the limit, below one byte a second on average",
       Reply().Send(ok + "Content-Length: 3\r\n\r\n").Trickle("abc", 1200), true, 200, "abc",
       4000},

      // A body larger than the client holds.
      {"a body of exactly the bound",
       Reply().Send(ok + "Content-Length: " + std::to_string(bound) + "\r\n\r\n" +
                    std::string(bound, 'x')),
       true, 200, std::string(bound, 'x')},
      {"one byte over the bound",
       Reply().Send(ok + "Content-Length: " + std::to_string(bound + 1) + "\r\n\r\n" +
                    std::string(bound + 1, 'x')),
       false, 200, ""},
      {"an endless chunked body", Reply().Send(chunkedOk).Flood("4000\r\n" + std::string(0x4000, 'x') + "\r\n"),
       false, 200, ""},
      {"an endless body without a length", Reply().Send(ok + "\r\n").Flood(std::string(65536, 'y')),
       false, 200, ""},
  };
}

// The body as a failure message shows it: in full when short.
inline std::string Shown(const std::string &body) {
  // A body of up to 200 bytes is shown whole, in quotes.
  if (body.size() <= 200) return '"' + body + '"';
  // A longer body shows its size and its first 40 bytes, so the 100000-byte body appears as its
  // size followed by forty a characters.
  return std::to_string(body.size()) + " bytes beginning \"" + body.substr(0, 40) + "\"";
}

}  // namespace tavolen::test
