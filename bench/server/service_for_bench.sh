# Sourced by the service's benchmarks: a private work folder ($work), the built service started in
# the background, and every process started here stopped, and $work removed, when the script exits.
work="$(mktemp -d)"
started_pids=()
stop_started() {
  for pid in "${started_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${started_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop_started EXIT

# start_service BUILD SERVICE-OPTION...: starts BUILD's service with the options (which name its
# --port or its --unix-socket) and waits until /healthz answers there; its stderr goes to
# $work/service-<n>.log. Stops the benchmark if the service does not answer within a minute.
start_service() {
  local build=$1
  shift
  local health=(http://127.0.0.1:8790/healthz) args=("$@") i
  for ((i = 0; i + 1 < ${#args[@]}; i++)); do
    case ${args[i]} in
      --port) health=("http://127.0.0.1:${args[i + 1]}/healthz") ;;
      --unix-socket) health=(--unix-socket "${args[i + 1]}" http://localhost/healthz) ;;
    esac
  done
  local log="$work/service-${#started_pids[@]}.log"
  "$build/server/tavro-correction-service" "$@" 2>"$log" &
  started_pids+=($!)
  for _ in $(seq 1 120); do
    curl -sf "${health[@]}" >/dev/null && return 0
    sleep 0.5
  done
  echo "the service did not answer ${health[*]} within a minute; its log:" >&2
  cat "$log" >&2
  exit 1
}
