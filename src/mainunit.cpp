#include "mainunit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>

#include <climits>
#include <cstddef>
#include <vector>

#include "art.h"
#include "platform/application.h"
#include "platform/config/appdirs.h"
#include "platform/guard.h"
#include "platform/html/htmldocument.h"
#include "platform/lists/currencycombobox.h"
#include "platform/net/httpsend.h"
#include "platform/shadoweffect.h"
#include "platform/styles/stylepath.h"
#include "platform/styles/stylepopupbox.h"
#include "protocol/ratepage.h"
#include "ratehost.h"
#include "worker/httpthread.h"

namespace {

constexpr int kNoStoredPlace = INT_MAX;
const QString kLoadingEntry = QStringLiteral("Loading...");
const QString kAmountChars = QStringLiteral("0123456789.,-+");

// "Powered by Qt" becomes "P o w e r e d   b y   Q t".
QString Spaced(const QString &words) {
  QStringList spaced;
  for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    QStringList letters;
    for (QChar c : word) letters << QString(c);
    spaced << letters.join(QLatin1Char(' '));
  }
  return spaced.join(QStringLiteral("   "));
}

QFont PixelFont(const QString &family, int pixels, bool bold = false) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QFont SceneFont() { return PixelFont(QStringLiteral("Tahoma"), 11); }

// The application's font for a while. QGuiApplication's setter, unlike
// QApplication's, keeps the desktop's fonts for particular classes; the
// widgets are told of the change back, as QApplication would tell them.
class TApplicationFontScope {
 public:
  explicit TApplicationFontScope(const QFont &font) : FPrevious(QGuiApplication::font()) {
    QGuiApplication::setFont(font);
  }
  ~TApplicationFontScope() {
    QGuiApplication::setFont(FPrevious);
    QEvent changed(QEvent::ApplicationFontChange);
    for (QWidget *widget : QApplication::allWidgets()) QCoreApplication::sendEvent(widget, &changed);
  }
  TApplicationFontScope(const TApplicationFontScope &) = delete;
  TApplicationFontScope &operator=(const TApplicationFontScope &) = delete;

 private:
  QFont FPrevious;
};

}  // namespace

QString GetAppName() { return QStringLiteral("tavolen"); }
QString AppDir() { return tavolen::AppDir(); }
QString StylePath(const QString &Name) { return tavolen::StylePath(Name); }

TTavolenForm::TTavolenForm(QWidget *parent)
    : QWidget(parent), ControlsSceneStyle(nullptr), FRateHost(tavolen::BuildRateHost()) {
  if (TApplication *app = TApplication::Instance()) app->RegisterForm(this);
  // The controls are created in the scene's font, so that each lays out its
  // text once, in the font it keeps; the form's own font follows them.
  setFont(SceneFont());
  {
    // A text box lays out its empty text once in the application's font
    // before it takes its own; in the scene's font that loads no font of its
    // own.
    const TApplicationFontScope sceneFont(SceneFont());
    setupUi(this);
  }
  ApplyStoredLayout();
  BindHandlers();
  // Polished now in the plain style, the controls are polished in the style
  // sheet once, when FormCreate loads it, and not again when shown.
  ensurePolished();
  tavolen::Guarded([this] { FormCreate(this); });
}

TTavolenForm::~TTavolenForm() {
  if (TApplication *app = TApplication::Instance()) {
    app->UnregisterForm(this);
    app->OnEndSession = nullptr;
  }
  tavolen::Guarded([this] { FormDestroy(this); });
  // An error may have ended FormDestroy before it freed these; the window
  // goes all the same, and a worker must not outlive the handler it calls.
  delete FHTTPThread;
  FHTTPThread = nullptr;
  FDocument.reset();
}

// What the form stores beyond what Designer can express.
void TTavolenForm::ApplyStoredLayout() {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(326, 331);
  move(486, 227);
  // The pictures were decoded when the program was built: under X11 every
  // icon size is asked for as the window is created.
  QIcon icon;
  for (int size : tavolen::kIconSizes) icon.addPixmap(QPixmap::fromImage(tavolen::IconImage(size)));
  setWindowIcon(icon);
  Image1->setPixmap(QPixmap::fromImage(tavolen::LogoImage()));

  // Root1 first holds the scene's font on its own, so that the form's font
  // no longer reaches the controls.
  Root1->setFont(SceneFont());
  setFont(PixelFont(QStringLiteral("Menlo"), 13));
  CurrencyValueEdit->setFont(PixelFont(QStringLiteral("Tahoma"), 24));
  CurrencyResultEdit->setFont(PixelFont(QStringLiteral("Tahoma"), 24));
  Text1->setFont(PixelFont(Text1->font().family(), 20, true));
  // Every other object of the scene carries the scene's default as its own:
  // a font only inherited from Root1 falls back to the desktop's when a
  // look's sheet is replaced on the shown window.
  for (QWidget *object : Root1->findChildren<QWidget *>())
    if (!object->testAttribute(Qt::WA_SetFont)) object->setFont(Root1->font());
  QPalette panelText = Text1->palette();
  panelText.setColor(QPalette::WindowText, Qt::white);
  Text1->setPalette(panelText);

  Label5->setText(QStringLiteral("\u00A9 %1 %2").arg(tavolen::kCreditYear).arg(QLatin1String(tavolen::kMakerName)));
  Label6->setText(Spaced(QStringLiteral("Powered by ") + QLatin1String(tavolen::kToolkitName)));

  StylePopupBox->SetItems(tavolen::StyleItems());
  StylePopupBox->SetItemIndex(5);

  ShadowEffect1 = new TDropShadowEffect(Rectangle2);
  ShadowEffect1->setOffset(3 * 0.70710678, 3 * 0.70710678);  // distance 3 at 45 degrees
  ShadowEffect1->setBlurRadius(6);
  ShadowEffect1->setColor(QColor(0, 0, 0, qRound(0.9 * 255)));
  Rectangle2->setGraphicsEffect(ShadowEffect1);

  ControlsSceneStyle.SetTarget(ControlsScene);
  ControlsSceneStyle.SetStyle(&VistaStyle);
  LoaderTimer.SetInterval(500);
  AppConfig.SetRootName(QStringLiteral("config"));
}

// Every handler runs guarded, so an error reaches the standard error report
// instead of unwinding through Qt.
void TTavolenForm::BindHandlers() {
  using tavolen::Guarded;
  connect(ConvertButton, &QPushButton::clicked, this,
          [this] { Guarded([this] { ConvertButtonClick(ConvertButton); }); });
  connect(CurrencyValueEdit, &TTextBox::keyDown, this,
          [this](quint16 key, QChar keyChar, Qt::KeyboardModifiers shift) {
            Guarded([&] { CurrencyValueEditKeyDown(CurrencyValueEdit, key, keyChar, shift); });
          });
  connect(Label5, &TLinkLabel::clicked, this, [this] { Guarded([this] { Label5Click(Label5); }); });
  connect(Label6, &TLinkLabel::clicked, this, [this] { Guarded([this] { Label6Click(Label6); }); });
  connect(StylePopupBox, &TStylePopupBox::changed, this,
          [this] { Guarded([this] { StylePopupBoxChange(StylePopupBox); }); });
  LoaderTimer.OnTimer = [this](QObject *sender) { LoaderTimerTimer(sender); };
}

void TTavolenForm::FormCreate(QObject *) {
  tavolen::SetOnGetApplicationName(GetAppName);
  QCoreApplication::setApplicationName(GetAppName());
  if (TApplication *app = TApplication::Instance())
    app->OnEndSession = [this](QObject *sender) { FormEndSession(sender); };
  FFormatSettings = tavolen::DefaultFormatSettings();
  FFormatSettings.ThousandSeparator = QLatin1Char(',');
  FFormatSettings.DecimalSeparator = QLatin1Char('.');
  CurrencyValueEdit->SetFilterChar(kAmountChars);
  CurrencyFromComboBox->SetAnimated(false);
  CurrencyToComboBox->SetAnimated(false);
  AirStyle.SetFileName(StylePath(QStringLiteral("air")));
  BlendStyle.SetFileName(StylePath(QStringLiteral("blend")));
  DefaultStyle.SetFileName(StylePath(QStringLiteral("default")));
  ExtremeStyle.SetFileName(StylePath(QStringLiteral("extreme")));
  ModernStyle.SetFileName(StylePath(QStringLiteral("modern")));
  VistaStyle.SetFileName(StylePath(QStringLiteral("vista")));
  QFont panelFont = Text1->font();
  panelFont.setFamily(QStringLiteral("Tahoma"));
  Text1->setFont(panelFont);
  LoadConfig();
  PrepareLoading();
  LoaderTimer.SetEnabled(true);
}

void TTavolenForm::FormDestroy(QObject *) {
  SaveConfig();
  FlushConfig();
  if (FHTTPThread) {
    delete FHTTPThread;
    FHTTPThread = nullptr;
  }
  FDocument.reset();
}

void TTavolenForm::FormEndSession(QObject *) {
  SaveConfig();
  FlushConfig();
}

void TTavolenForm::Label5Click(QObject *) {
  if (TApplication *app = TApplication::Instance()) app->OpenURL(QLatin1String(tavolen::kMakerUrl));
}

void TTavolenForm::Label6Click(QObject *) {
  if (TApplication *app = TApplication::Instance())
    app->OpenURL(QLatin1String(tavolen::kToolkitUrl));
}

void TTavolenForm::ShowBusy() {
  AniIndicator1->setVisible(true);
  AniIndicator1->SetAnimating(true);
}

void TTavolenForm::HideBusy() {
  AniIndicator1->SetAnimating(false);
  AniIndicator1->setVisible(false);
}

// ---- Settings

void TTavolenForm::LoadConfig() {
  const QString folder = tavolen::GetAppConfigDir();
  if (!QDir(folder).exists()) tavolen::ForceDirectories(folder);
  AppConfig.SetFilename(tavolen::GetAppConfigFile());
  const int left = AppConfig.GetValue(u"window/left", kNoStoredPlace);
  if (left == kNoStoredPlace) {
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) move(screen->availableGeometry().center() - rect().center());
  } else {
    move(left, AppConfig.GetValue(u"window/top", 0));
  }
  StylePopupBox->SetItemIndex(AppConfig.GetValue(u"window/style", 5));
  CurrencyValueEdit->SetText(AppConfig.GetValue(u"currency/value", QStringLiteral("1")));
  CurrencyResultEdit->SetText(AppConfig.GetValue(u"currency/result", QString()));
}

void TTavolenForm::SaveConfig() {
  AppConfig.SetValue(u"window/left", pos().x());
  AppConfig.SetValue(u"window/top", pos().y());
  AppConfig.SetValue(u"window/style", StylePopupBox->ItemIndex());
  AppConfig.SetValue(u"currency/value", CurrencyValueEdit->text());
  if (FFromState == TListState::Loaded)
    AppConfig.SetValue(u"currency/from", CurrencyFromComboBox->ItemIndex());
  if (FToState == TListState::Loaded)
    AppConfig.SetValue(u"currency/to", CurrencyToComboBox->ItemIndex());
  AppConfig.SetValue(u"currency/result", CurrencyResultEdit->text());
}

void TTavolenForm::FlushConfig() { AppConfig.Flush(); }

// ---- Styles

std::array<TStyleResource *, 6> TTavolenForm::StyleResources() {
  return {&AirStyle, &BlendStyle, &DefaultStyle, &ExtremeStyle, &ModernStyle, &VistaStyle};
}

void TTavolenForm::StylePopupBoxChange(QObject *) { ApplyStyle(StylePopupBox->ItemIndex()); }

void TTavolenForm::ApplyStyle(int Index) {
  if (TStyleResource *style = tavolen::StyleForIndex(StyleResources(), Index))
    ControlsSceneStyle.SetStyle(style);
}

// ---- Currency lists

void TTavolenForm::PrepareLoading() {
  ShowBusy();
  ConvertButton->setEnabled(false);
  for (auto [list, state] : {std::pair{CurrencyFromComboBox, &FFromState},
                             std::pair{CurrencyToComboBox, &FToState}}) {
    list->SetSorted(false);
    list->setEnabled(false);
    list->Clear();
    list->AddEntry(kLoadingEntry, nullptr);
    list->SetItemIndex(0);
    *state = TListState::Loading;
  }
  ControlsScene->repaint();
}

void TTavolenForm::LoaderTimerTimer(QObject *) {
  LoaderTimer.SetEnabled(false);
  Rectangle1->setVisible(true);
  Rectangle2->setVisible(true);
  LoadCurrencies();
  Rectangle2->setVisible(false);
  Rectangle1->setVisible(false);
}

void TTavolenForm::LoadCurrencies() {
  THTTPSend http;
  const bool completed = http.HTTPMethod(QByteArrayLiteral("GET"), tavolen::ListURL(FRateHost));
  if (completed && http.ResultCode() == 200) {
    FDocument = std::make_unique<THTMLDocument>();
    ReadHTMLFile(*FDocument, http.Document());
    const auto selects = tavolen::SelectionElements(*FDocument);
    if (selects.size() >= 2 && tavolen::MatchesSourceList(*selects[0]))
      Fill(CurrencyFromComboBox, *selects[0], QStringLiteral("currency/from"), FFromState);
    if (selects.size() >= 2 && tavolen::MatchesTargetList(*selects[1]))
      Fill(CurrencyToComboBox, *selects[1], QStringLiteral("currency/to"), FToState);
    ConvertButton->setEnabled(true);
  }
  HideBusy();
}

void TTavolenForm::Fill(TCurrencyComboBox *list, const TDOMElement &element, const QString &key,
                        TListState &state) {
  list->Clear();
  state = TListState::Filling;
  const int count = element.ChildCount();
  // Read in one go: between message passes the page is cold in the caches.
  std::vector<QString> texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) texts.push_back(tavolen::EntryText(*element.Child(i)));
  {
    const TCurrencyComboBox::TFillBatch batch(*list);
    for (int i = 0; i < count; ++i) {
      list->AddEntry(texts[static_cast<std::size_t>(i)], element.Child(i));
      QCoreApplication::processEvents();
    }
  }
  if (list->Count() == 0) {
    state = TListState::Emptied;
    return;
  }
  list->SetSorted(true);
  list->SetItemIndex(AppConfig.GetValue(key, 0));
  list->setEnabled(true);
  state = TListState::Loaded;
}

// ---- Conversion

void TTavolenForm::ConvertButtonClick(QObject *) { Convert(); }

void TTavolenForm::CurrencyValueEditKeyDown(QObject *Sender, quint16 &Key, QChar &, Qt::KeyboardModifiers) {
  if (Key == 13) ConvertButtonClick(Sender);
}

void TTavolenForm::Convert() {
  if (FHTTPThread) {
    if (!FHTTPThreadDone) return;
    delete FHTTPThread;
    FHTTPThread = nullptr;
  }
  const double amount =
      tavolen::StrToFloatDef(CurrencyValueEdit->text(), -1, tavolen::DefaultFormatSettings());
  if (!(amount > 0)) return;
  const QString amountText = tavolen::FloatToStrGeneral(amount, FFormatSettings);

  std::optional<QString> codes[2];
  const TCurrencyComboBox *lists[2] = {CurrencyFromComboBox, CurrencyToComboBox};
  for (int i = 0; i < 2; ++i) {
    const TDOMNode *node = lists[i]->EntryNode(lists[i]->ItemIndex());
    if (!node) return;
    codes[i] = tavolen::CurrencyCode(*node);
    if (!codes[i]) return;
  }

  ShowBusy();
  try {
    FHTTPThread = new THTTPThread();
    FHTTPThreadDone = false;
    FHTTPThread->OnTerminate = [this](TThread *sender) { HTTPThreadTerminate(sender); };
    FHTTPThread->FMethod = QByteArrayLiteral("GET");
    FHTTPThread->FURL = tavolen::ConversionURL(FRateHost, amountText, *codes[0], *codes[1]);
    FHTTPThread->Start();
  } catch (...) {
    // No request went out: nothing would ever complete this conversion.
    delete FHTTPThread;
    FHTTPThread = nullptr;
    HideBusy();
    throw;
  }
}

void TTavolenForm::HTTPThreadTerminate(TThread *) {
  FHTTPThreadDone = true;
  try {
    if (FHTTPThread->FRequestOK && FHTTPThread->FHTTP->ResultCode() == 200)
      ParseResult(FHTTPThread->FHTTP->Document());
  } catch (...) {
    HideBusy();
    throw;
  }
  HideBusy();
}

void TTavolenForm::ParseResult(const QByteArray &Body) {
  if (const std::optional<QString> text = tavolen::ResultText(Body)) CurrencyResultEdit->SetText(*text);
}
