#!/usr/bin/env bash
# Load benchmark of the correction service on loopback with wrk: a 200-character English text
# with two misspellings, POSTed over keep-alive connections, with 16 connections and with 1.
# Prints wrk's requests/s and latency percentiles. Bounded: each run lasts DURATION seconds.
# The same text repeats, so the service's word cache answers nearly every word; pass
# --no-word-cache as the fourth argument to measure every word decided afresh.
#   bench/server/load_bench.sh [build-dir, default build/test] [duration-seconds] [service-threads] [--no-word-cache]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/test}"
duration="${2:-10}"
threads="${3:-2}"
cache_flag="${4:-}"
port=18790
source "$root/bench/server/service_for_bench.sh"
start_service "$build" --port "$port" --threads "$threads" $cache_flag

text="Thank you for the letter you sent last week. I beleive we can meet on Tuesday at the office, and I will bring the documents we talked about. Please tell me if the time does not sute you at all."
body=$(python3 -c 'import json,sys; print(json.dumps({"language":"en","text":sys.argv[1]},separators=(",",":")))' "$text")
printf '%s' "$body" > "$work/body.json"
cat > "$work/post.lua" <<LUA
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
local f = io.open("$work/body.json", "r")
wrk.body = f:read("*a")
f:close()
LUA
echo "text: ${#text} characters; answer: $(curl -s -X POST "http://127.0.0.1:$port/correct" --data-binary @"$work/body.json")"
for connections in 16 1; do
  wrk_threads=$((connections < 2 ? 1 : 2))
  echo "== $connections connection(s), $duration s, service threads $threads, wrk threads $wrk_threads ${cache_flag}"
  wrk -t"$wrk_threads" -c"$connections" -d"${duration}s" --latency -s "$work/post.lua" \
    "http://127.0.0.1:$port/correct" | grep -E "Requests/sec|Latency|50%|75%|90%|99%|requests in|Non-2xx"
done
