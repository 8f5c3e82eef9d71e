# Sourced by the test scripts: how each test suite is built and run.
#   build_suite NAME      configure and build build/NAME
#   run_suite NAME ARGS   run its tests with ctest, under its sanitizer's options
root=${TAVOLEN_BUILD_ROOT:-build}
jobs=${TAVOLEN_JOBS:-$(nproc)}

suite_options() {
  case $1 in
    plain) echo -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
    asan) echo -DCMAKE_BUILD_TYPE=Debug -DTAVOLEN_SANITIZE=address,undefined ;;
    tsan) echo -DCMAKE_BUILD_TYPE=Debug -DTAVOLEN_SANITIZE=thread ;;
    fuzz) echo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVOLEN_FUZZ=ON -DTAVOLEN_TESTS=OFF ;;
    *) echo "unknown suite $1" >&2; return 1 ;;
  esac
}

build_suite() {
  local name=$1 dir=${2:-$1}
  local -a options
  read -ra options <<<"$(suite_options "$name")"
  if [ "$name" = fuzz ]; then
    CC=clang CXX=clang++ cmake -S . -B "$root/$dir" "${options[@]}"
  else
    cmake -S . -B "$root/$dir" "${options[@]}"
  fi
  cmake --build "$root/$dir" -j"$jobs"
}

run_suite() {
  local name=$1 dir=$2
  shift 2
  ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$root/$dir" --output-on-failure --no-tests=error -j"$jobs" "$@"
}
