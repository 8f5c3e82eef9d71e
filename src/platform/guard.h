#pragma once

#include <exception>
#include <functional>
#include <string>

// Qt is built without exceptions, so no exception may unwind through a Qt
// frame. Every entry point that the event loop calls into our code runs its
// handler through Guarded(), which hands a caught error to the installed
// reporter (the application's standard error report).
namespace tavolen {

using ErrorReporter = std::function<void(std::exception_ptr)>;

// Replaces the reporter; returns the previous one. With none installed,
// errors are written to standard error.
ErrorReporter SetErrorReporter(ErrorReporter reporter);

// Hands the error to the reporter. Never throws.
void ReportError(std::exception_ptr error) noexcept;

// The message of an error as the report shows it.
std::string ErrorMessage(std::exception_ptr error);

template <class F>
void Guarded(F &&handler) noexcept {
  try {
    handler();
  } catch (...) {
    ReportError(std::current_exception());
  }
}

// Wraps a handler for connect(): the returned callable runs it guarded.
template <class F>
auto GuardedSlot(F handler) {
  return [handler = std::move(handler)](auto &&...args) mutable noexcept {
    Guarded([&] { handler(std::forward<decltype(args)>(args)...); });
  };
}

}  // namespace tavolen
