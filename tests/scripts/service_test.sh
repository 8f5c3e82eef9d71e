#!/usr/bin/env bash
# How scripts/run.sh starts the sample service: the program starts only once
# the service listens, and not at all when the service cannot start; the
# service is ended when the run ends.
#   service_test.sh SERVICE_SH SAMPLE_SERVICE
set -uo pipefail
service_sh=$1 sample=$2
work=$(mktemp -d)
. "$(dirname "$0")/../../scripts/started.sh"
trap 'end_started "$work"' EXIT

# Each service stand-in notes its pid, to show that nothing is left running.
cat >"$work/sample" <<END
#!/bin/sh
echo \$\$ >"$work/service.pid"
exec "$sample" "\$@"
END
cat >"$work/exits" <<END
#!/bin/sh
echo \$\$ >"$work/service.pid"
echo "stand-in: no rates today" >&2
exit 3
END
cat >"$work/silent" <<END
#!/bin/sh
echo \$\$ >"$work/service.pid"
exec sleep 600
END
chmod +x "$work/sample" "$work/exits" "$work/silent"

# The program's stand-in asks the service for its page and notes the answer.
program() {
  echo started >"$work/started"
  local reply=
  if exec 3<>"/dev/tcp/127.0.0.1/${service_port:-0}"; then
    printf 'GET /finance/converter HTTP/1.0\r\n\r\n' >&3
    read -r reply <&3
    exec 3<&-
  fi
  echo "answer ${reply%$'\r'}" >>"$work/started"
  return 5
}

# run SERVICE PORT WAIT: the steps run.sh takes after its build.
run() {
  rm -f "$work/started" "$work/service.pid"
  (. "$service_sh"; TAVOLEN_SAMPLE_WAIT=$3 run_with_service "$1" "$2" program) >"$work/out" 2>&1
  status=$?
}

failed=0 shown=
fail() {
  echo "FAIL $name: $*"
  [[ $shown == "$name" ]] || sed 's/^/  | /' "$work/out"
  failed=1 shown=$name
}
has() { grep -qF -- "$1" "$work/out" || fail "no \"$1\" in the output"; }
# refused PATTERN...: a non-zero status, the hint, each PATTERN in the
# output, and no program.
refused() {
  ((status != 0)) || fail "status 0"
  has "choose another port: TAVOLEN_SAMPLE_PORT="
  for pattern; do has "$pattern"; done
  [[ ! -e $work/started ]] || fail "the program was started"
}
ended() {
  if [[ -s $work/service.pid ]] && kill -0 "$(cat "$work/service.pid")" 2>/dev/null; then
    fail "the service is still running"
  fi
}
at_once() {
  ! grep -qF "did not listen within" "$work/out" || fail "its exit was not noticed"
}

# A port already taken by a listener of our own.
exec {listener}< <(exec "$sample" 0)
pids+=($!)
read -r -t 60 -u "$listener" taken || { echo "FAIL: the listener did not start"; exit 1; }

name="port taken"
run "$work/sample" "$taken" 60
refused "bind: Address already in use"
at_once
ended

name="service exits"
run "$work/exits" "$taken" 60
refused "stand-in: no rates today"
at_once
ended

name="service never listens"
run "$work/silent" "$taken" 0.2
refused "did not listen within 0.2 s"
ended

name="free port"
run "$work/sample" 0 60
((status == 5)) || fail "status $status, not the program's 5"
grep -qx "answer HTTP/1.0 200 OK" "$work/started" 2>/dev/null ||
  fail "the program did not find the service listening"
ended

exit "$failed"
