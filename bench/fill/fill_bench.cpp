// The list load and the main-thread part of a conversion, against the fake
// service on loopback. The Fill runs on a shown window, as in the program;
// its references, measured beside it in each run on the same window: adding
// the same entries alone plus as many idle message passes alone (the floor of
// one entry, then one pass), and, for scale, one bulk addItems of the texts.
//   tavolen-fill-bench [RUNS]
// Prints medians and ends with "ratio fill-passes <ours over adding + passes>"
// and "ratio fill <ours over bulk>".
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fakeservice.h"
#include "mainunit.h"
#include "platform/application.h"
#include "platform/html/htmldocument.h"
#include "platform/lists/currencycombobox.h"
#include "platform/net/httpsend.h"
#include "platform/styles/stylescene.h"
#include "protocol/ratepage.h"
#include "worker/httpthread.h"

namespace {

// About 100 KB: two selects of 170 options in the markup a real converter
// page carries around them.
std::string ListPage() {
  std::string page = "<!DOCTYPE html><html><head><title>Currency converter</title>";
  page += "<script>var rates = {};for (var i = 0; i < 10; i++) { rates[i] = i * 2; }</script>";
  page += "<style>.row { color: #333; } td { padding: 2px; }</style></head><body>";
  for (int i = 0; i < 60; ++i)
    page += "<div class=\"nav\"><a href=\"/finance/" + std::to_string(i) + "\">Markets &amp; news " +
            std::to_string(i) + "</a></div>\n";
  auto select = [&](const char *name) {
    page += std::string("<select name=\"") + name + "\" class=\"currency\">\n";
    for (int i = 0; i < 170; ++i) {
      const std::string code = {char('A' + i % 26), char('A' + (i / 26) % 26), char('A' + (i * 7) % 26)};
      page += "  <option value=\"" + code + "\">Currency number " + std::to_string((i * 37) % 170) +
              " of the world (" + code + ")" + (i % 3 ? "</option>\n" : "\n");
    }
    page += "</select>\n";
  };
  page += "<form action=\"/finance/converter\">";
  select("from");
  select("to");
  page += "</form><table>";
  while (page.size() < 100 * 1024)
    page += "<tr class=\"row\"><td>Rate table</td><td>1.2345</td><td>&euro; &pound; &#165;</td></tr>\n";
  return page + "</table></body></html>";
}

std::string ResultPage() {
  std::string page = "<html><head><title>Result</title></head><body>";
  for (int i = 0; i < 5; ++i) page += "<div class=\"c" + std::to_string(i) + "\"><span>header</span></div>";
  page += "<div id=\"result\">250 US Dollar = 230.12 Euro\n</div>";
  while (page.size() < 20 * 1024) page += "<p>Rates are for information only.</p>\n";
  return page + "</body></html>";
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Lets the window catch up on whatever an earlier step left pending, so
// that no measurement pays for the one before it.
void Settle() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

double Microseconds(const std::function<void()> &work) {
  QElapsedTimer clock;
  clock.start();
  work();
  return clock.nsecsElapsed() / 1000.0;
}

}  // namespace

int main(int argc, char **argv) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  tavolen::HttpGlobal http;
  TApplication app(argc, argv);
  tavolen::UseBuiltInStyle(app);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;

  const std::string listPage = ListPage();
  const QByteArray resultPage = QByteArray::fromStdString(ResultPage());
  tavolen::fake::Service service;
  service.SetHandler([&](const tavolen::fake::Request &request) {
    return request.target == "/finance/converter" ? tavolen::fake::Reply::Ok(listPage)
                                                   : tavolen::fake::Reply::Ok(resultPage.toStdString());
  });
  const QString host = QStringLiteral("127.0.0.1:%1").arg(service.Port());

  std::vector<double> load, download, read, fill, sort, bulk, plainBulk, addOnly, eventsOnly, convert, terminate;
  TTavolenForm shown;
  shown.SetRateHost(host);
  // Its own list load would land in some run or other; the runs load it.
  shown.LoaderTimer.SetEnabled(false);
  shown.show();
  // As during a load: the lists lie under the overlay and its panel.
  shown.Rectangle1->setVisible(true);
  shown.Rectangle2->setVisible(true);
  Settle();
  TCurrencyComboBox *lists[2] = {shown.CurrencyFromComboBox, shown.CurrencyToComboBox};
  for (int run = 0; run < runs; ++run) {
    // The whole load as the window runs it.
    {
      TTavolenForm form;
      form.SetRateHost(host);
      form.show();
      load.push_back(Microseconds([&] { form.LoaderTimerTimer(&form.LoaderTimer); }));

      // The main-thread part of one conversion.
      convert.push_back(Microseconds([&] { form.ConvertButtonClick(form.ConvertButton); }));
      QElapsedTimer waited;
      waited.start();
      while (form.AniIndicator1->Animating() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
      // Once more, now that the worker's outcome is there: the handler and
      // the reading of the result page.
      terminate.push_back(Microseconds([&] { form.HTTPThreadTerminate(nullptr); }));
    }

    // The load's phases, one at a time.
    QByteArray body;
    download.push_back(Microseconds([&] {
      THTTPSend client;
      client.HTTPMethod("GET", tavolen::ListURL(host));
      body = client.Document();
    }));
    THTMLDocument document;
    read.push_back(Microseconds([&] { ReadHTMLFile(document, body); }));
    const auto selects = tavolen::SelectionElements(document);
    QStringList texts[2];
    for (int l = 0; l < 2; ++l)
      for (int i = 0; i < selects[l]->ChildCount(); ++i) texts[l] << tavolen::EntryText(*selects[l]->Child(i));

    // The Fill of both lists as the loading runs it, on the shown window in
    // its loading state.
    shown.PrepareLoading();
    Settle();
    TTavolenForm::TListState state{};
    fill.push_back(Microseconds([&] {
      shown.Fill(lists[0], *selects[0], QStringLiteral("currency/from"), state);
      shown.Fill(lists[1], *selects[1], QStringLiteral("currency/to"), state);
    }));

    // The same entries added alone, then sorted alone, on the same window.
    shown.PrepareLoading();
    Settle();
    addOnly.push_back(Microseconds([&] {
      for (int l = 0; l < 2; ++l) {
        lists[l]->Clear();
        for (const QString &text : texts[l]) lists[l]->AddEntry(text, nullptr);
      }
    }));
    sort.push_back(Microseconds([&] {
      for (TCurrencyComboBox *list : lists) list->SetSorted(true);
    }));
    Settle();
    // As many message passes alone, with nothing added.
    const int entries = texts[0].size() + texts[1].size();
    eventsOnly.push_back(Microseconds([&] {
      for (int i = 0; i < entries; ++i) QCoreApplication::processEvents();
    }));

    for (TCurrencyComboBox *list : lists) {
      list->SetSorted(false);
      list->Clear();
    }
    Settle();
    bulk.push_back(Microseconds([&] {
      for (int l = 0; l < 2; ++l) lists[l]->addItems(texts[l]);
    }));
    // For scale: the same bulk add into plain combo boxes of the same size.
    QComboBox plain[2];
    for (QComboBox &box : plain) box.setFixedSize(220, 22);
    plainBulk.push_back(Microseconds([&] {
      for (int l = 0; l < 2; ++l) plain[l].addItems(texts[l]);
    }));
  }

  const double phases = Median(download) + Median(read) + Median(fill);
  std::printf("runs %d, 100 KB list page with two selects of 170 options, medians\n", runs);
  std::printf("list load (LoaderTimerTimer)        %10.0f us\n", Median(load));
  std::printf("  download                          %10.0f us  %5.1f%%\n", Median(download), 100 * Median(download) / phases);
  std::printf("  reading                           %10.0f us  %5.1f%%\n", Median(read), 100 * Median(read) / phases);
  std::printf("  Fill of both lists, shown window  %10.0f us  %5.1f%%\n", Median(fill), 100 * Median(fill) / phases);
  std::printf("    adding the entries alone          %10.0f us\n", Median(addOnly));
  std::printf("    as many message passes alone      %10.0f us\n", Median(eventsOnly));
  std::printf("    sorting alone                     %10.0f us\n", Median(sort));
  std::printf("bulk addItems of the same texts     %10.0f us\n", Median(bulk));
  std::printf("  the same into plain QComboBoxes   %10.0f us\n", Median(plainBulk));
  std::printf("Convert up to the worker's start    %10.0f us\n", Median(convert));
  std::printf("HTTPThreadTerminate + ParseResult   %10.0f us\n", Median(terminate));
  std::printf("ratio fill-passes %.2f\n", Median(fill) / (Median(addOnly) + Median(eventsOnly)));
  std::printf("ratio fill %.2f\n", Median(fill) / Median(bulk));
  return 0;
}
