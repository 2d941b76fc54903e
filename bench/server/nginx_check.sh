#!/usr/bin/env bash
# Runs server/deploy/nginx.conf on loopback in front of two service instances, with a throw-away
# self-signed certificate, and checks a correction, the health endpoint and the body cap through
# TLS. Every process it starts is stopped on exit.
#   bench/server/nginx_check.sh [build-dir, default build/test]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/test}"
source "$root/bench/server/service_for_bench.sh"

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" -keyout "$work/privkey.pem" -out "$work/fullchain.pem" 2>/dev/null
sed -e "s#/etc/tavro/tls/#$work/#g" -e "s#/run/tavro-nginx.pid#$work/nginx.pid#" \
  "$root/server/deploy/nginx.conf" > "$work/nginx.conf"
mkdir -p "$work/tmp"
nginx -t -q -p "$work/tmp" -c "$work/nginx.conf"

for port in 8791 8792; do
  start_service "$build" --port "$port" --threads 1
done
nginx -p "$work/tmp" -c "$work/nginx.conf" -g "daemon off;" &
started_pids+=($!)
for _ in $(seq 1 120); do
  curl -sf --cacert "$work/fullchain.pem" https://127.0.0.1:8443/healthz >/dev/null && break
  sleep 0.5
done

fail=0
check() {  # name expected actual
  if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: expected [$2], got [$3]"; fail=1; fi
}
url=https://127.0.0.1:8443
answer=$(curl -s --cacert "$work/fullchain.pem" -X POST "$url/correct" \
  -H 'Content-Type: application/json' -d '{"language":"en","text":"I beleive it"}')
check "correction through TLS" '{"correctedText":"I believe it"}' "$answer"
for _ in 1 2 3 4; do  # both instances answer in turn
  answer=$(curl -s --cacert "$work/fullchain.pem" -X POST "$url/correct" -d '{"language":"da","text":"en kop kafe"}')
  check "round robin" '{"correctedText":"en kop kaffe"}' "$answer"
done
check "health" 200 "$(curl -s -o /dev/null -w '%{http_code}' --cacert "$work/fullchain.pem" "$url/healthz")"
head -c 70000 /dev/zero | tr '\0' 'a' > "$work/big"
check "body cap" 413 "$(curl -s -o /dev/null -w '%{http_code}' --cacert "$work/fullchain.pem" -X POST --data-binary @"$work/big" "$url/correct")"
check "GET /correct refused" 403 "$(curl -s -o /dev/null -w '%{http_code}' --cacert "$work/fullchain.pem" "$url/correct")"
check "HTTP/2" 2 "$(curl -s -o /dev/null -w '%{http_version}' --http2 --cacert "$work/fullchain.pem" "$url/healthz")"
exit $fail
