# Sourced by scripts/run.sh.
#   run_with_service SERVICE PORT PROGRAM [ARG...]
# starts `SERVICE PORT`, waits until it listens, runs PROGRAM and ends the
# service after it, or when the calling script ends. The service prints its
# port once it listens: waiting for that line, not for a connection, keeps a
# foreign listener on the port from passing for it, and its end of output
# shows at once that it exited. It must listen within TAVOLEN_SAMPLE_WAIT
# seconds (default 10). While PROGRAM runs, service_port holds that port.
run_with_service() {
  local service=$1 port=$2 wait=${TAVOLEN_SAMPLE_WAIT:-10} status=0
  shift 2
  exec {service_out}< <(exec "$service" "$port")
  service_pid=$!
  trap end_service EXIT
  read -r -t "$wait" -u "$service_out" service_port || status=$?
  if ((status != 0)) || [[ ! $service_port =~ ^[0-9]+$ ]]; then
    end_service
    if ((status > 128)); then
      echo "tavolen: the sample service did not listen within $wait s" >&2
    fi
    echo "tavolen: the sample service did not start on port $port;" \
      "choose another port: TAVOLEN_SAMPLE_PORT=$((port < 65535 ? port + 1 : port - 1)) scripts/run.sh" >&2
    return 1
  fi
  "$@" {service_out}<&- || status=$?
  end_service
  return "$status"
}

end_service() {
  [[ -n ${service_pid:-} ]] || return 0
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  exec {service_out}<&-
  service_pid=
}
