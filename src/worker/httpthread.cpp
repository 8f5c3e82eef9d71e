#include "worker/httpthread.h"

THTTPThread::THTTPThread() : TThread(StackSize) {
  FHTTP = std::make_unique<THTTPSend>();
  FHTTP->Sock.OnMonitor = [this](TSocketHooks *sender, bool writing, const void *buffer, int len) {
    SocketMonitor(sender, writing, buffer, len);
  };
  FHTTP->Sock.OnStatus = [this](TSocketHooks *sender, THookSocketReason reason,
                                const QByteArray &value) { SocketStatus(sender, reason, value); };
}

THTTPThread::~THTTPThread() {
  // From here on no delivery reaches the owner; the event fields themselves
  // stay untouched because the thread may still read them.
  BeginDestruction();
  EndThread();
  if (FHTTP) {
    FHTTP->Sock.OnMonitor = nullptr;
    FHTTP->Sock.OnStatus = nullptr;
    FHTTP.reset();
  }
}

void THTTPThread::Execute() {
  // Tracing every byte is only worth its cost when someone watches.
  FHTTP->Sock.MonitorWanted = static_cast<bool>(FOnMonitor);
  FRequestOK = FHTTP->HTTPMethod(FMethod, FURL);
  Terminate();
}

void THTTPThread::SocketStatus(TSocketHooks *, THookSocketReason Reason, const QByteArray &Value) {
  if (!FOnStatus) return;
  FStatusReason = Reason;
  FStatusValue = Value;
  Synchronize([this] { DoStatus(); });
}

void THTTPThread::SocketMonitor(TSocketHooks *, bool Writing, const void *Buffer, int Len) {
  if (!FOnMonitor) return;
  FMonitorWriting = Writing;
  FMonitorBuffer = Buffer;
  FMonitorLen = Len;
  Synchronize([this] { DoMonitor(); });
}

void THTTPThread::DoStatus() {
  if (Destroying() || !FOnStatus) return;
  FOnStatus(this, FStatusReason, FStatusValue);
}

void THTTPThread::DoMonitor() {
  if (Destroying() || !FOnMonitor) return;
  FOnMonitor(this, FMonitorWriting, FMonitorBuffer, FMonitorLen);
}
