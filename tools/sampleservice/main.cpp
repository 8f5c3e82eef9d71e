// tavolen-sample-service [--rates FILE] [PORT]
//
// A rate service with SAMPLE rates on 127.0.0.1, for trying the program on
// this machine. Without PORT, or with 0, the system picks the port. The port
// is the first line on standard output; the service then runs until SIGTERM
// or SIGINT.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <pthread.h>

#include "fakeservice.h"
#include "sampleservice.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: tavolen-sample-service [--rates FILE] [PORT]\n");
  return 2;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}


}  // namespace

int main(int argc, char **argv) {
  std::string ratesFile;
  long port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rates" && i + 1 < argc) {
      ratesFile = argv[++i];
    } else {
      char *end = nullptr;
      port = std::strtol(arg.c_str(), &end, 10);
      if (arg.empty() || *end != '\0' || port < 0 || port > 65535) return Usage();
    }
  }

  try {
    const tavolen::sample::Converter converter(tavolen::sample::ParseRates(
        ratesFile.empty() ? tavolen::sample::BuiltInRates() : ReadFile(ratesFile)));

    // A shell starts background jobs with SIGINT ignored, and an ignored
    // signal never reaches sigwait: take both back to the default first.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Blocked before the service starts its threads, so that they inherit the
    // mask and the signals reach sigwait below.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    const auto service = std::make_unique<tavolen::fake::Service>(static_cast<std::uint16_t>(port));
    service->Route("/finance/converter", [&converter](const tavolen::fake::Request &request) {
      try {
        if (request.method != "GET")
          return tavolen::fake::Reply::Status(405, "Method Not Allowed", "GET only\n");
        const tavolen::sample::Page page = converter.Get(request.target);
        return tavolen::fake::Reply::Status(page.status, page.reason, page.body);
      } catch (...) {
        return tavolen::fake::Reply::Status(500, "Internal Server Error", "");
      }
    });
    std::printf("%u\n", static_cast<unsigned>(service->Port()));
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop, &signal);
    service->Stop();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "tavolen-sample-service: %s\n", e.what());
    return 1;
  }
  return 0;
}
