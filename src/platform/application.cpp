#include "platform/application.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/guard.h"
#include "platform/net/httpsend.h"
#include "platform/net/thread.h"

namespace {

// Off unless asked for (QT_LOGGING_RULES="tavolen.report.info=true"): tells
// whoever watches the program that a report is on screen and waits.
Q_LOGGING_CATEGORY(lcReport, "tavolen.report", QtWarningMsg)

// Written by the signal handler, read by the notifier: the only
// async-signal-safe way into the event loop.
int gSignalPipe[2] = {-1, -1};
// Written by the signal handler as well, and left unread while the program
// ends: a request under way watches it and ends at once, so the list
// download on the main thread and the worker that the exit waits for hold
// nothing up.
int gEndingPipe[2] = {-1, -1};
// Set by the first signal: the later ones find the program ending already,
// and must neither end it otherwise nor fill the pipes.
std::atomic_flag gSignalled = ATOMIC_FLAG_INIT;

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT};

void OnTerminationSignal(int signalNumber) {
  if (gSignalled.test_and_set()) return;
  const int savedErrno = errno;
  const char byte = static_cast<char>(signalNumber);
  [[maybe_unused]] ssize_t written = ::write(gEndingPipe[1], &byte, 1);
  written = ::write(gSignalPipe[1], &byte, 1);
  errno = savedErrno;
}

void DrainEndingPipe() {
  char bytes[64];
  while (gEndingPipe[0] >= 0 && ::read(gEndingPipe[0], bytes, sizeof bytes) > 0) {
  }
}

void WriteError(const QString &message) {
  std::fprintf(stderr, "tavolen: %s\n", qPrintable(message));
  std::fflush(stderr);
}

bool OpenWithDesktop(const QString &url) { return QDesktopServices::openUrl(QUrl(url)); }

}  // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv),
      FErrorDialog([this](const QString &title, const QString &message) {
        return ShowErrorBox(title, message);
      }),
      FExitFunction([](int code) { std::exit(code); }),
      FUrlOpener(OpenWithDesktop) {
  tavolen::SetErrorReporter([this](std::exception_ptr error) { HandleException(error); });
  connect(this, &QGuiApplication::commitDataRequest, this,
          [this](QSessionManager &) { EndSession(); });
}

TApplication::~TApplication() {
  tavolen::SetErrorReporter(nullptr);
  if (FSignalNotifier) {
    // The handler stays to the end: a signal from here on changes nothing,
    // neither the status of the end under way nor the pipes closed below.
    gSignalled.test_and_set();
    delete FSignalNotifier;
    THTTPSend::SetInterruptFd(-1);
    for (int *pipe : {gSignalPipe, gEndingPipe}) {
      ::close(pipe[0]);
      ::close(pipe[1]);
      pipe[0] = pipe[1] = -1;
    }
  }
}

TApplication *TApplication::Instance() { return qobject_cast<TApplication *>(instance()); }

void TApplication::HandleException(std::exception_ptr error) {
  const QString message = QString::fromStdString(tavolen::ErrorMessage(error));
  // With the main form going, what failed was its save: the status must say
  // so, however the report is answered or closed.
  if (FLeaving) FEndFailed = true;
  // After a signal nobody may be left to answer a report (a logout), and a
  // report would keep the program from ending.
  if (FEndingOnSignal) {
    WriteError(message);
    FEndFailed = true;
    return;
  }
  TErrorChoice choice = TErrorChoice::Ok;
  try {
    choice = FErrorDialog(FTitle, message);
  } catch (...) {
    WriteError(message);
  }
  // A signal closed the report unanswered: the ending is the signal's.
  if (FEndingOnSignal) return;
  if (choice != TErrorChoice::Cancel) return;
  // Inside a worker's synchronised call that worker waits for us, so freeing
  // the form (and with it the worker) here would wait for ever: end as soon
  // as the call has returned instead.
  if (TThread::InSynchronizedCall()) {
    QMetaObject::invokeMethod(this, [this] { EndAtOnce(); }, Qt::QueuedConnection);
    return;
  }
  EndAtOnce();
}

void TApplication::EndAtOnce() {
  // Ending at once still frees the main form, so that its destruction
  // handler saves the settings.
  delete FMainForm.data();
  FExitFunction(EXIT_FAILURE);
}

TApplication::TErrorDialog TApplication::SetErrorDialog(TErrorDialog dialog) {
  std::swap(FErrorDialog, dialog);
  return dialog;
}

void TApplication::SetExitFunction(std::function<void(int)> exitFunction) {
  FExitFunction = std::move(exitFunction);
}

void TApplication::RegisterForm(QWidget *form) {
  if (FMainForm) return;
  FMainForm = form;
  FEndingOnSignal = false;
  FEndFailed = false;
  FLeaving = false;
  DrainEndingPipe();
  gSignalled.clear();
}

void TApplication::UnregisterForm(QWidget *form) {
  if (FMainForm != form) return;
  FMainForm = nullptr;
  FLeaving = true;
}

int TApplication::Run() {
  // A signal during the form's creation (in its start-up report) has saved
  // already: the window must not come up after it.
  if (FEndingOnSignal) return EXIT_SUCCESS;
  if (FMainForm) FMainForm->show();
  return exec();
}

TApplication::TErrorChoice TApplication::ShowErrorBox(const QString &title, const QString &message) {
  QMessageBox box(QMessageBox::Critical, title,
                  message + QStringLiteral("\n\nChoose OK to go on, or Cancel to end the program."),
                  QMessageBox::Ok | QMessageBox::Cancel);
  box.setDefaultButton(QMessageBox::Ok);
  // Runs in the box's own message loop, once it is up.
  QTimer::singleShot(0, &box, [&message] { qCInfo(lcReport).noquote() << "shown:" << message; });
  FOpenReports.append({&box, message});
  const int answer = box.exec();
  FOpenReports.removeLast();
  return answer == QMessageBox::Cancel ? TErrorChoice::Cancel : TErrorChoice::Ok;
}

void TApplication::EndSession() {
  if (OnEndSession) tavolen::Guarded([this] { OnEndSession(this); });
}

void TApplication::InstallTerminationSignals() {
  if (FSignalNotifier) return;
  if (::pipe2(gEndingPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("tavolen: pipe");
    return;
  }
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) {
    std::perror("tavolen: socketpair");
    ::close(gEndingPipe[0]);
    ::close(gEndingPipe[1]);
    gEndingPipe[0] = gEndingPipe[1] = -1;
    return;
  }
  THTTPSend::SetInterruptFd(gEndingPipe[0]);
  FSignalNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
  connect(FSignalNotifier, &QSocketNotifier::activated, this, [this] { SignalArrived(); });
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kTerminationSignals) sigaddset(&action.sa_mask, signalNumber);
  action.sa_flags = SA_RESTART;
  for (int signalNumber : kTerminationSignals) sigaction(signalNumber, &action, nullptr);
}

void TApplication::SignalArrived() {
  char byte = 0;
  if (::read(gSignalPipe[0], &byte, 1) != 1) return;
  if (FEndingOnSignal) return;
  FEndingOnSignal = true;
  // An open report would hold the program in its own loop. Its text is kept,
  // as nobody may have read it.
  for (const TOpenReport &report : std::as_const(FOpenReports)) {
    WriteError(report.message);
    if (report.box) report.box->done(QMessageBox::Ok);
  }
  EndSession();
  // The session is going away: end in order, as closing the window would.
  // Before the main loop runs (a start-up report) that ends nothing: Run
  // sees the flag then.
  if (FMainForm) FMainForm->close();
  quit();
}

bool TApplication::OpenURL(const QString &url) {
  if (url.isEmpty()) return false;
  return FUrlOpener(url);
}

TApplication::TUrlOpener TApplication::SetUrlOpener(TUrlOpener opener) {
  std::swap(FUrlOpener, opener);
  return opener;
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
  // Handlers are guarded where they are bound; this only keeps a stray
  // exception from ending the program silently.
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "tavolen: unhandled error: %s\n", e.what());
  } catch (...) {
    std::fputs("tavolen: unhandled error\n", stderr);
  }
  return false;
}
