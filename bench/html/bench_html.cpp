// Reader throughput and heap side by side with libxml2's HTML parser on the
// same bytes, and the reader's time on pages built to make it slow. Ends with
// the lines "ratio reader-100k", "ratio reader-5m" and "ratio heap" (ours
// over libxml2's); figures are medians over the repetitions.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pages.h"
#include "platform/html/htmldocument.h"

namespace {

// Tells libxml2 to report no errors or warnings and to make no network access, so its time covers
// the parse alone.
constexpr int kLibXml2Options = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

// Each iteration builds and destroys a fresh document, so the timing includes the tree's
// construction and teardown. DoNotOptimize on the element count keeps the read from being
// optimized away.
void ReadOurs(benchmark::State &state, const QByteArray *page) {
  for (auto _ : state) {
    THTMLDocument document;
    ReadHTMLFile(document, *page);
    benchmark::DoNotOptimize(document.ElementCount());
  }
  // The bytes-processed total becomes the bytes_per_second counter that TCollector reads.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * page->size());
}

void ReadLibXml2(benchmark::State &state, const QByteArray *page) {
  for (auto _ : state) {
    // The encoding is forced to UTF-8, and the document is freed inside the loop, so both readers
    // pay for teardown.
    htmlDocPtr document =
        htmlReadMemory(page->constData(), int(page->size()), nullptr, "UTF-8", kLibXml2Options);
    benchmark::DoNotOptimize(document);
    xmlFreeDoc(document);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * page->size());
}

// mallinfo2 is glibc's. uordblks counts arena bytes in use and hblkhd counts mmapped bytes, so
// large blocks that glibc serves by mmap are counted too.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Bytes of heap that the finished document holds, per byte of the page.
double OurHeapPerByte(const QByteArray &page) {
  const std::size_t before = HeapInUse();
  auto document = std::make_unique<THTMLDocument>();
  ReadHTMLFile(*document, page);
  // The reading is taken while the document is still alive; the unique_ptr frees it only on
  // return.
  const std::size_t after = HeapInUse();
  return double(after - before) / double(page.size());
}

double LibXml2HeapPerByte(const QByteArray &page) {
  const std::size_t before = HeapInUse();
  htmlDocPtr document =
      htmlReadMemory(page.constData(), int(page.size()), nullptr, "UTF-8", kLibXml2Options);
  // The reading is taken before xmlFreeDoc, matching OurHeapPerByte. Both results are differences
  // of a process-wide counter, so anything else allocated in between counts as well.
  const std::size_t after = HeapInUse();
  xmlFreeDoc(document);
  return double(after - before) / double(page.size());
}

struct TFigure {
  // The NaN defaults carry through when a benchmark is missing from the runs. Its ratios become
  // NaN, and every >=, <= and < check on them is false, so the target prints "NOT MET".
  double BytesPerSecond = NAN;
  double Seconds = NAN;  // per iteration
};

// Shows the runs as usual and keeps each benchmark's median (or its only
// run when there are no repetitions).
class TCollector : public benchmark::ConsoleReporter {
 public:
  // With repetitions, only the median aggregate of each name is kept and the per-repetition runs
  // are skipped. Without them, the single iteration run is kept. The adjusted real time is in the
  // run's display unit, so 2500 in microseconds divided by 1e6 gives 0.0025 s.
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      TFigure &figure = Figures[run.run_name.str()];
      const auto rate = run.counters.find("bytes_per_second");
      if (rate != run.counters.end()) figure.BytesPerSecond = rate->second.value;
      figure.Seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }
  std::map<std::string, TFigure> Figures;
};

double MBps(const TFigure &figure) { return figure.BytesPerSecond / 1e6; }

const char *Verdict(bool met) { return met ? "met" : "NOT MET"; }

}  // namespace

int main(int argc, char **argv) {
  // Sets up libxml2 once before any read.
  xmlInitParser();
  const QByteArray listPage = benchpages::ListPage();
  const QByteArray largePage = benchpages::LargePage();
  const std::vector<benchpages::TPathologicalPage> pathological = benchpages::PathologicalPages();

  // Heap first, on a quiet heap, after one read of each kind has set up
  // whatever either reader keeps for the whole run.
  OurHeapPerByte(listPage);
  LibXml2HeapPerByte(listPage);
  // The heap ratio in the targets comes from the list page; the 5 MB figures are only printed.
  const double ourHeap = OurHeapPerByte(listPage), libxml2Heap = LibXml2HeapPerByte(listPage);
  const double ourHeapLarge = OurHeapPerByte(largePage);
  const double libxml2HeapLarge = LibXml2HeapPerByte(largePage);

  // The benchmarks keep pointers to these pages, which stay valid because the pages are main's
  // locals and outlive RunSpecifiedBenchmarks.
  benchmark::RegisterBenchmark("reader/ours/list-100k", ReadOurs, &listPage)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("reader/libxml2/list-100k", ReadLibXml2, &listPage)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("reader/ours/page-5m", ReadOurs, &largePage)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("reader/libxml2/page-5m", ReadLibXml2, &largePage)
      ->Unit(benchmark::kMillisecond);
  // Only the reader in this program is run on the pathological pages.
  for (const auto &page : pathological)
    benchmark::RegisterBenchmark(("pathological/ours/" + page.Name).c_str(), ReadOurs, &page.Bytes)
        ->Unit(benchmark::kMillisecond);

  // Medians of five repetitions unless the command line says otherwise.
  std::vector<char *> args(argv, argv + argc);
  // args points into these strings, so they must stay alive through Initialize.
  std::string repetitions = "--benchmark_repetitions=5";
  std::string aggregatesOnly = "--benchmark_display_aggregates_only=true";
  bool repetitionsGiven = false;
  // The prefix compare covers the 23 characters of "--benchmark_repetitions". Any such flag, with
  // or without a value, drops both defaults, including aggregates-only.
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) repetitionsGiven = true;
  if (!repetitionsGiven) {
    args.push_back(repetitions.data());
    args.push_back(aggregatesOnly.data());
  }
  int count = int(args.size());
  // Initialize removes the flags it recognizes and lowers count. Any argument left over makes the
  // program exit with 1.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  TCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  auto &figures = collector.Figures;
  const TFigure ours100k = figures["reader/ours/list-100k"];
  const TFigure libxml2100k = figures["reader/libxml2/list-100k"];
  const TFigure ours5m = figures["reader/ours/page-5m"];
  const TFigure libxml25m = figures["reader/libxml2/page-5m"];
  // A ratio above 1 means ours moves more MB/s. For largeOverSmall, 400 against 500 MB/s gives
  // 0.8, which just meets its target.
  const double ratio100k = MBps(ours100k) / MBps(libxml2100k);
  const double ratio5m = MBps(ours5m) / MBps(libxml25m);
  const double largeOverSmall = MBps(ours5m) / MBps(ours100k);
  const double ratioHeap = ourHeap / libxml2Heap;

  std::printf("\nPages: list page %lld bytes, large page %lld bytes (MB = 10^6 bytes)\n",
              static_cast<long long>(listPage.size()), static_cast<long long>(largePage.size()));
  std::printf("%-26s %12s %12s %10s\n", "throughput (median)", "ours MB/s", "libxml2 MB/s",
              "ratio");
  std::printf("%-26s %12.1f %12.1f %10.2f\n", "list page 100 KB", MBps(ours100k), MBps(libxml2100k),
              ratio100k);
  std::printf("%-26s %12.1f %12.1f %10.2f\n", "generated page 5 MB", MBps(ours5m), MBps(libxml25m),
              ratio5m);
  std::printf("%-26s %12.2f %12.2f %10.2f\n", "heap bytes per input byte", ourHeap, libxml2Heap,
              ratioHeap);
  std::printf("%-26s %12.2f %12.2f %10.2f\n", "  the same on the 5 MB page", ourHeapLarge,
              libxml2HeapLarge, ourHeapLarge / libxml2HeapLarge);
  std::printf("\nPathological inputs, ours (median ms per MB):\n");
  bool pathologicalMet = true;
  for (const auto &page : pathological) {
    const TFigure figure = figures["pathological/ours/" + page.Name];
    // Seconds per iteration times 1e3, divided by the size in MB. For example, 0.012 s on a
    // 1,000,003-byte page gives about 12.0 ms/MB.
    const double msPerMB = figure.Seconds * 1e3 / (double(page.Bytes.size()) / 1e6);
    // One page at or above 50 ms/MB, or one NaN figure, makes the pathological target fail.
    pathologicalMet = pathologicalMet && msPerMB < 50;
    std::printf("  %-24s %8.2f ms/MB\n", page.Name.c_str(), msPerMB);
  }
  std::printf("\nTargets:\n");
  std::printf("  throughput >= 8x libxml2 on the list page     %.2f  %s\n", ratio100k,
              Verdict(ratio100k >= 8));
  std::printf("  throughput >= 8x libxml2 on the 5 MB page     %.2f  %s\n", ratio5m,
              Verdict(ratio5m >= 8));
  std::printf("  5 MB page at >= 0.8 of the list page's MB/s   %.2f  %s\n", largeOverSmall,
              Verdict(largeOverSmall >= 0.8));
  std::printf("  heap <= 0.5 of libxml2's                      %.2f  %s\n", ratioHeap,
              Verdict(ratioHeap <= 0.5));
  std::printf("  each pathological 1 MB input under 50 ms            %s\n",
              Verdict(pathologicalMet));
  std::printf("\nratio reader-100k %.2f\nratio reader-5m %.2f\nratio heap %.2f\n", ratio100k,
              ratio5m, ratioHeap);
  return 0;
}
