#pragma once

#include <QByteArray>
#include <QGraphicsDropShadowEffect>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

#include "amount/amount.h"
#include "platform/config/xmlconfig.h"
#include "platform/styles/styleresource.h"
#include "platform/styles/stylescene.h"
#include "platform/timer.h"
#include "ui_mainunit.h"

class TCurrencyComboBox;
class THTMLDocument;
class THTTPThread;
class TThread;
class TDOMElement;

// The converter window. Its controls come from the Designer form; every
// behaviour enters through the handlers bound in BindHandlers().
class TTavolenForm : public QWidget, public Ui::TTavolenForm {
  Q_OBJECT

 public:
  // Where a currency list stands in its one loading per run.
  enum class TListState { Designed, Loading, Filling, Loaded, Emptied };

  explicit TTavolenForm(QWidget *parent = nullptr);
  ~TTavolenForm() override;

  // Components that a Designer form cannot hold.
  QGraphicsDropShadowEffect *ShadowEffect1 = nullptr;
  TStyleResource AirStyle;
  TStyleResource BlendStyle;
  TStyleResource DefaultStyle;
  TStyleResource ExtremeStyle;
  TStyleResource ModernStyle;
  TStyleResource VistaStyle;
  TStyleScene ControlsSceneStyle;
  TTimer LoaderTimer;
  TXMLConfig AppConfig;

  // Handlers bound to the controls' events.
  void ConvertButtonClick(QObject *Sender);
  void CurrencyValueEditKeyDown(QObject *Sender, quint16 &Key, QChar &KeyChar,
                                Qt::KeyboardModifiers Shift);
  void FormCreate(QObject *Sender);
  void FormDestroy(QObject *Sender);
  void Label5Click(QObject *Sender);
  void Label6Click(QObject *Sender);
  void LoaderTimerTimer(QObject *Sender);
  void StylePopupBoxChange(QObject *Sender);
  void FormEndSession(QObject *Sender);

  void LoadConfig();
  void SaveConfig();
  void FlushConfig();
  void HTTPThreadTerminate(TThread *Sender);
  void PrepareLoading();
  void LoadCurrencies();
  void ApplyStyle(int Index);
  void Convert();
  void ParseResult(const QByteArray &Body);
  void ShowBusy();
  void HideBusy();
  // One list from its page element; public for the fill benchmark.
  void Fill(TCurrencyComboBox *list, const TDOMElement &element, const QString &key,
            TListState &state);

  // The rate service's host (a name, optionally with ":port").
  const QString &RateHost() const { return FRateHost; }
  void SetRateHost(const QString &host) { FRateHost = host; }

  TListState FromListState() const { return FFromState; }
  TListState ToListState() const { return FToState; }
  const THTTPThread *HTTPThread() const { return FHTTPThread; }
  const THTMLDocument *Document() const { return FDocument.get(); }

 private:
  void ApplyStoredLayout();
  void BindHandlers();
  std::array<TStyleResource *, 6> StyleResources();

  std::unique_ptr<THTMLDocument> FDocument;
  TFormatSettings FFormatSettings{};
  THTTPThread *FHTTPThread = nullptr;
  // Whether the termination event of FHTTPThread has run.
  bool FHTTPThreadDone = false;
  TListState FFromState = TListState::Designed;
  TListState FToState = TListState::Designed;
  QString FRateHost;
};

QString AppDir();
QString StylePath(const QString &Name);
QString GetAppName();

// The two web links of the window, each in one place.
namespace tavolen {
inline constexpr char kMakerName[] = "Tavolen Software";
inline constexpr char kMakerUrl[] = "http://tavolen.example/?ref=tavolen";
inline constexpr char kToolkitName[] = "Qt";
inline constexpr char kToolkitUrl[] = "http://www.qt.io/?ref=tavolen.example";
inline constexpr int kCreditYear = 2026;
}  // namespace tavolen
