#pragma once

#include <QByteArray>
#include <functional>
#include <memory>

#include "platform/net/httpsend.h"
#include "platform/net/thread.h"

// Runs one HTTP request on a thread of its own and hands the outcome to the
// main thread through the termination event.
//
// The owner, on the main thread: creates the worker, assigns OnTerminate,
// FMethod and FURL (and any relay), calls Start(), reads FRequestOK and FHTTP
// inside the termination event only, and deletes the worker later, never from
// inside one of its events. Deleting a worker whose request is under way
// waits for the request to end and delivers nothing more to the owner.
class THTTPThread : public TThread {
 public:
  using TStatusEvent =
      std::function<void(THTTPThread *Sender, THookSocketReason Reason, const QByteArray &Value)>;
  using TMonitorEvent =
      std::function<void(THTTPThread *Sender, bool Writing, const void *Buffer, int Len)>;

  static constexpr std::size_t StackSize = 4 * 1024 * 1024;

  THTTPThread();
  ~THTTPThread() override;

  std::unique_ptr<THTTPSend> FHTTP;
  QByteArray FMethod;
  QByteArray FURL;
  bool FRequestOK = false;
  // Relays of the client socket's reports, run on the main thread while the
  // request waits. Assign before Start().
  TStatusEvent FOnStatus;
  TMonitorEvent FOnMonitor;
  // The report being relayed. FMonitorBuffer is valid only while FOnMonitor
  // runs.
  THookSocketReason FStatusReason = HR_ResolvingBegin;
  QByteArray FStatusValue;
  bool FMonitorWriting = false;
  const void *FMonitorBuffer = nullptr;
  int FMonitorLen = 0;

 protected:
  void Execute() override;

 private:
  void SocketStatus(TSocketHooks *Sender, THookSocketReason Reason, const QByteArray &Value);
  void SocketMonitor(TSocketHooks *Sender, bool Writing, const void *Buffer, int Len);
  void DoStatus();
  void DoMonitor();
};
