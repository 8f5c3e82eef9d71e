/*
 * Checks the worker thread class through Probe, whose Execute runs a body the test sets, and
 * through a fixture that installs an error reporter recording each message and whether it arrived
 * on the main thread. Each test sets body and OnTerminate, calls Start, then waits with
 * QTest::qWaitFor, which turns the Qt event loop. Synchronize calls and the termination event are
 * served on the main thread only while that loop turns. The reporter is installed in SetUp before
 * any probe exists, and the previous one is restored in TearDown.
 */
#include "platform/net/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "platform/guard.h"

namespace {

using namespace std::chrono_literals;

bool OnMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// A thread whose body the test supplies; it may call Synchronize.
class Probe : public TThread {
 public:
  using TThread::TThread;
  // These calls are made here, before Probe's own members are destroyed, so body and ran exist for
  // as long as they need them; the base destructor runs only after body and ran are gone.
  ~Probe() override {
    BeginDestruction();
    EndThread();
  }
  std::function<void(Probe &)> body;
  std::atomic<bool> ran{false};
  using TThread::Synchronize;

 protected:
  void Execute() override {
    // Set before the body, so a test can tell that Execute was entered even when the body is empty
    // or throws.
    ran = true;
    if (body) body(*this);
  }
};

// Records what reaches the application's error report.
class ReporterFixture : public testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures this, so it is valid only while the fixture lives, and TearDown puts the
    // old reporter back before that ends; reportedOnMain_ keeps only the last report's thread.
    previous_ = tavolen::SetErrorReporter([this](std::exception_ptr e) {
      reportedOnMain_ = OnMainThread();
      reported_.push_back(tavolen::ErrorMessage(e));
    });
  }
  void TearDown() override { tavolen::SetErrorReporter(std::move(previous_)); }

  std::vector<std::string> reported_;
  bool reportedOnMain_ = false;

 private:
  tavolen::ErrorReporter previous_;
};

using TThreadTest = ReporterFixture;

TEST_F(TThreadTest, SynchronizedCallRunsOnMainThreadWhileTheThreadWaits) {
  Probe probe;
  bool callOnMain = false, bodyOnMain = true, sawWrite = false;
  int value = 0;
  probe.body = [&](Probe &self) {
    bodyOnMain = OnMainThread();
    // The call must run on the main thread while the worker blocks until it returns: the body
    // reads value right after it and expects 42.
    self.Synchronize([&] {
      callOnMain = OnMainThread();
      value = 42;
    });
    sawWrite = value == 42;
  };
  // Stays null until OnTerminate runs, so the wait below ends only after the termination event,
  // whose sender must be the probe itself.
  TThread *sender = nullptr;
  bool terminateOnMain = false;
  probe.OnTerminate = [&](TThread *s) {
    sender = s;
    terminateOnMain = OnMainThread();
  };
  probe.Start();
  // Waits up to 10000 ms while processing events; without the turning loop the synchronized call
  // would never be served, and the body would stay blocked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sender != nullptr; }, 10000));
  EXPECT_FALSE(bodyOnMain);
  EXPECT_TRUE(callOnMain);
  EXPECT_TRUE(sawWrite);
  EXPECT_EQ(sender, &probe);
  EXPECT_TRUE(terminateOnMain);
  EXPECT_FALSE(probe.FatalException());
  EXPECT_TRUE(reported_.empty());
}

TEST_F(TThreadTest, ErrorOfSynchronizedCallIsRaisedAgainOnTheThread) {
  Probe probe;
  std::string caught;
  probe.body = [&](Probe &self) {
    try {
      // Thrown on the main thread, the error must come out of Synchronize on the worker, where
      // this catch keeps it from becoming the fatal error or a report.
      self.Synchronize([] { throw std::runtime_error("raised on main"); });
    } catch (const std::runtime_error &e) {
      caught = e.what();
    }
  };
  bool terminated = false;
  probe.OnTerminate = [&](TThread *) { terminated = true; };
  probe.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminated; }, 10000));
  EXPECT_EQ(caught, "raised on main");
  EXPECT_TRUE(reported_.empty());
}

TEST_F(TThreadTest, BodyErrorIsHeldAndTheTerminationEventStillRuns) {
  Probe probe;
  // An error escaping the body is kept as FatalException rather than reported, and OnTerminate
  // still runs.
  probe.body = [](Probe &) { throw std::runtime_error("body failed"); };
  bool terminated = false;
  probe.OnTerminate = [&](TThread *) { terminated = true; };
  probe.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminated; }, 10000));
  ASSERT_TRUE(probe.FatalException());
  EXPECT_EQ(tavolen::ErrorMessage(probe.FatalException()), "body failed");
  EXPECT_TRUE(reported_.empty());
}

TEST_F(TThreadTest, TerminationHandlerErrorGoesToTheErrorReport) {
  auto probe = std::make_unique<Probe>();
  bool called = false;
  probe->OnTerminate = [&](TThread *) {
    called = true;
    throw std::runtime_error("handler failed");
  };
  probe->Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 10000));
  ASSERT_EQ(reported_, std::vector<std::string>{"handler failed"});
  EXPECT_TRUE(reportedOnMain_);
  probe.reset();  // returns: the thread ended despite the error
}

TEST_F(TThreadTest, TerminatedBeforeStartSkipsTheBody) {
  Probe probe;
  bool terminated = false;
  probe.OnTerminate = [&](TThread *) { terminated = true; };
  // Terminate before Start: the termination event still fires, but Execute is never entered, so
  // ran stays false.
  probe.Terminate();
  probe.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminated; }, 10000));
  EXPECT_FALSE(probe.ran);
}

TEST_F(TThreadTest, DestroyedBeforeStartRunsNothing) {
  bool terminated = false;
  std::atomic<bool> bodyRan{false};
  auto probe = std::make_unique<Probe>();
  probe->body = [&](Probe &) { bodyRan = true; };
  probe->OnTerminate = [&](TThread *) { terminated = true; };
  probe.reset();
  QTest::qWait(20);
  EXPECT_FALSE(bodyRan);
  EXPECT_FALSE(terminated);
}

// glibc may hand out a larger cached stack, so only the least size is certain;
// the size asked for lies well above the system's default.
TEST_F(TThreadTest, RunsOnAStackOfAtLeastTheRequestedSize) {
  const std::size_t size = 24 * 1024 * 1024;
  Probe probe(size);
  std::size_t got = 0;
  probe.body = [&](Probe &) {
    pthread_attr_t attr;
    // A failing ASSERT here returns only from the body lambda; got then stays 0, and the EXPECT_GE
    // below fails.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &got);
    pthread_attr_destroy(&attr);
  };
  bool terminated = false;
  probe.OnTerminate = [&](TThread *) { terminated = true; };
  probe.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminated; }, 10000));
  EXPECT_GE(got, size);
}

TEST_F(TThreadTest, RefusedCreationRaisesEThread) {
  struct Case {
    const char *name;
    std::size_t stack;
    std::vector<int> errors;  // what the system may answer
  } cases[] = {
      {"stack below the minimum", 1, {EINVAL}},
      {"stack beyond any memory", std::size_t(1) << 46, {EAGAIN, ENOMEM}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Probe probe(c.stack);
      ADD_FAILURE() << "thread created";
    } catch (const EThread &e) {
      std::vector<std::string> expected;
      for (int error : c.errors) {
        // One candidate text per allowed error: the fixed prefix followed by the generic
        // category's message for that number.
        expected.push_back("Thread creation error: " +
                           std::error_code(error, std::generic_category()).message());
      }
      EXPECT_NE(std::find(expected.begin(), expected.end(), e.what()), expected.end()) << e.what();
    }
  }
}

// A derived constructor that fails leaves only the base part, whose
// destructor must end the thread without calling the body.
TEST_F(TThreadTest, FailedDerivedConstructionEndsTheThreadWithoutTheBody) {
  // Static, because a local class cannot capture, but it may use static locals of the enclosing
  // function.
  static std::atomic<bool> ran{false};
  class Failing : public TThread {
   public:
    Failing() { throw std::runtime_error("client failed"); }

   protected:
    void Execute() override { ran = true; }
  };
  // The base part is fully built before Failing's constructor body throws, so the base destructor
  // runs, and ran must stay false.
  EXPECT_THROW(Failing(), std::runtime_error);
  EXPECT_FALSE(ran);
}

// Destruction waits for its thread while serving that thread's calls only:
// not another thread's, and no other event of the loop.
TEST_F(TThreadTest, DestructionServesOnlyItsOwnThreadsCalls) {
  std::atomic<bool> aQueued{false}, bQueued{false};
  bool aServed = false, bServed = false, aTerminated = false, postedRan = false;
  auto a = std::make_unique<Probe>();
  Probe b;
  a->body = [&](Probe &self) {
    aQueued = true;
    self.Synchronize([&] { aServed = true; });
  };
  b.body = [&](Probe &self) {
    bQueued = true;
    self.Synchronize([&] { bServed = true; });
  };
  a->OnTerminate = [&](TThread *) { aTerminated = true; };
  b.Start();
  a->Start();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // A sleep loop rather than qWaitFor, so that no event is processed and both synchronized calls
  // stay pending.
  while (!(aQueued && bQueued) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  std::this_thread::sleep_for(20ms);  // let both reach their calls
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { postedRan = true; }, Qt::QueuedConnection);

  // reset returns only after a's call has run, yet a's OnTerminate, b's call and the queued event
  // stay pending until the final wait turns the normal loop.
  a.reset();
  EXPECT_TRUE(aServed);
  EXPECT_FALSE(aTerminated);  // destruction had begun
  EXPECT_FALSE(bServed);
  EXPECT_FALSE(postedRan);

  EXPECT_TRUE(QTest::qWaitFor([&] { return bServed && postedRan; }, 10000));
}

}  // namespace
