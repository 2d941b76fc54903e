#!/usr/bin/env bash
# Builds the libFuzzer target of the correction service with the fuzz preset (clang,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs it for a bounded time: the real engine
# with the real data files (tokeniser, candidate search, context rules, compounds), the /correct
# body handler and the request guard (Host/Origin). Then it replays the corpus through a build with
# source coverage and prints the coverage of the service's files. Not part of the test suite.
#   scripts/fuzz_service.sh [seconds]      (default 120; the work folder is build/fuzz/service/)
#   TAVRO_FUZZ_COVERAGE=0 skips the coverage build and report.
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
# Seeds: the first byte chooses the part fed (0 Danish text, 1 English text, 2 a request body,
# 3 a request head for the guard).
printf '\000%s' 'Jeg er megt glad for en kop kafe. Vi ses i sommer ferie, f.eks. kl. 10!' >"$work/corpus/seed-da"
printf '\001%s' 'I beleive teh end is near, dont you?  See https://x.dk/a_b or j@x.dk.' >"$work/corpus/seed-en"
printf '\002%s' '{"language":"da","text":"Hej, jeg hedder Jørgen. Jeg kan godt lide fodbolt."}' >"$work/corpus/seed-body"
printf '\002%s' '{"language":1,"text":[]}' >"$work/corpus/seed-bad-body"
printf '\003%s' $'/correct\nHost:localhost' >"$work/corpus/seed-guard"
printf '\007%s' $'http://127.0.0.1:8790/correct?x\nHost:evil.example\nOrigin:http://x' >"$work/corpus/seed-guard-web"
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -len_control=20 -timeout=10 -rss_limit_mb=4096 \
  -dict=tests/fuzz/service.dict -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" \
  2>&1 | tee "$work/fuzz.log" | grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::|==[0-9]+==|invariant)' || true
grep -q '^stat::number_of_executed_units' "$work/fuzz.log" || {
  echo "the fuzzer stopped early; see $work/fuzz.log" >&2
  exit 1
}

[ "${TAVRO_FUZZ_COVERAGE:-1}" = 0 ] && exit 0
# The same target with source coverage, run once over the corpus the fuzzer grew.
coverage=build/fuzz-coverage
cmake --preset fuzz -B "$coverage" -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$coverage" --target service_fuzz
rm -f "$work"/coverage-*.profraw
LLVM_PROFILE_FILE="$work/coverage-%p.profraw" "$coverage/tests/fuzz/service_fuzz" -runs=0 \
  -rss_limit_mb=4096 "$work/corpus" >/dev/null 2>&1
llvm-profdata merge -sparse "$work"/coverage-*.profraw -o "$work/coverage.profdata"
llvm-cov report "$coverage/tests/fuzz/service_fuzz" -instr-profile="$work/coverage.profdata" \
  "$PWD/server/src" | sed "s|$PWD/||" | tee "$work/coverage.txt"
echo "corpus: $(find "$work/corpus" -type f | wc -l) inputs; coverage report: $work/coverage.txt"
