#include "platform/net/thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/guard.h"

// The queue of synchronised calls. It is our own rather than a blocking
// queued Qt connection so that a destructor can wait for its thread while
// serving exactly that thread's calls, and nothing else of the event loop.
class TThreadQueue {
 public:
  struct Call {
    TThread *thread;
    const std::function<void()> *method;
    std::exception_ptr error;
    bool done = false;
  };

  // Never destroyed: threads may still post while statics are torn down.
  static TThreadQueue &Instance() {
    static TThreadQueue *queue = new TThreadQueue;
    return *queue;
  }

  bool OnMainThread() const { return std::this_thread::get_id() == FMainThread; }

  // Main thread. The notifier belongs to the application object and dies
  // with it, so it is made again for a later application object.
  void EnsureNotifier() {
    if (FNotifier || !QCoreApplication::instance() || FEventFd < 0) return;
    auto *notifier =
        new QSocketNotifier(FEventFd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { Drain(); });
    FNotifier = notifier;
  }

  // Worker's thread: queue the call, wake the main thread, wait until served.
  void Post(Call &call) {
    std::unique_lock lock(Mutex);
    Calls.push_back(&call);
    MainWake.notify_all();
    if (FEventFd >= 0) {
      const std::uint64_t one = 1;
      // The only failure is a saturated counter, which still wakes the loop.
      [[maybe_unused]] ssize_t written = write(FEventFd, &one, sizeof one);
    }
    call.thread->FWake.wait(lock, [&] { return call.done; });
  }

  // Main thread. The caller must not hold Mutex.
  void Serve(Call *call) noexcept {
    ++ServingDepth;
    try {
      (*call->method)();
    } catch (...) {
      call->error = std::current_exception();
    }
    --ServingDepth;
    std::lock_guard lock(Mutex);
    call->done = true;
    // Notify under the lock: once it is released the call may be gone.
    call->thread->FWake.notify_one();
  }

  // Main thread, from the event loop. Serves only the calls queued so far, so
  // a thread that posts again at once cannot starve the loop; a later post
  // wakes the loop again.
  void Drain() noexcept {
    std::uint64_t count;
    [[maybe_unused]] ssize_t got = read(FEventFd, &count, sizeof count);
    std::size_t pending;
    {
      std::lock_guard lock(Mutex);
      pending = Calls.size();
    }
    for (; pending > 0; --pending) {
      Call *call;
      {
        std::lock_guard lock(Mutex);
        if (Calls.empty()) return;
        call = Calls.front();
        Calls.pop_front();
      }
      Serve(call);
    }
  }

  // Main thread, in destruction: wait for the thread to finish, serving its
  // own calls meanwhile.
  void ServeUntilFinished(TThread *thread) {
    std::unique_lock lock(Mutex);
    if (!thread->FStarted) {
      thread->FStarted = true;
      thread->FWake.notify_one();
    }
    for (;;) {
      auto it = std::find_if(Calls.begin(), Calls.end(),
                             [thread](const Call *c) { return c->thread == thread; });
      if (it != Calls.end()) {
        Call *call = *it;
        Calls.erase(it);
        lock.unlock();
        Serve(call);
        lock.lock();
        continue;
      }
      if (thread->FFinished) return;
      MainWake.wait(lock);
    }
  }

  int ServingDepth = 0;  // main thread only
  std::mutex Mutex;
  std::condition_variable MainWake;  // a call was queued or a thread finished
  std::deque<Call *> Calls;

 private:
  TThreadQueue()
      : FMainThread(std::this_thread::get_id()), FEventFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

  const std::thread::id FMainThread;
  const int FEventFd;
  QPointer<QSocketNotifier> FNotifier;
};

TThread::TThread(std::size_t stackSize) {
  TThreadQueue &queue = TThreadQueue::Instance();
  queue.EnsureNotifier();

  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) {
    rc = pthread_attr_setstacksize(&attr, stackSize);
    if (rc == 0) rc = pthread_create(&FHandle, &attr, &TThread::ThreadProc, this);
    pthread_attr_destroy(&attr);
  }
  if (rc != 0) {
    throw EThread("Thread creation error: " +
                  std::error_code(rc, std::generic_category()).message());
  }
}

TThread::~TThread() {
  BeginDestruction();
  EndThread();
}

bool TThread::InSynchronizedCall() noexcept { return TThreadQueue::Instance().ServingDepth > 0; }

void TThread::Start() {
  TThreadQueue &queue = TThreadQueue::Instance();
  std::lock_guard lock(queue.Mutex);
  if (FStarted) return;
  FStarted = true;
  FWake.notify_one();
}

void TThread::Synchronize(const std::function<void()> &method) {
  TThreadQueue &queue = TThreadQueue::Instance();
  if (queue.OnMainThread()) {
    method();
    return;
  }
  TThreadQueue::Call call{this, &method, nullptr};
  queue.Post(call);
  if (call.error) std::rethrow_exception(call.error);
}

void TThread::EndThread() noexcept {
  if (FJoined) return;
  Terminate();
  TThreadQueue::Instance().ServeUntilFinished(this);
  pthread_join(FHandle, nullptr);
  FJoined = true;
}

void *TThread::ThreadProc(void *arg) noexcept {
  static_cast<TThread *>(arg)->Run();
  return nullptr;
}

void TThread::Run() noexcept {
  TThreadQueue &queue = TThreadQueue::Instance();
  {
    std::unique_lock lock(queue.Mutex);
    FWake.wait(lock, [this] { return FStarted; });
  }
  // A thread started by its destructor finds the flag set and never calls
  // Execute, which may no longer exist by then.
  if (!Terminated()) {
    try {
      Execute();
    } catch (...) {
      FFatalException = std::current_exception();
    }
  }
  try {
    Synchronize([this] { DeliverTerminate(); });
  } catch (...) {
    // DeliverTerminate raises nothing; only queueing itself could fail.
  }
  std::lock_guard lock(queue.Mutex);
  FFinished = true;
  queue.MainWake.notify_all();
}

void TThread::DeliverTerminate() noexcept {
  if (FDestroying || !OnTerminate) return;
  try {
    OnTerminate(this);
  } catch (...) {
    tavolen::ReportError(std::current_exception());
  }
}
