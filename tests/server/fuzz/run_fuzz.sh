#!/usr/bin/env bash
# Fuzzes the service's tokeniser and JSON handling with libFuzzer (clang, with AddressSanitizer
# and UndefinedBehaviorSanitizer) for a bounded time. Not part of ctest.
#   tests/server/fuzz/run_fuzz.sh [seconds=120] [work-dir=build/fuzz-service]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
seconds="${1:-120}"
work="${2:-$root/build/fuzz-service}"
mkdir -p "$work/corpus"
src="$root/server/src"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src" "$root/tests/server/fuzz/service_fuzz.cpp" "$src/tokeniser.cpp" "$src/latin1_text.cpp" \
  "$src/request_handler.cpp" "$src/case_pattern.cpp" "$src/language.cpp" -o "$work/service_fuzz"
# Seeds: a few requests and texts that exercise each branch.
printf '%s' '{"language":"da","text":"Hej, jeg hedder Jørgen. Se https://x.dk/a_b eller j@x.dk!"}' > "$work/corpus/seed1"
printf '%s' '{"language":"en","text":"don’t  teh\r\nWORLD 3D f.eks. e-mail"}' > "$work/corpus/seed2"
printf '%s' '{"language":1,"text":[]}' > "$work/corpus/seed3"
"$work/service_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=5 \
  -artifact_prefix="$work/" "$work/corpus"
