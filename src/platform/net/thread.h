#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

// Raised when the system refuses to create a thread.
class EThread : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A thread object whose thread is created suspended and run once.
//
// The main thread is the one that created the first TThread (the thread of
// the Qt application); TThread objects are created, started and destroyed on
// it only. Synchronised calls are served from the main thread's Qt event loop
// and, while a TThread is being destroyed, by the destructor itself.
class TThread {
 public:
  using TNotifyEvent = std::function<void(TThread *sender)>;

  static constexpr std::size_t DefaultStackSize = 4 * 1024 * 1024;

  // Creates the thread suspended. Throws EThread "Thread creation error: %s"
  // when the system refuses it.
  explicit TThread(std::size_t stackSize = DefaultStackSize);
  // Ends the thread (see EndThread) and releases the held error.
  virtual ~TThread();

  TThread(const TThread &) = delete;
  TThread &operator=(const TThread &) = delete;

  // Lets the suspended thread run; a second call does nothing.
  void Start();
  void Terminate() noexcept { FTerminated.store(true); }
  bool Terminated() const noexcept { return FTerminated.load(); }

  // Whether the main thread is inside a synchronised call of some thread
  // right now (that thread waits for it, so it cannot be freed from here).
  static bool InSynchronizedCall() noexcept;

  // The error the body raised, held until the object is destroyed. Read it on
  // the main thread only inside the termination event or once the thread has
  // ended.
  std::exception_ptr FatalException() const noexcept { return FFatalException; }

  // Run on the main thread after the body, with this object as sender, while
  // the thread waits. Assign before Start(). An error it raises goes to the
  // application's error report. Not run once destruction has begun.
  TNotifyEvent OnTerminate;

 protected:
  // The thread body; skipped when the terminated flag is already set when the
  // thread begins.
  virtual void Execute() = 0;

  // Runs method on the main thread and waits until it has run; an error it
  // raises there is raised again here. Called on the main thread, it simply
  // runs method.
  void Synchronize(const std::function<void()> &method);

  // Destructors of derived classes call these, in this order, before they
  // free anything the thread may use: from BeginDestruction on, the
  // termination event delivers nothing; EndThread sets the terminated flag,
  // starts a thread that never started, and waits for the thread to end while
  // serving this thread's synchronised calls (and nothing else). Both may be
  // called again; main thread only.
  void BeginDestruction() noexcept { FDestroying = true; }
  bool Destroying() const noexcept { return FDestroying; }
  void EndThread() noexcept;

 private:
  friend class TThreadQueue;

  static void *ThreadProc(void *arg) noexcept;
  void Run() noexcept;
  void DeliverTerminate() noexcept;

  pthread_t FHandle{};
  bool FJoined = false;
  bool FDestroying = false;  // main thread only
  std::atomic<bool> FTerminated{false};
  std::exception_ptr FFatalException;

  // Guarded by the queue's mutex.
  bool FStarted = false;
  bool FFinished = false;
  std::condition_variable FWake;  // the thread waits on it: start, call served
};
