#!/usr/bin/env bash
# Runs the stages of the test command R times on a loaded machine, to find
# tests whose result depends on speed. In each stage run, K copies of the
# stage's suite run at once (each with its own TMPDIR and its own ctest
# folder) beside L CPU-bound loops. Prints per stage run: clean, or each
# failed test with its output, and anything left in TMPDIR, /dev/shm or
# running; exits non-zero on any. Builds under TAVOLEN_BUILD_ROOT
# (default build/load), so it shares no folder with scripts/test.sh.
#   scripts/load-tests.sh [-s STAGES] [-r RUNS] [-k COPIES] [-l LOOPS]
#                         [-j JOBS] [-t SECONDS]
#   STAGES  comma list of plain,package,asan,tsan,fuzz (default all)
#   RUNS    runs of each stage (3)       COPIES  copies at once (1)
#   LOOPS   busy loops (nproc)           JOBS    ctest -j of a copy (nproc)
#   SECONDS bound on one copy and on the loops of one stage run (3600)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

all_stages=(plain package asan tsan fuzz)
stages_arg=all runs=3 copies=1 loops=$(nproc) limit=3600 jobs_arg=
usage() {
  sed -n '9,14s/^# \{0,1\}//p' "$0" >&2
  exit 2
}
while getopts 's:r:k:l:j:t:h' opt; do
  case $opt in
    s) stages_arg=$OPTARG ;;
    r) runs=$OPTARG ;;
    k) copies=$OPTARG ;;
    l) loops=$OPTARG ;;
    j) jobs_arg=$OPTARG ;;
    t) limit=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 0 ] || usage
for n in "$runs" "$copies" "$limit"; do [[ $n =~ ^[1-9][0-9]*$ ]] || usage; done
[[ $loops =~ ^[0-9]+$ ]] || usage
[ -z "$jobs_arg" ] || [[ $jobs_arg =~ ^[1-9][0-9]*$ ]] || usage
if [ "$stages_arg" = all ]; then
  stages=("${all_stages[@]}")
else
  IFS=, read -ra stages <<<"$stages_arg"
  for s in "${stages[@]}"; do
    [[ " ${all_stages[*]} " == *" $s "* ]] || { echo "unknown stage $s" >&2; usage; }
  done
fi

scripts/deps.sh
export TAVOLEN_BUILD_ROOT
TAVOLEN_BUILD_ROOT=$(realpath -m "${TAVOLEN_BUILD_ROOT:-build/load}")
[ -z "$jobs_arg" ] || export TAVOLEN_JOBS=$jobs_arg
. scripts/suites.sh
mkdir -p "$root"
# One run at a time per build root: they share its reports and ctest folders.
exec 9>"$root/load.lock"
flock -n 9 || { echo "load-tests: another run uses $root" >&2; exit 1; }

# Per-copy ctest folders and the reports live in the build root; the copies'
# TMPDIRs in a short path, since tests put sockets there.
work=$(mktemp -d)
views=$root/load-views
report=$root/load-report
rm -rf "$views" "$report"
mkdir -p "$views" "$report"

# Everything started runs under timeout, which makes itself the leader of a
# process group of its own: $! is that group's id.
started=()
stop_started() {
  local p i
  for p in "${started[@]}"; do kill -TERM -- "-$p" 2>/dev/null || kill -TERM "$p" 2>/dev/null || true; done
  for ((i = 0; i < 100; i++)); do
    local alive=0
    for p in "${started[@]}"; do kill -0 -- "-$p" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  for p in "${started[@]}"; do kill -KILL -- "-$p" 2>/dev/null || true; done
  for p in "${started[@]}"; do wait "$p" 2>/dev/null || true; done
  started=()
}

# Processes still running with a TMPDIR of this run: escaped from their group.
strays() {
  grep -lzs "^TMPDIR=$work/" /proc/[0-9]*/environ 2>/dev/null |
    sed 's|^/proc/\([0-9]*\)/environ$|\1|' | grep -vx "$$" || true
}
end_strays() {
  local p
  for p in $(strays); do kill -KILL "$p" 2>/dev/null || true; done
}

cleanup() {
  trap - EXIT INT TERM HUP
  stop_started
  local left
  left=$(strays)
  if [ -n "$left" ]; then
    echo "load-tests: ending what was still running: $(paste -sd' ' <<<"$left")" >&2
    end_strays
  fi
  rm -rf "$work" "$views"
}
trap cleanup EXIT
trap 'echo "load-tests: interrupted" >&2; exit 130' INT TERM HUP

# One test's output as ctest printed it, shortened to what tells the failure.
test_output() {
  local out=$1 t=$2 body
  body=$(awk -v t="$t" 'p && (/^ *Start +[0-9]+: / || / Test +#[0-9]+: / || /^[0-9]+% tests passed/) {p=0}
                        index($0, ": " t " ") && / Test +#[0-9]+: / {p=1} p' "$out")
  if [ "$(wc -l <<<"$body")" -le 100 ]; then
    echo "$body"
  else
    head -n 3 <<<"$body"
    grep -E 'Failure|ERROR|Expected|Which is|Value of|[Tt]imeout|FAILED|SUMMARY|SEGV|assert' <<<"$body" |
      head -n 40
    echo "[...]"
    tail -n 40 <<<"$body"
  fi
}

# Seeds by content hash, to name the seed a fuzz artifact was made from.
seed_of() {
  local hash=$1
  find "$source_dir/fuzz" -path '*/corpus/*' -type f -exec sha1sum {} + |
    awk -v h="$hash" '$1 == h {print $2}' | sed "s|^$source_dir/||" | head -n 1
}

# A ctest folder for one copy: the build folder's test files, except that the
# fuzz targets' scratch corpora go to the copy's own folder, and ctest's
# Testing/ and the tests' working folders (where libFuzzer drops its
# artifacts) are the copy's.
make_view() {
  local build=$1 view=$2 esc f
  esc=$(printf '%s' "$build" | sed 's/[][\.*^$|]/\\&/g')
  mkdir -p "$view"
  (cd "$build" && find . -name CTestTestfile.cmake) | while read -r f; do
    mkdir -p "$view/$(dirname "$f")"
    sed "s|$esc/\([^'\" ]*-corpus\)|$view/\1|g" "$build/$f" >"$view/$f"
  done
}

suite_args() {
  case $1 in
    tsan) echo "-L thread" ;;
    *) echo "" ;;
  esac
}

echo "== building: ${stages[*]} (log in $report/build-*.log)"
for s in "${stages[@]}"; do
  if [ "$s" = package ]; then
    TAVOLEN_BUILD_ROOT=$root TAVOLEN_JOBS=$jobs scripts/package.sh >"$report/build-package.log" 2>&1 ||
      { tail -n 40 "$report/build-package.log"; exit 1; }
  else
    build_suite "$s" >"$report/build-$s.log" 2>&1 || { tail -n 40 "$report/build-$s.log"; exit 1; }
    # Test discovery writes into the build folder when it is older than the
    # test binaries: done once here, not by copies racing each other.
    ctest --test-dir "$root/$s" -N >/dev/null
  fi
done

stage_runs=0
bad_runs=0
failures=0

# stage_run STAGE RUN: one run of a stage, COPIES at once beside LOOPS.
stage_run() {
  local stage=$1 run=$2 label="$1-$2"
  local dir=$report/$label
  mkdir -p "$dir"
  local shm_before stamp=$work/$label.stamp
  shm_before=$(ls -A /dev/shm)

  local i
  for ((i = 1; i <= loops; i++)); do
    TMPDIR=$work/loops timeout -k 5 "$limit" sh -c 'while :; do :; done' </dev/null &
    started+=($!)
  done

  local problems=() fails=0
  if [ "$stage" = package ]; then
    # Built again under load, as the test command does; one at a time.
    if ! TAVOLEN_BUILD_ROOT=$root TAVOLEN_JOBS=$jobs timeout -k 10 "$limit" scripts/package.sh \
      >"$dir/package.log" 2>&1 </dev/null; then
      problems+=("--- package.sh failed:" "$(tail -n 40 "$dir/package.log")")
      fails=$((fails + 1))
    fi
  fi
  touch "$stamp"

  local c copy_pids=() args
  read -ra args <<<"$(suite_args "$stage")"
  for ((c = 1; c <= copies; c++)); do
    local tmp=$work/t-$label-$c
    mkdir -p "$tmp"
    if [ "$stage" = package ]; then
      local debs=("$root"/package/tavolen_*.deb)
      TMPDIR=$tmp timeout -k 30 "$limit" scripts/check-package.sh "${debs[0]}" \
        >"$dir/copy-$c.out" 2>&1 </dev/null &
    else
      make_view "$root/$stage" "$views/$label-$c"
      (
        export TMPDIR=$tmp
        # run_suite with the copy's ctest folder, bounded.
        ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
          exec timeout -k 30 "$limit" ctest --test-dir "$views/$label-$c" --output-on-failure \
          --no-tests=error -j"$jobs" "${args[@]}"
      ) >"$dir/copy-$c.out" 2>&1 </dev/null &
    fi
    started+=($!)
    copy_pids+=($!)
  done

  local rcs=()
  for c in "${!copy_pids[@]}"; do
    local rc=0
    wait "${copy_pids[c]}" || rc=$?
    rcs+=("$rc")
  done
  stop_started

  local stray
  stray=$(strays)
  if [ -n "$stray" ]; then
    problems+=("--- still running after the run ended:" "$(ps -o pid,pgid,args -p "$(paste -sd, <<<"$stray")" || true)")
    fails=$((fails + 1))
    end_strays
  fi

  local summaries=()
  for ((c = 1; c <= copies; c++)); do
    local out=$dir/copy-$c.out rc=${rcs[c - 1]} tmp=$work/t-$label-$c failed t
    if [ "$stage" = package ]; then
      if [ "$rc" -ne 0 ]; then
        problems+=("--- copy $c: check-package.sh ended with $rc:" "$(tail -n 40 "$out")")
        fails=$((fails + 1))
      else
        summaries+=("$(tail -n 1 "$out")")
      fi
    else
      failed=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$out")
      for t in $failed; do
        problems+=("--- copy $c: failed: $t" "$(test_output "$out" "$t")")
        fails=$((fails + 1))
      done
      if [ "$rc" -ne 0 ] && [ -z "$failed" ]; then
        problems+=("--- copy $c: ctest ended with $rc$([ "$rc" -eq 124 ] && echo " (over $limit s)"):" "$(tail -n 20 "$out")")
        fails=$((fails + 1))
      fi
      [ "$rc" -ne 0 ] || summaries+=("$(grep -o '[0-9]*% tests passed.*' "$out" | head -n 1)")
      local a
      while read -r a; do
        [ -n "$a" ] || continue
        local seed
        seed=$(seed_of "${a##*-}")
        cp "$a" "$dir/copy-$c-$(basename "$a")"
        problems+=("--- copy $c: fuzz artifact $(basename "$a")${seed:+, the seed $seed}")
      done < <(find "$views/$label-$c" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
                 -o -name 'leak-*' -o -name 'slow-unit-*' \))
    fi
    local left
    left=$(find "$tmp" -mindepth 1 -maxdepth 3 | sed "s|^$tmp/||")
    if [ -n "$left" ]; then
      problems+=("--- copy $c: left in TMPDIR:" "$left")
      fails=$((fails + 1))
    fi
    rm -rf "$tmp"
  done
  rm -rf "$views/$label"-*

  local shm_new
  shm_new=$(comm -13 <(sort <<<"$shm_before") <(ls -A /dev/shm | sort))
  if [ -n "$shm_new" ]; then
    problems+=("--- new in /dev/shm:" "$shm_new")
    fails=$((fails + 1))
  fi
  # Copies share the build folder: a test that writes into it may collide.
  local written
  written=$(find "$root/$stage" -newer "$stamp" -type f -not -path '*/Testing/*' 2>/dev/null | head -n 20)
  [ -z "$written" ] || problems+=("--- note: written into $root/$stage during the run:" "$written")
  rm -f "$stamp"

  stage_runs=$((stage_runs + 1))
  failures=$((failures + fails))
  if [ "$fails" -gt 0 ]; then
    bad_runs=$((bad_runs + 1))
    echo "$stage run $run: FAILED ($fails)"
  else
    echo "$stage run $run: clean (${summaries[0]:-})"
  fi
  if [ ${#problems[@]} -gt 0 ]; then
    printf '%s\n' "${problems[@]}" | tee "$dir/problems"
  fi
}

echo "== ${#stages[@]} stages x $runs runs, $copies copies at once, $loops busy loops, ctest -j$jobs"
for ((r = 1; r <= runs; r++)); do
  for s in "${stages[@]}"; do
    stage_run "$s" "$r"
  done
done

echo "load-tests: stages ${stages[*]}; copies $copies; loops $loops; runs $runs;" \
  "$((stage_runs - bad_runs)) of $stage_runs stage runs clean; $failures failures (outputs in $report)"
[ "$failures" -eq 0 ]
