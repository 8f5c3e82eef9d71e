// Starts the program, a bare Qt window and a bare window with one label
// alternately, several times each, on the offscreen platform, and prints the
// medians of the time to the first paint and to the idle event loop and the
// peak RSS. Then it counts the instructions each one runs up to the idle loop
// under callgrind, which repeats to a fraction of a per cent where wall time
// moves with the machine's load. Ends with the ratios, ours over each
// reference.
//   tavolen-startup-bench OURS BARE LABEL [RUNS [CALLGRIND_RUNS]]
// VALGRIND names the valgrind to use (default: valgrind on the PATH); without
// one the instruction counts are left out.
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Sample {
  double paintMs;
  double idleMs;
  long rssKiB;
};

struct Probe {
  const char *name;
  std::string path;
  std::vector<Sample> samples;
  std::vector<double> instructions;
};

long long Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Runs argv[0] with its stdout read back and its stderr dropped; true when it
// ended with 0 and printed the probe's line.
bool Spawn(const std::vector<std::string> &args, long long &startedNs, std::string &out) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  startedNs = Now();
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return false;
  }
  out.clear();
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && !out.empty();
}

bool RunOnce(const std::string &program, Sample &sample) {
  long long started = 0;
  std::string out;
  if (!Spawn({program}, started, out)) return false;
  long long paintNs = 0, idleNs = 0;
  long rss = 0;
  if (std::sscanf(out.c_str(), "%lld %lld %ld", &paintNs, &idleNs, &rss) != 3) return false;
  sample = {(paintNs - started) / 1e6, (idleNs - started) / 1e6, rss};
  return true;
}

// The instructions up to the idle loop: the first of callgrind's dumps, which
// it writes on entering the probe's idle marker.
bool CountOnce(const std::string &valgrind, const std::string &program, const std::string &dir,
               double &instructions) {
  const std::string outFile = dir + "/callgrind.out";
  long long started = 0;
  std::string out;
  if (!Spawn({valgrind, "--tool=callgrind", "--dump-before=TavolenProbeIdle",
              "--callgrind-out-file=" + outFile, program},
             started, out))
    return false;
  std::ifstream dump(outFile + ".1");
  std::string line;
  bool found = false;
  while (std::getline(dump, line))
    if (line.rfind("summary: ", 0) == 0) {
      instructions = std::atof(line.c_str() + 9);
      found = true;
      break;
    }
  std::remove((outFile + ".1").c_str());
  std::remove(outFile.c_str());
  return found;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <class F>
double Median(const std::vector<Sample> &samples, F field) {
  std::vector<double> values;
  for (const Sample &s : samples) values.push_back(field(s));
  return Median(values);
}

// Which valgrind to use: $VALGRIND, else valgrind on the PATH, else none.
std::string FindValgrind() {
  if (const char *named = std::getenv("VALGRIND"); named && *named) return named;
  const char *path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/valgrind";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

int RemoveEntry(const char *path, const struct stat *, int, FTW *) { return std::remove(path); }

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OURS_PROBE BARE_PROBE LABEL_PROBE [RUNS [CALLGRIND_RUNS]]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 15;
  const int countRuns = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;
  char home[] = "/tmp/tavolen-startup-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("HOME", home, 1);
  setenv("XDG_CONFIG_HOME", (std::string(home) + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string runtime = std::string(home) + "/run";
  if (mkdir(runtime.c_str(), 0700) == 0) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  Probe probes[] = {{"tavolen", argv[1], {}, {}}, {"bare", argv[2], {}, {}}, {"label", argv[3], {}, {}}};
  Probe &ours = probes[0], &bare = probes[1], &label = probes[2];
  int rc = 0;
  Sample s{};
  // One warm-up each, so that all find the libraries in the page cache and
  // ours starts with its settings file written, as it does for a user.
  for (Probe &p : probes)
    if (!RunOnce(p.path, s)) {
      std::fprintf(stderr, "probe %s failed to run\n", p.name);
      rc = 1;
    }
  for (int i = 0; i < runs && rc == 0; ++i)
    for (Probe &p : probes) {
      if (!RunOnce(p.path, s)) {
        std::fprintf(stderr, "probe %s failed to run\n", p.name);
        rc = 1;
        break;
      }
      p.samples.push_back(s);
    }

  const std::string valgrind = rc == 0 ? FindValgrind() : std::string();
  for (int i = 0; i < countRuns && !valgrind.empty() && rc == 0; ++i)
    for (Probe &p : probes) {
      double instructions = 0;
      if (!CountOnce(valgrind, p.path, home, instructions)) {
        std::fprintf(stderr, "probe %s failed under callgrind\n", p.name);
        rc = 1;
        break;
      }
      p.instructions.push_back(instructions);
    }
  nftw(home, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (rc != 0) return rc;

  auto paint = [](const Sample &x) { return x.paintMs; };
  auto idle = [](const Sample &x) { return x.idleMs; };
  auto rss = [](const Sample &x) { return static_cast<double>(x.rssKiB); };
  std::printf("runs %d each, offscreen platform, medians; instructions: %d callgrind runs each\n", runs,
              valgrind.empty() ? 0 : countRuns);
  std::printf("%-8s %14s %14s %14s %18s\n", "", "first paint ms", "idle loop ms", "peak RSS KiB",
              "instructions (M)");
  for (const Probe &p : probes)
    std::printf("%-8s %14.1f %14.1f %14.0f %18.1f\n", p.name, Median(p.samples, paint), Median(p.samples, idle),
                Median(p.samples, rss), Median(p.instructions) / 1e6);
  if (!valgrind.empty())
    std::printf("ratio startup-instr %.2f\n", Median(ours.instructions) / Median(label.instructions));
  else
    std::printf("no valgrind found: instruction counts left out\n");
  std::printf("ratio startup-text %.2f\n", Median(ours.samples, idle) / Median(label.samples, idle));
  std::printf("ratio startup %.2f\n", Median(ours.samples, idle) / Median(bare.samples, idle));
  return 0;
}
