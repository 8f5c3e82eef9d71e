// Starts the program and a bare Qt window alternately, several times each,
// on the offscreen platform, and prints the medians of the time to the first
// paint and to the idle event loop, the peak RSS, and the ratio of the two
// start-ups (ours over bare, to the idle loop).
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Sample {
  double paintMs;
  double idleMs;
  long rssKiB;
};

long long Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

bool RunOnce(const std::string &program, Sample &sample) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
  pid_t pid = 0;
  const long long started = Now();
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return false;
  }
  char buffer[256] = {};
  ssize_t got = 0, n = 0;
  while ((n = read(pipeFds[0], buffer + got, sizeof buffer - 1 - got)) > 0) got += n;
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long long paintNs = 0, idleNs = 0;
  long rss = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(buffer, "%lld %lld %ld", &paintNs, &idleNs, &rss) != 3)
    return false;
  sample = {(paintNs - started) / 1e6, (idleNs - started) / 1e6, rss};
  return true;
}

template <class F>
double Median(const std::vector<Sample> &samples, F field) {
  std::vector<double> values;
  for (const Sample &s : samples) values.push_back(field(s));
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TAVOLEN_PROBE BARE_PROBE [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::atoi(argv[3]) : 15;
  char home[] = "/tmp/tavolen-startup-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("HOME", home, 1);
  setenv("XDG_CONFIG_HOME", (std::string(home) + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string runtime = std::string(home) + "/run";
  if (mkdir(runtime.c_str(), 0700) == 0) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  std::vector<Sample> ours, bare;
  Sample s{};
  // One warm-up each, so both find the libraries in the page cache.
  if (!RunOnce(argv[1], s) || !RunOnce(argv[2], s)) {
    std::fprintf(stderr, "a probe failed to run\n");
    return 1;
  }
  for (int i = 0; i < runs; ++i) {
    if (!RunOnce(argv[1], s)) return 1;
    ours.push_back(s);
    if (!RunOnce(argv[2], s)) return 1;
    bare.push_back(s);
  }
  auto paint = [](const Sample &x) { return x.paintMs; };
  auto idle = [](const Sample &x) { return x.idleMs; };
  auto rss = [](const Sample &x) { return static_cast<double>(x.rssKiB); };
  std::printf("runs %d each, offscreen platform, medians\n", runs);
  std::printf("%-8s %14s %14s %14s\n", "", "first paint ms", "idle loop ms", "peak RSS KiB");
  std::printf("%-8s %14.1f %14.1f %14.0f\n", "tavolen", Median(ours, paint), Median(ours, idle), Median(ours, rss));
  std::printf("%-8s %14.1f %14.1f %14.0f\n", "bare", Median(bare, paint), Median(bare, idle), Median(bare, rss));
  std::printf("ratio startup %.2f\n", Median(ours, idle) / Median(bare, idle));
  return 0;
}
