#include "worker/httpthread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakeservice.h"
#include "responsecases.h"
#include "platform/guard.h"

namespace {

using namespace std::chrono_literals;
using tavolen::fake::Reply;
using tavolen::fake::Request;
using tavolen::fake::Service;
using Clock = std::chrono::steady_clock;

// As main() does: libcurl ended at the end of the run, and no SIGPIPE.
const tavolen::HttpGlobal curlGlobal;
const bool sigpipeIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// Bounds every wait against a hang, never the speed of the work: a loaded
// machine under ThreadSanitizer takes many seconds for 16 MiB.
constexpr int kWaitMs = 60000;

bool OnMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Waits without serving the event loop, so that no synchronised call runs.
template <class Pred>
bool SpinUntil(Pred pred) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Serves the event loop (and so the synchronised calls) until pred holds.
// The bound counts from the last change of progress(): a long answer takes
// as long as the machine needs while it still moves.
template <class Pred, class Progress = std::size_t (*)()>
bool ServeUntil(Pred pred, Progress progress = [] { return std::size_t{0}; }) {
  auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  std::size_t seen = progress();
  for (;;) {
    QCoreApplication::processEvents();
    if (pred()) return true;
    if (const std::size_t now = progress(); now != seen) {
      seen = now;
      deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    }
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(200us);
  }
}

int LiveThreads() {
  int count = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++count;
  }
  return count;
}

class THTTPThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = tavolen::SetErrorReporter(
        [this](std::exception_ptr e) { reported_.push_back(tavolen::ErrorMessage(e)); });
  }
  void TearDown() override { tavolen::SetErrorReporter(std::move(previous_)); }

  QByteArray Url() const {
    return QByteArray::fromStdString(service_.Origin()) + "/finance/converter?a=1&from=USD&to=EUR";
  }

  // A worker as the main window sets it up, recording its completions.
  std::unique_ptr<THTTPThread> NewWorker(QByteArray url = {}) {
    auto worker = std::make_unique<THTTPThread>();
    worker->OnTerminate = [this](TThread *sender) {
      ++completions_;
      completedOnMain_ = OnMainThread();
      sender_ = sender;
      auto *w = static_cast<THTTPThread *>(sender);
      requestOK_ = w->FRequestOK;
      code_ = w->FHTTP->ResultCode();
      body_ = w->FHTTP->Document().toStdString();
      error_ = w->FatalException();
      terminatedFlag_ = w->Terminated();
    };
    worker->FMethod = "GET";
    worker->FURL = url.isEmpty() ? Url() : url;
    return worker;
  }

  Service service_;
  std::vector<std::string> reported_;
  int completions_ = 0;
  bool completedOnMain_ = false;
  TThread *sender_ = nullptr;
  bool requestOK_ = false;
  int code_ = -1;
  std::string body_;
  std::exception_ptr error_;
  bool terminatedFlag_ = false;

 private:
  tavolen::ErrorReporter previous_;
};

TEST_F(THTTPThreadTest, NormalRequestCompletesOnTheMainThread) {
  service_.Push(Reply::Ok("<div>1 USD = 0.9 EUR</div>"));
  auto worker = NewWorker();
  worker->Start();
  ASSERT_TRUE(ServeUntil([&] { return completions_ == 1; }));
  EXPECT_TRUE(completedOnMain_);
  EXPECT_EQ(sender_, worker.get());
  EXPECT_TRUE(requestOK_);
  EXPECT_EQ(code_, 200);
  EXPECT_EQ(body_, "<div>1 USD = 0.9 EUR</div>");
  EXPECT_TRUE(terminatedFlag_);
  EXPECT_EQ(service_.Requests().at(0).target, "/finance/converter?a=1&from=USD&to=EUR");
  worker.reset();  // the normal free, at the next conversion: waits for nothing
  EXPECT_EQ(completions_, 1);
  EXPECT_TRUE(reported_.empty());
}

TEST_F(THTTPThreadTest, StatusIsNotJudgedByTheWorker) {
  service_.Push(Reply::Status(404, "Not Found", "gone"));
  auto worker = NewWorker();
  worker->Start();
  ASSERT_TRUE(ServeUntil([&] { return completions_ == 1; }));
  EXPECT_TRUE(requestOK_);
  EXPECT_EQ(code_, 404);
  EXPECT_EQ(body_, "gone");
}

// A conversion's request: the same table as the client's on the calling
// thread, through the worker.
TEST_F(THTTPThreadTest, ResponseBehaviours) {
  for (const tavolen::test::ResponseCase &c : tavolen::test::ResponseCases()) {
    SCOPED_TRACE(c.name);
    Service service;
    service.Push(c.reply);
    completions_ = 0;
    auto worker = NewWorker(QByteArray::fromStdString(service.Origin()) +
                            "/finance/converter?a=1&from=USD&to=EUR");
    worker->FHTTP->Timeout = c.timeoutMs;
    worker->Start();
    ASSERT_TRUE(ServeUntil([&] { return completions_ == 1; }, [&] { return service.BytesSent(); }));
    EXPECT_EQ(requestOK_, c.completed) << worker->FHTTP->ErrorText().constData();
    EXPECT_EQ(code_, c.code);
    EXPECT_EQ(tavolen::test::Shown(body_), tavolen::test::Shown(c.body));
    EXPECT_FALSE(error_);
    EXPECT_EQ(service.RequestCount(), 1u);
  }
  EXPECT_TRUE(reported_.empty());
}

TEST_F(THTTPThreadTest, NoConnectionStillCompletes) {
  tavolen::fake::RefusingPort port;
  auto worker = NewWorker("http://127.0.0.1:" + QByteArray::number(port.Port()) + "/");
  worker->Start();
  ASSERT_TRUE(ServeUntil([&] { return completions_ == 1; }));
  EXPECT_FALSE(requestOK_);
  EXPECT_EQ(code_, 0);
  EXPECT_TRUE(reported_.empty());
}

TEST_F(THTTPThreadTest, FreedBeforeStartMakesNoRequest) {
  service_.SetHandler([](const Request &) { return Reply::Ok("x"); });
  auto worker = NewWorker();
  worker.reset();
  QTest::qWait(50);
  EXPECT_EQ(service_.ConnectionCount(), 0u);
  EXPECT_EQ(completions_, 0);
}

// The window closed during a conversion: the free waits for the request and
// delivers nothing. (Under AddressSanitizer a client freed before the thread
// ended shows as a use after free.)
TEST_F(THTTPThreadTest, FreedDuringTheRequestWaitsForItAndDeliversNothing) {
  // The answer waits for the test to let it go, a while into the free.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> answered{false};
  service_.SetHandler([released, &answered](const Request &) {
    released.wait();
    answered = true;
    return Reply::Ok("ok");
  });
  std::thread releaser([&] {
    if (service_.WaitForRequests(1, kWaitMs)) std::this_thread::sleep_for(100ms);
    release.set_value();
  });
  const auto joined = qScopeGuard([&] { releaser.join(); });
  auto worker = NewWorker();
  worker->Start();
  ASSERT_TRUE(service_.WaitForRequests(1, kWaitMs));
  worker.reset();
  EXPECT_TRUE(answered) << "the free returned before the answer went out";
  QTest::qWait(50);
  EXPECT_EQ(completions_, 0);
}

TEST_F(THTTPThreadTest, FreedAfterTheRequestBeforeItsEventDeliversNothing) {
  service_.Push(Reply::Ok("x"));
  auto worker = NewWorker();
  worker->Start();
  // Without serving the loop: the termination event stays queued.
  ASSERT_TRUE(SpinUntil([&] { return worker->Terminated(); }));
  worker.reset();
  QTest::qWait(50);
  EXPECT_EQ(completions_, 0);
}

// A relay waiting for the main thread when the free begins is served by the
// free and reaches nobody; the request still runs to its end.
TEST_F(THTTPThreadTest, FreedWhileARelayWaitsDeliversNothing) {
  service_.Push(Reply::Ok("x"));
  auto worker = NewWorker();
  int relayed = 0;
  worker->FOnStatus = [&](THTTPThread *, THookSocketReason, const QByteArray &) { ++relayed; };
  worker->FOnMonitor = [&](THTTPThread *, bool, const void *, int) { ++relayed; };
  // Seen on the worker's thread as the first report goes to its relay.
  std::atomic<bool> reporting{false};
  auto relay = worker->FHTTP->Sock.OnStatus;
  worker->FHTTP->Sock.OnStatus = [&reporting, relay](TSocketHooks *sender, THookSocketReason reason,
                                                     const QByteArray &value) {
    reporting = true;
    relay(sender, reason, value);
  };
  worker->Start();
  ASSERT_TRUE(SpinUntil([&] { return reporting.load(); }));
  worker.reset();
  QTest::qWait(50);
  EXPECT_EQ(relayed, 0);
  EXPECT_EQ(completions_, 0);
  EXPECT_EQ(service_.RequestCount(), 1u);
}

TEST_F(THTTPThreadTest, ErrorInTheRequestIsHeldAndCompletionStillRuns) {
  service_.Push(Reply::Ok("x"));
  auto worker = NewWorker();
  worker->FOnStatus = [](THTTPThread *, THookSocketReason reason, const QByteArray &) {
    if (reason == HR_Connect) throw std::runtime_error("relay failed");
  };
  worker->Start();
  ASSERT_TRUE(ServeUntil([&] { return completions_ == 1; }));
  EXPECT_FALSE(requestOK_);
  ASSERT_TRUE(error_);
  EXPECT_EQ(tavolen::ErrorMessage(error_), "relay failed");
  EXPECT_FALSE(terminatedFlag_);   // the body stopped before marking itself
  EXPECT_TRUE(reported_.empty());  // held, not reported
}

TEST_F(THTTPThreadTest, ErrorInTheCompletionHandlerIsReported) {
  service_.Push(Reply::Ok("x"));
  auto worker = NewWorker();
  worker->OnTerminate = [this](TThread *) {
    ++completions_;
    throw std::runtime_error("handler failed");
  };
  worker->Start();
  ASSERT_TRUE(ServeUntil([&] { return completions_ == 1; }));
  EXPECT_EQ(reported_, std::vector<std::string>{"handler failed"});
  worker.reset();  // the thread ended all the same
}

TEST_F(THTTPThreadTest, RelaysReachTheMainThreadWithTheWorkerAsSender) {
  service_.Push(Reply::Ok("body"));
  auto worker = NewWorker();
  std::vector<THookSocketReason> reasons;
  std::string written, read;
  bool allOnMain = true, allFromWorker = true;
  worker->FOnStatus = [&](THTTPThread *sender, THookSocketReason reason, const QByteArray &value) {
    allOnMain &= OnMainThread();
    allFromWorker &= sender == worker.get();
    reasons.push_back(reason);
    EXPECT_EQ(sender->FStatusValue, value);
  };
  worker->FOnMonitor = [&](THTTPThread *sender, bool writing, const void *buffer, int len) {
    allOnMain &= OnMainThread();
    allFromWorker &= sender == worker.get();
    (writing ? written : read).append(static_cast<const char *>(buffer), len);
  };
  worker->Start();
  ASSERT_TRUE(ServeUntil([&] { return completions_ == 1; }));
  EXPECT_TRUE(allOnMain);
  EXPECT_TRUE(allFromWorker);
  EXPECT_EQ(reasons, (std::vector<THookSocketReason>{HR_ResolvingBegin, HR_ResolvingEnd,
                                                     HR_SocketCreate, HR_Connect, HR_SocketClose}));
  EXPECT_EQ(written, service_.Requests().at(0).raw);
  EXPECT_EQ(read, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\n\r\nbody");
  EXPECT_TRUE(requestOK_);
}

// Aborts the process if the soak hangs, with a message instead of a silent
// time-out.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fputs("soak: no progress within its time limit (deadlock?)\n", stderr);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

// 1,000 workers against a slow service, each freed at a random moment. No
// free may hang, no event may reach the owner after its worker's free, and
// every worker's thread must be gone afterwards.
TEST(THTTPThreadSoak, WorkersFreedAtRandomMoments) {
  enum Fate { BeforeStart, DuringRequest, AfterRequest, AfterCompletion, AtRandom, kFates };
  struct Track {
    Fate fate;
    bool freed = false;
    int completions = 0;
    int lateEvents = 0;  // events after the free
    std::unique_ptr<THTTPThread> worker;
  };
  constexpr int kWorkers = 1000;
  constexpr int kBatch = 8;

  // Sanitizer runtimes start helper threads with the first thread of the
  // process; one request beforehand keeps them out of the count.
  {
    Service warmUp;
    warmUp.Push(Reply::Ok("x"));
    THTTPThread worker;
    bool done = false;
    worker.OnTerminate = [&](TThread *) { done = true; };
    worker.FMethod = "GET";
    worker.FURL = QByteArray::fromStdString(warmUp.Origin()) + "/";
    worker.Start();
    ASSERT_TRUE(ServeUntil([&] { return done; }));
  }
  const int threadsBefore = LiveThreads();
  std::vector<std::atomic<bool>> seen(kWorkers);
  std::vector<Track> tracks(kWorkers);
  {
    Watchdog watchdog(120s);
    Service service;
    service.SetHandler([&](const Request &request) {
      const std::size_t at = request.target.find("a=");
      const int index = at == std::string::npos ? -1 : std::atoi(request.target.c_str() + at + 2);
      if (index >= 0 && index < kWorkers) seen[index] = true;
      thread_local std::mt19937 random(std::random_device{}());
      return Reply()
          .Stall(std::uniform_int_distribution(0, 6)(random))
          .Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    const std::string origin = service.Origin();

    std::mt19937 random(12345);
    for (int first = 0; first < kWorkers; first += kBatch) {
      const int last = std::min(first + kBatch, kWorkers);
      for (int i = first; i < last; ++i) {
        Track &t = tracks[i];
        t.fate = static_cast<Fate>(std::uniform_int_distribution(0, kFates - 1)(random));
        t.worker = std::make_unique<THTTPThread>();
        THTTPThread *w = t.worker.get();
        w->OnTerminate = [&t](TThread *) {
          if (t.freed) ++t.lateEvents;
          ++t.completions;
        };
        // A relay needs the loop served, which AfterRequest deliberately
        // does not do.
        if (t.fate != AfterRequest && random() % 3 == 0) {
          w->FOnStatus = [&t](THTTPThread *, THookSocketReason, const QByteArray &) {
            if (t.freed) ++t.lateEvents;
          };
        }
        w->FMethod = "GET";
        w->FURL = QByteArray::fromStdString(origin) +
                  "/finance/converter?a=" + QByteArray::number(i) + "&from=USD&to=EUR";
        if (t.fate != BeforeStart) w->Start();
      }
      std::vector<int> order(last - first);
      std::iota(order.begin(), order.end(), first);
      std::shuffle(order.begin(), order.end(), random);
      for (int i : order) {
        Track &t = tracks[i];
        switch (t.fate) {
          case BeforeStart:
          case kFates:
            break;
          case DuringRequest:
            ASSERT_TRUE(ServeUntil([&] { return seen[i].load(); })) << i;
            break;
          case AfterRequest:
            ASSERT_TRUE(SpinUntil([&] { return t.worker->Terminated(); })) << i;
            break;
          case AfterCompletion:
            ASSERT_TRUE(ServeUntil([&] { return t.completions == 1; })) << i;
            break;
          case AtRandom:
            if (random() % 2) {
              QTest::qWait(std::uniform_int_distribution(0, 8)(random));
            } else {
              std::this_thread::sleep_for(
                  std::chrono::milliseconds(std::uniform_int_distribution(0, 8)(random)));
            }
            break;
        }
        t.freed = true;  // before the free: nothing may arrive during it either
        t.worker.reset();
        if (random() % 4 == 0) QCoreApplication::processEvents();
      }
    }
    QTest::qWait(20);  // anything still queued would show now
    service.Stop();
  }

  int late = 0, completed = 0, unstarted = 0, missed = 0;
  for (const Track &t : tracks) {
    late += t.lateEvents;
    completed += t.completions;
    if (t.fate == BeforeStart) unstarted += t.completions;
    if (t.fate == AfterCompletion) missed += t.completions != 1;
  }
  EXPECT_EQ(missed, 0);
  EXPECT_EQ(late, 0);
  EXPECT_EQ(unstarted, 0);
  EXPECT_GT(completed, 0);
  EXPECT_EQ(LiveThreads(), threadsBefore);
}

}  // namespace
