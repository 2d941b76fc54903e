#!/usr/bin/env bash
# A normal request's latency while two other clients each send heavy texts without pause: 3000
# characters of distinct 60-letter words, each text new so that the word cache answers nothing.
# Prints p50, p95, p99 and the worst of the normal requests and of /healthz, beside the goal of
# a normal request's p99 of at most 50 ms, and how many heavy texts were answered meanwhile.
#   bench/server/heavy_neighbours_bench.sh [build-dir] [service-threads] [normal-requests]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/test}"
threads="${2:-2}"
requests="${3:-300}"
source "$root/bench/server/service_for_bench.sh"
socket="$work/service.sock"
# No word cache: each normal request is decided afresh, as a new text would be.
start_service "$build" --unix-socket "$socket" --threads "$threads" --no-word-cache
python3 "$root/bench/server/heavy_neighbours.py" "$socket" "$requests"
