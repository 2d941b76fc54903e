#!/usr/bin/env bash
# Builds the libFuzzer target of the correction service's input handling (tokeniser, Latin-1
# conversions, the /correct body handler) with the fuzz preset (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), and runs it for a bounded time. Not part of the test suite.
#   scripts/fuzz_service.sh [seconds]      (default 120; the work folder is build/fuzz/service/)
# A crash leaves its input as build/fuzz/service/crash-*; replay it with
#   build/fuzz/tests/fuzz/service_fuzz build/fuzz/service/crash-<id>
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
work=${TAVRO_FUZZ_DIR:-build/fuzz/service}
mkdir -p "$work/corpus"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target service_fuzz
fuzzer=build/fuzz/tests/fuzz/service_fuzz
# Seeds: a few requests and texts that exercise each branch.
printf '%s' '{"language":"da","text":"Hej, jeg hedder Jørgen. Se https://x.dk/a_b eller j@x.dk!"}' >"$work/corpus/seed1"
printf '%s' '{"language":"en","text":"don’t  teh\r\nWORLD 3D f.eks. e-mail"}' >"$work/corpus/seed2"
printf '%s' '{"language":1,"text":[]}' >"$work/corpus/seed3"
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=5 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus"
