// The window against a fake rate service on 127.0.0.1: loading the two
// currency lists and converting.
#include <QAbstractItemModel>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fakeservice.h"
#include "qtprint.h"
#include "scratchdir.h"
#include "testprogram.h"
#include "mainunit.h"
#include "platform/application.h"
#include "platform/config/xmlconfig.h"
#include "platform/lists/currencycombobox.h"
#include "worker/httpthread.h"

namespace {

using tavolen::fake::Reply;
using tavolen::fake::Request;
using tavolen::fake::Service;
using TListState = TTavolenForm::TListState;

// Each option goes on its own indented line, so the text between options holds a line break and
// two spaces.
std::string Options(std::initializer_list<std::pair<const char *, const char *>> entries) {
  std::string html;
  for (const auto &[code, text] : entries)
    html += std::string("\n  <option value=\"") + code + "\">" + text + "</option>";
  return html;
}

// Deliberately unsorted. Sorted by text, position 0 is "British Pound" (GBP), 3 is "Swiss Franc"
// and 4 is "US Dollar" (USD).
const std::string kFromOptions =
    Options({{"USD", "US Dollar"}, {"EUR", "Euro"}, {"JPY", "Japanese Yen"}, {"CHF", "Swiss Franc"},
             {"GBP", "British Pound"}});
// Sorted, position 0 is "Euro" (EUR) and 2 is "US Dollar".
const std::string kToOptions = Options({{"EUR", "Euro"}, {"USD", "US Dollar"}, {"NOK", "Norwegian Krone"}});

// The page served at the bare list path, with the selects inside a form.
std::string ListPage(const std::string &selects) {
  return "<html><head><title>Converter</title></head><body><form action=\"/finance/converter\">" +
         selects + "</form></body></html>";
}

std::string Select(const std::string &attributes, const std::string &options) {
  return "<select " + attributes + ">" + options + "\n</select>";
}

const std::string kListPage =
    ListPage(Select("name=\"from\"", kFromOptions) + Select("name=\"to\"", kToOptions));

// The result goes in the sixth div in document order, with the nested div counted: id=a is 1, its
// child 2, the three empty ones 3 to 5. The window shows the text after "= ", as the cases below
// expect.
std::string ResultPage(const std::string &sixth) {
  return "<html><body><div id=a><div>rates</div></div><div></div><div></div><div></div><div>" + sixth +
         "</div></body></html>";
}

// Each test gets its own settings directory and its own fake service. The service handler and the
// error dialog are replaced by ones the test controls.
class AppTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FHome.isValid());
    // Points the settings store at the scratch directory, so WriteSettings and ReadSettings use
    // the file the window reads and saves.
    qputenv("XDG_CONFIG_HOME", FHome.path().toLocal8Bit());
    // The list page at the bare path, conversions (a query) by the test's rule.
    FService.SetHandler([this](const Request &request) {
      // The handler runs on the service's side, so FListPage and FConversion are read under the
      // same mutex that Load and Answer write them under.
      std::lock_guard lock(FMutex);
      // An exact match, so any request with a query is treated as a conversion.
      if (request.target == "/finance/converter") return Reply::Ok(FListPage);
      // Without a rule from Answer, conversions get a 404.
      return FConversion ? FConversion(request) : Reply::Status(404, "Not Found", "");
    });
    // Reports are recorded instead of shown and answered with FAnswer. The previous dialog is kept
    // so TearDown can restore it.
    FPreviousDialog = TApplication::Instance()->SetErrorDialog([this](const QString &, const QString &message) {
      FReports << message;
      return FAnswer;
    });
  }

  void TearDown() override {
    // The form goes first: destroying it saves settings and can still report, which must reach
    // this fixture's dialog.
    FForm.reset();
    TApplication::Instance()->SetErrorDialog(FPreviousDialog);
  }

  void CreateForm() {
    FForm = std::make_unique<TTavolenForm>();
    // The host is set right after construction, before the loader timer ticks, so the list request
    // reaches the fake service.
    FForm->SetRateHost(QStringLiteral("127.0.0.1:%1").arg(FService.Port()));
  }

  // The loader timer's one tick, without waiting for it.
  void Load(const std::string &page = kListPage) {
    {
      // The page is set before the tick, since the handler serves whatever FListPage holds when
      // the request arrives.
      std::lock_guard lock(FMutex);
      FListPage = page;
    }
    // An existing form is reused; tests that need a fresh one reset FForm first.
    if (!FForm) CreateForm();
    FForm->LoaderTimerTimer(&FForm->LoaderTimer);
  }

  void WriteSettings(const QString &body) {
    // Must run before the form is created for the window to see the values.
    ASSERT_TRUE(QDir().mkpath(FHome.path() + "/tavolen"));
    QFile file(SettingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Wraps the body in the config root, the same root name StoredValue reads.
    file.write(("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>" + body + "</config>\n").toUtf8());
  }

  QString SettingsFile() const { return FHome.path() + "/tavolen/tavolen.cfg"; }

  QByteArray ReadSettings() const { return tavolen::test::ReadWholeFile(SettingsFile()); }

  // A value as the settings store reads it back from the file.
  QString StoredValue(QStringView path) const {
    // A fresh store reads the file, so the value is what the save wrote, not what the window
    // holds.
    TXMLConfig config;
    config.SetRootName(QStringLiteral("config"));
    config.SetFilename(SettingsFile());
    // "(missing)" keeps an absent key apart from an empty stored value.
    return config.GetValue(path, QStringLiteral("(missing)"));
  }

  // Answers conversions with reply and waits until the window has taken it.
  void ConvertAndWait() {
    FForm->ConvertButtonClick(FForm->ConvertButton);
    // Waits for the indicator to stop rather than for a text, because failed conversions leave the
    // result box unchanged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FForm->AniIndicator1->Animating(); }, 10000));
  }

  std::vector<std::string> ConversionTargets() const {
    std::vector<std::string> targets;
    // Conversion requests are told apart from the list request by their query.
    for (const Request &r : FService.Requests())
      if (r.target.find('?') != std::string::npos) targets.push_back(r.target);
    return targets;
  }

  void Answer(Service::Handler conversion) {
    std::lock_guard lock(FMutex);
    // Takes effect from the next request the service receives.
    FConversion = std::move(conversion);
  }

  std::mutex FMutex;
  std::string FListPage = kListPage;
  Service::Handler FConversion;
  // Members are destroyed in reverse order, so the scratch directory outlives the service and the
  // form that saves into it.
  tavolen::test::ScratchDir FHome{"settings"};
  Service FService;
  std::unique_ptr<TTavolenForm> FForm;
  QStringList FReports;
  // The answer the recorded dialog gives; one test sets Cancel.
  TApplication::TErrorChoice FAnswer = TApplication::TErrorChoice::Ok;
  TApplication::TErrorDialog FPreviousDialog;
};

QStringList Entries(const TCurrencyComboBox *list) {
  QStringList texts;
  for (int i = 0; i < list->Count(); ++i) texts << list->EntryText(i);
  return texts;
}

// The loading state: one placeholder entry with no node, and the list disabled.
void ExpectLoading(const TCurrencyComboBox *list) {
  EXPECT_EQ(Entries(list), QStringList({"Loading..."}));
  EXPECT_FALSE(list->isEnabled());
  EXPECT_EQ(list->EntryNode(0), nullptr);
}

// No request at construction. The list request comes only after at least 450 ms, and 700 ms more
// with one request shows the timer does not fire again. The raw request is pinned byte for byte,
// including the port in Host.
TEST_F(AppTest, TheTimerLoadsTheListsOnceAfterStartUp) {
  QElapsedTimer clock;
  clock.start();
  CreateForm();
  EXPECT_EQ(FService.RequestCount(), 0u);
  ExpectLoading(FForm->CurrencyFromComboBox);
  EXPECT_FALSE(FForm->ConvertButton->isEnabled());
  EXPECT_TRUE(FForm->AniIndicator1->Animating());
  ASSERT_TRUE(QTest::qWaitFor([&] { return FForm->ToListState() == TListState::Loaded; }, 10000));
  EXPECT_GE(clock.elapsed(), 450);
  QTest::qWait(700);
  ASSERT_EQ(FService.RequestCount(), 1u);
  EXPECT_EQ(FService.Requests()[0].raw,
            "GET /finance/converter HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(FService.Port()) +
                "\r\nKeep-Alive: 300\r\nConnection: keep-alive\r\n"
                "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n\r\n");
}

// After loading, the lists are sorted by text, the first entry is selected, and Convert is
// enabled. The indicator is hidden and stopped, both rectangles are hidden, and the timer is off.
TEST_F(AppTest, LoadedListsAreSortedEnabledAndConvertIsOn) {
  Load();
  EXPECT_EQ(Entries(FForm->CurrencyFromComboBox),
            QStringList({"British Pound", "Euro", "Japanese Yen", "Swiss Franc", "US Dollar"}));
  EXPECT_EQ(Entries(FForm->CurrencyToComboBox), QStringList({"Euro", "Norwegian Krone", "US Dollar"}));
  EXPECT_TRUE(FForm->CurrencyFromComboBox->isEnabled());
  EXPECT_EQ(FForm->CurrencyFromComboBox->ItemIndex(), 0);
  EXPECT_TRUE(FForm->ConvertButton->isEnabled());
  EXPECT_FALSE(FForm->AniIndicator1->isVisible());
  EXPECT_FALSE(FForm->AniIndicator1->Animating());
  EXPECT_TRUE(FForm->Rectangle1->isHidden());
  EXPECT_TRUE(FForm->Rectangle2->isHidden());
  EXPECT_FALSE(FForm->LoaderTimer.Enabled());
}

// A 404 or 302 with a body, a cut header block and a reset connection each leave both lists
// loading, with no document and no report. List failures are silent.
TEST_F(AppTest, AFailedPageLeavesBothListsLoading) {
  struct Case {
    const char *name;
    Reply reply;
  };
  const Case cases[] = {
      {"404 with a body", Reply::Status(404, "Not Found", kListPage)},
      {"header block cut short", Reply().Send("HTTP/1.0 200 OK\r\nContent-Le")},
      {"302", Reply::Status(302, "Found", kListPage)},
      {"reset", Reply().Send("HTTP/1.0 200 OK\r\nContent-Length: 9000\r\n\r\n<html>").Reset()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FService.Push(c.reply);
    // A new form per case, so each one sends its own list request.
    CreateForm();
    FForm->LoaderTimerTimer(&FForm->LoaderTimer);
    ExpectLoading(FForm->CurrencyFromComboBox);
    ExpectLoading(FForm->CurrencyToComboBox);
    EXPECT_FALSE(FForm->ConvertButton->isEnabled());
    EXPECT_FALSE(FForm->AniIndicator1->isVisible());
    EXPECT_TRUE(FForm->Rectangle1->isHidden());
    EXPECT_EQ(FForm->Document(), nullptr);
    EXPECT_TRUE(FReports.isEmpty());
  }
  // A refused connection, too.
  tavolen::fake::RefusingPort refusing;
  CreateForm();
  // Replaces the host set by CreateForm before the tick, so the request meets a refused
  // connection.
  FForm->SetRateHost(QStringLiteral("127.0.0.1:%1").arg(refusing.Port()));
  FForm->LoaderTimerTimer(&FForm->LoaderTimer);
  ExpectLoading(FForm->CurrencyToComboBox);
  EXPECT_FALSE(FForm->ConvertButton->isEnabled());
  EXPECT_FALSE(FForm->AniIndicator1->isVisible());
}

// A list fills only from a select whose first attribute is its name; the match ignores case and
// quotes ("NAME=TO" matches "to"). "id=a name=from" matches nothing, a page with one select loads
// neither list, and a matched empty select gives Emptied. Convert is enabled once the page is
// read.
TEST_F(AppTest, EachListFollowsItsOwnElement) {
  struct Case {
    const char *name;
    std::string page;
    TListState from;
    TListState to;
  };
  const Case cases[] = {
      {"one select only", ListPage(Select("name=\"from\"", kFromOptions)), TListState::Loading,
       TListState::Loading},
      {"only the first matches",
       ListPage(Select("name=\"from\"", kFromOptions) + Select("name=\"target\"", kToOptions)),
       TListState::Loaded, TListState::Loading},
      {"only the second matches",
       ListPage(Select("id=\"a\" name=\"from\"", kFromOptions) + Select("NAME=TO", kToOptions)),
       TListState::Loading, TListState::Loaded},
      {"a select without attributes",
       ListPage(Select("name=\"from\"", kFromOptions) + "<select>" + kToOptions + "</select>"),
       TListState::Loaded, TListState::Loading},
      {"a matched select without children",
       ListPage(Select("name=\"from\"", "") + Select("name=\"to\"", kToOptions)), TListState::Emptied,
       TListState::Loaded},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh form per case, so no list state carries over.
    FForm.reset();
    Load(c.page);
    EXPECT_EQ(FForm->FromListState(), c.from);
    EXPECT_EQ(FForm->ToListState(), c.to);
    EXPECT_TRUE(FForm->ConvertButton->isEnabled());
    EXPECT_FALSE(FForm->AniIndicator1->isVisible());
    if (c.from == TListState::Loading) ExpectLoading(FForm->CurrencyFromComboBox);
    if (c.from == TListState::Emptied) {
      EXPECT_EQ(FForm->CurrencyFromComboBox->Count(), 0);
      EXPECT_FALSE(FForm->CurrencyFromComboBox->isEnabled());
      EXPECT_EQ(FForm->CurrencyFromComboBox->currentText(), "");
    }
  }
}

TEST_F(AppTest, SavedPositionsCountInSortedOrderAndGoBackUnchanged) {
  // Stored positions index the sorted lists: from=3 is "Swiss Franc". 500 is past the end but is
  // kept as the index and shows no text.
  WriteSettings("<currency from=\"3\" to=\"500\"/>");
  Load();
  EXPECT_EQ(FForm->CurrencyFromComboBox->ItemIndex(), 3);
  EXPECT_EQ(FForm->CurrencyFromComboBox->currentText(), "Swiss Franc");
  EXPECT_EQ(FForm->CurrencyToComboBox->ItemIndex(), 500);
  EXPECT_EQ(FForm->CurrencyToComboBox->currentText(), "");
  // No entry shown: no conversion.
  FForm->ConvertButtonClick(FForm->ConvertButton);
  EXPECT_FALSE(FForm->AniIndicator1->isVisible());
  FForm.reset();
  const QByteArray saved = ReadSettings();
  EXPECT_TRUE(saved.contains("from=\"3\"")) << saved.constData();
  EXPECT_TRUE(saved.contains("to=\"500\"")) << saved.constData();

  // A negative position on a loaded list shows nothing and goes back as it was.
  WriteSettings("<currency from=\"-2\" to=\"1\"/>");
  Load();
  EXPECT_EQ(FForm->CurrencyFromComboBox->ItemIndex(), -2);
  EXPECT_EQ(FForm->CurrencyFromComboBox->currentText(), "");
  FForm.reset();
  EXPECT_TRUE(ReadSettings().contains("from=\"-2\""));

  // A failed list request leaves both lists unloaded; on close the stored positions must survive
  // as they were.
  FService.Push(Reply::Status(500, "Down", ""));
  CreateForm();
  FForm->LoaderTimerTimer(&FForm->LoaderTimer);
  FForm.reset();
  // Lists that were never loaded keep what was stored.
  EXPECT_TRUE(ReadSettings().contains("from=\"-2\""));
  EXPECT_TRUE(ReadSettings().contains("to=\"1\""));
}

// Texts that differ only in case stay three entries after "Dinar"; their order among themselves is
// not checked.
TEST_F(AppTest, EqualTextsStaySeparateEntries) {
  Load(ListPage(Select("name=from", Options({{"A", "euro"}, {"B", "Euro"}, {"C", "EURO"}, {"D", "Dinar"}})) +
                Select("name=to", kToOptions)));
  const QStringList entries = Entries(FForm->CurrencyFromComboBox);
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(entries[0], "Dinar");
  for (int i = 1; i < 4; ++i) EXPECT_EQ(entries[i].toLower(), "euro");
}

TEST_F(AppTest, ConversionShowsTheResultAndSendsTheAmountText) {
  // from=4 is "US Dollar" (USD) and to=0 is "Euro" (EUR). The typed "2.50" goes out as a=2.5, and
  // the result drops its trailing line break.
  WriteSettings("<currency value=\"2.50\" from=\"4\" to=\"0\"/>");
  Load();
  Answer([](const Request &) { return Reply::Ok(ResultPage("2.5 US Dollar = 2.30 Euro\n")); });
  ConvertAndWait();
  EXPECT_EQ(FForm->CurrencyResultEdit->text(), "2.30 Euro");
  ASSERT_EQ(ConversionTargets(), std::vector<std::string>({"/finance/converter?a=2.5&from=USD&to=EUR"}));
  // The box keeps what the user typed.
  EXPECT_EQ(FForm->CurrencyValueEdit->text(), "2.50");
}

TEST_F(AppTest, EnterInTheAmountBoxConverts) {
  Load();
  // Enter in the amount box converts; "= 7" shows "7".
  Answer([](const Request &) { return Reply::Ok(ResultPage("= 7")); });
  FForm->show();
  FForm->CurrencyValueEdit->setFocus();
  QTest::keyClick(FForm->CurrencyValueEdit, Qt::Key_Enter);
  ASSERT_TRUE(QTest::qWaitFor([&] { return FForm->CurrencyResultEdit->text() == "7"; }, 10000));
}

TEST_F(AppTest, RefusedConversionsSendNothing) {
  Load();
  // Each text here is one the amount parser refuses, so no worker starts and no indicator shows.
  const char *texts[] = {"0", "-5", "-0", "+", ".", "", "1,000", "12 "};
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    FForm->CurrencyValueEdit->setText(text);
    FForm->ConvertButtonClick(FForm->ConvertButton);
    EXPECT_EQ(FForm->HTTPThread(), nullptr);
    EXPECT_FALSE(FForm->AniIndicator1->isVisible());
  }
  // A word inside the select is an entry without a code.
  FForm.reset();
  // "Pick one" sits before the first option, so it becomes its own entry without a code.
  Load(ListPage(Select("name=from", "Pick one" + kFromOptions) + Select("name=to", kToOptions)));
  // Text next to markup keeps its whitespace: "Pick one" and the line break.
  const int word = Entries(FForm->CurrencyFromComboBox).indexOf("Pick one\n  ");
  ASSERT_GE(word, 0);
  // Selecting the word entry leaves the request without a source code, so nothing goes out.
  FForm->CurrencyFromComboBox->SetItemIndex(word);
  FForm->ConvertButtonClick(FForm->ConvertButton);
  EXPECT_EQ(FForm->HTTPThread(), nullptr);
  EXPECT_EQ(ConversionTargets().size(), 0u);
}

TEST_F(AppTest, ResultBoxKeepsItsTextWhenNoResultComes) {
  WriteSettings("<currency result=\"earlier\"/>");
  Load();
  struct Case {
    const char *name;
    Reply reply;
  };
  // A 404, a page with only five divs, and a reset each leave "earlier" in the box.
  const Case cases[] = {
      {"404", Reply::Status(404, "Not Found", ResultPage("= 1"))},
      {"five divs", Reply::Ok("<div></div><div></div><div></div><div></div><div>= 1</div>")},
      {"reset", Reply().Reset()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FService.Push(c.reply);
    ConvertAndWait();
    EXPECT_EQ(FForm->CurrencyResultEdit->text(), "earlier");
  }
  // The conversion right after a failed one goes out again.
  EXPECT_EQ(ConversionTargets().size(), 3u);
  EXPECT_TRUE(FReports.isEmpty());
}

// What the service sends holds only what the settings file can store: the
// save at the end succeeds and keeps what the box shows.
TEST_F(AppTest, AResultShowsAndIsStoredWithWhatXMLCannotCarryReplaced) {
  struct Case {
    const char *name;
    std::string sixth;
    QString shown;
  };
  // Controls other than tab, LF and CR become U+FFFD, one per unit; so do U+FFFE, U+FFFF and lone
  // surrogates, whether raw or from a reference. A valid surrogate pair stays.
  const Case cases[] = {
      {"a control", "3 USD = 4.5000\x01" "AUD", QStringLiteral("4.5000\uFFFDAUD")},
      {"several controls in a row", "= a\x02\x1B\x1F" "b", QStringLiteral("a\uFFFD\uFFFD\uFFFDb")},
      {"a NUL from a reference", "= a&#0;b", QStringLiteral("a\uFFFDb")},
      {"U+FFFE and U+FFFF at the start and the end", "= \xEF\xBF\xBEx\xEF\xBF\xBF",
       QStringLiteral("\uFFFDx\uFFFD")},
      {"U+FFFE and U+FFFF from references", "= &#xFFFF;y&#xFFFE;", QStringLiteral("\uFFFDy\uFFFD")},
      {"a lone high surrogate", "= a&#xD800;b", QStringLiteral("a\uFFFDb")},
      {"a lone low surrogate before a pair", "= &#xDC00;&#xD83D;&#xDE00;",
       QStringLiteral("\uFFFD\U0001F600")},
      {"a pair stays", "= 1 \xF0\x9F\x98\x80", QStringLiteral("1 \U0001F600")},
      {"tab, line feed and carriage return stay", "= a\tb\nc\rd", QStringLiteral("a\tb\nc\rd")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Load();
    const std::string page = ResultPage(c.sixth);
    Answer([page](const Request &) { return Reply::Ok(page); });
    ConvertAndWait();
    EXPECT_EQ(FForm->CurrencyResultEdit->text(), c.shown);
    // Destroying the form saves settings; an empty report list means the save succeeded.
    FForm.reset();
    EXPECT_EQ(FReports, QStringList());
    EXPECT_EQ(StoredValue(u"currency/result"), c.shown);
    FReports.clear();
  }
}

TEST_F(AppTest, APasteIntoTheAmountBoxIsStoredAsShown) {
  const struct {
    const char *name;
    // Each way of pasting must give the same replacement: U+0001 and U+FFFF become U+FFFD in the
    // box and in the file.
    std::function<void(TTextBox *)> paste;
  } ways[] = {
      {"the paste keys", [](TTextBox *box) { QTest::keySequence(box, QKeySequence::Paste); }},
      {"paste()", [](TTextBox *box) { box->paste(); }},
  };
  for (const auto &way : ways) {
    SCOPED_TRACE(way.name);
    Load();
    FForm->show();
    TTextBox *box = FForm->CurrencyValueEdit;
    box->setFocus();
    box->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("2\u00015\uFFFF"));
    way.paste(box);
    EXPECT_EQ(box->text(), QStringLiteral("2\uFFFD5\uFFFD"));
    FForm.reset();
    EXPECT_EQ(FReports, QStringList());
    EXPECT_EQ(StoredValue(u"currency/value"), QStringLiteral("2\uFFFD5\uFFFD"));
    FReports.clear();
  }
  // Clears the clipboard so the pasted text does not leak into later tests.
  QGuiApplication::clipboard()->clear();
}

TEST_F(AppTest, ASecondConvertWhileConvertingIsIgnored) {
  Load();
  // The 300 ms stall keeps the first request in flight while the second click arrives, so only one
  // conversion request goes out.
  Answer([](const Request &) { return Reply().Stall(300).Send(std::string("HTTP/1.0 200 OK\r\n\r\n") + ResultPage("= 3")); });
  FForm->ConvertButtonClick(FForm->ConvertButton);
  FForm->ConvertButtonClick(FForm->ConvertButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return FForm->CurrencyResultEdit->text() == "3"; }, 10000));
  EXPECT_FALSE(FForm->AniIndicator1->isVisible());
  EXPECT_EQ(ConversionTargets().size(), 1u);
}

TEST_F(AppTest, TheResultBelongsToTheRequestThatWasSent) {
  Load();
  Answer([](const Request &) {
    return Reply().Stall(200).Send("HTTP/1.0 200 OK\r\n\r\n" + ResultPage("= 4.4 Euro"));
  });
  FForm->ConvertButtonClick(FForm->ConvertButton);
  // Changes made while the request runs do not alter it. It carries what was set at the click:
  // amount 1, GBP to EUR, the first sorted positions.
  FForm->CurrencyFromComboBox->SetItemIndex(1);
  FForm->CurrencyToComboBox->SetItemIndex(2);
  FForm->CurrencyValueEdit->setText("9");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !FForm->AniIndicator1->Animating(); }, 10000));
  EXPECT_EQ(FForm->CurrencyResultEdit->text(), "4.4 Euro");
  EXPECT_EQ(ConversionTargets(), std::vector<std::string>({"/finance/converter?a=1&from=GBP&to=EUR"}));
}

TEST_F(AppTest, ClosingWhileConvertingWaitsAndShowsNoResult) {
  WriteSettings("<currency result=\"before\"/>");
  Load();
  // The answer waits for the test to let it go, a while into the close.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> answered{false};
  Answer([released, &answered](const Request &) {
    released.wait();
    answered = true;
    return Reply().Send("HTTP/1.0 200 OK\r\n\r\n" + ResultPage("= after"));
  });
  std::thread releaser([&] {
    if (FService.WaitForRequests(2, 20000)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release.set_value();
  });
  // Joins the releaser even when an ASSERT returns early.
  const auto joined = qScopeGuard([&] { releaser.join(); });
  FForm->ConvertButtonClick(FForm->ConvertButton);
  ASSERT_TRUE(FService.WaitForRequests(2, 20000));
  // answered being true afterwards shows destruction waited for the worker.
  FForm.reset();
  EXPECT_TRUE(answered) << "the window was gone before the answer came";
  // Saved before the wait; the late result never reached the window.
  EXPECT_TRUE(ReadSettings().contains("result=\"before\""));
}

TEST_F(AppTest, AnUnreadableResultPageIsReportedAndTheIndicatorStops) {
  WriteSettings("<currency result=\"earlier\"/>");
  Load();
  // A page that opens with an XML declaration makes the DOM raise an error. The window reports it,
  // keeps "earlier" and stops the indicator.
  Answer([](const Request &) { return Reply::Ok("<?xml version=\"1.0\"?><div>= 1</div>"); });
  ConvertAndWait();
  EXPECT_EQ(FReports, QStringList({"EDOMError in DOMDocument.CreateElement"}));
  EXPECT_EQ(FForm->CurrencyResultEdit->text(), "earlier");
}

TEST_F(AppTest, CancelInTheReportOfTheCompletionHandlerEndsTheProgram) {
  // The worker waits for its completion handler, which waits for the report:
  // ending must not wait for the worker from in there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FAnswer = TApplication::TErrorChoice::Cancel;
        Load();
        Answer([](const Request &) { return Reply::Ok("<?xml version=\"1.0\"?><div>= 1</div>"); });
        FForm->ConvertButtonClick(FForm->ConvertButton);
        QTest::qWait(20000);
        std::exit(3);
      },
      testing::ExitedWithCode(EXIT_FAILURE), "");
}

TEST_F(AppTest, EnterWhileTheListsFill) {
  // While the source list fills the target list still loads: nothing starts.
  // While the target list fills, its first entry so far is the target.
  Answer([](const Request &) { return Reply::Ok(ResultPage("= 5")); });
  CreateForm();
  int fromInserts = 0, toInserts = 0;
  // The key event is posted, not sent, so it is handled after the current fill step returns.
  auto pressEnter = [this] {
    QCoreApplication::postEvent(FForm->CurrencyValueEdit,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
  };
  // Fires at the first inserted row of each list, while the rest of that list is still being
  // filled.
  QObject::connect(FForm->CurrencyFromComboBox->model(), &QAbstractItemModel::rowsInserted, FForm.get(), [&] {
    if (++fromInserts == 1) pressEnter();
  });
  QObject::connect(FForm->CurrencyToComboBox->model(), &QAbstractItemModel::rowsInserted, FForm.get(), [&] {
    if (++toInserts == 1) pressEnter();
  });
  Load();
  ASSERT_TRUE(QTest::qWaitFor([&] { return FForm->CurrencyResultEdit->text() == "5"; }, 10000));
  // The Enter during the source fill starts nothing. The one during the target fill converts GBP
  // to EUR, the first entry of each list so far.
  EXPECT_EQ(ConversionTargets(), std::vector<std::string>({"/finance/converter?a=1&from=GBP&to=EUR"}));
}

}  // namespace
