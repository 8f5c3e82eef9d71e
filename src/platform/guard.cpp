/*
 * Keeps one process-wide reporter in a function-local static, which SetErrorReporter swaps and
 * ReportError calls; with none set, ErrorMessage's text goes to standard error.
 */
#include "platform/guard.h"

#include <cstdio>

namespace tavolen {
namespace {

ErrorReporter &Reporter() {
  static ErrorReporter reporter;
  return reporter;
}

}  // namespace

ErrorReporter SetErrorReporter(ErrorReporter reporter) {
  ErrorReporter previous = std::move(Reporter());
  Reporter() = std::move(reporter);
  return previous;
}

std::string ErrorMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

void ReportError(std::exception_ptr error) noexcept {
  // Anything thrown by the reporter or while building the message ends in the fixed line below, so
  // the noexcept promise holds.
  try {
    if (Reporter()) {
      Reporter()(error);
      return;
    }
    std::fprintf(stderr, "tavolen: %s\n", ErrorMessage(error).c_str());
  } catch (...) {
    std::fputs("tavolen: error while reporting an error\n", stderr);
  }
}

}  // namespace tavolen
