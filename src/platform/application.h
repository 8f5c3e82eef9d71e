#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class QMessageBox;
class QSocketNotifier;

// The program's application object: its title, the standard error report,
// the end-of-session event and opening web addresses.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  enum class TErrorChoice { Ok, Cancel };
  // Shows the report and returns the user's choice; replaceable for tests.
  using TErrorDialog = std::function<TErrorChoice(const QString &title, const QString &message)>;
  using TUrlOpener = std::function<bool(const QString &url)>;

  TApplication(int &argc, char **argv);
  ~TApplication() override;

  static TApplication *Instance();

  void SetTitle(const QString &title) { FTitle = title; }
  const QString &Title() const { return FTitle; }

  // The standard error report: the dialog, then on Cancel the program ends
  // at once with the main form freed on the way out. After SIGTERM, SIGHUP or
  // SIGINT the error is written to standard error instead.
  void HandleException(std::exception_ptr error);
  TErrorDialog SetErrorDialog(TErrorDialog dialog);
  // What ending "at once" finally does once the form is freed (std::exit by default).
  void SetExitFunction(std::function<void(int)> exitFunction);

  // The form being created or, once created, the main form. TForm registers
  // itself here so that Cancel can free it even while it is being created.
  // A new main form begins a run that no signal has ended yet.
  void RegisterForm(QWidget *form);
  void UnregisterForm(QWidget *form);
  QWidget *MainForm() const { return FMainForm; }

  // Shows the main form and runs the message loop until it is closed. Once a
  // signal has arrived (while the form was being created) it returns at once.
  int Run();

  // The end-of-session event: run when the session manager asks the program to
  // save its data and when SIGTERM, SIGHUP or SIGINT arrives.
  std::function<void(QObject *sender)> OnEndSession;
  // Catches SIGTERM, SIGHUP and SIGINT: the first runs the end-of-session
  // event, closes an open error report and the main form, and ends the message
  // loop, so the program ends in order whatever it was doing. Later ones, to
  // the end of the process, change nothing.
  void InstallTerminationSignals();
  // Whether a signal has arrived, and whether an error was raised after it
  // (by its save) or while the main form was being freed (by its save),
  // whether reported, answered or closed by the signal.
  bool EndingOnSignal() const { return FEndingOnSignal; }
  bool EndFailed() const { return FEndFailed; }

  // Opens a web address in the default browser; an empty one makes no call.
  bool OpenURL(const QString &url);
  TUrlOpener SetUrlOpener(TUrlOpener opener);

  bool notify(QObject *receiver, QEvent *event) override;

 private:
  void EndAtOnce();
  void EndSession();
  void SignalArrived();
  TErrorChoice ShowErrorBox(const QString &title, const QString &message);

  QString FTitle;
  TErrorDialog FErrorDialog;
  std::function<void(int)> FExitFunction;
  TUrlOpener FUrlOpener;
  QPointer<QWidget> FMainForm;
  QSocketNotifier *FSignalNotifier = nullptr;
  // The reports on screen, innermost last: a signal closes them.
  struct TOpenReport {
    QPointer<QMessageBox> box;
    QString message;
  };
  QList<TOpenReport> FOpenReports;
  bool FEndingOnSignal = false;
  bool FEndFailed = false;
  // The main form is being freed: an error now is one of the way out.
  bool FLeaving = false;
};
