#!/usr/bin/env bash
# What pathological texts cost the service, and what they cost everyone else: the time of one
# request with a 10000-letter word, of one with 160 distinct 60-letter words (the longest that are
# still corrected), and of a normal request and /healthz while two of the worst kind run.
#   bench/server/long_word_bench.sh [build-dir, default build/test] [service-threads]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/test}"
threads="${2:-2}"
source "$root/bench/server/service_for_bench.sh"
socket="$work/service.sock"
start_service "$build" --unix-socket "$socket" --threads "$threads"

python3 - "$work" <<'PY'
import json, random, sys
work = sys.argv[1]
random.seed(7)
def save(name, language, text):
    with open(f"{work}/{name}.json", "w") as out:
        json.dump({"language": language, "text": text}, out)
save("endless", "da", "a" * 10000)
# Three different texts, so that the service's word cache answers none of them.
for n in range(3):
    words = ["".join(random.choice("aeiouybcdfghklmnprst") for _ in range(60)) for _ in range(160)]
    save(f"at_cap{n}", "en", " ".join(words))
save("normal", "en", "I beleive we can meet on Tuesday at the ofice.")
PY

# seconds NAME [PATH]: the wall time of one request (a POST of NAME.json to /correct).
seconds() {
  curl -s -o /dev/null -w '%{time_total}' --unix-socket "$socket" --max-time 120 \
    -H 'Content-Type: application/json' --data-binary "@$work/$1.json" http://localhost/correct
}
printf 'one 10000-letter word:        %s s\n' "$(seconds endless)"
printf '160 distinct 60-letter words: %s s\n' "$(seconds at_cap0)"
seconds at_cap1 >/dev/null &
first=$!
seconds at_cap2 >/dev/null &
second=$!
sleep 0.05
printf 'while two of those run:\n'
printf '  normal request:             %s s\n' "$(seconds normal)"
printf '  /healthz:                   %s s\n' \
  "$(curl -s -o /dev/null -w '%{time_total}' --unix-socket "$socket" http://localhost/healthz)"
wait $first $second
