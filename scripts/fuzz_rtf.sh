#!/usr/bin/env bash
# Builds the libFuzzer target of the bullet-list RTF replacement (the fuzz preset: clang,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs it for a bounded time. Not part of the
# test suite.
#   scripts/fuzz_rtf.sh [seconds]      (default 300; the work folder is build/fuzz/rtf/)
# A crash leaves its input as build/fuzz/rtf/crash-*; replay it with
#   build/fuzz/tests/fuzz/rtf_replacement_fuzz build/fuzz/rtf/crash-<id>
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
work=${TAVRO_FUZZ_DIR:-build/fuzz/rtf}
mkdir -p "$work/corpus"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target rtf_replacement_fuzz
fuzzer=build/fuzz/tests/fuzz/rtf_replacement_fuzz

# Seeds: the list fixture with its own plain text and correction.
{
  printf 'Hej\nverden\nVi m\xc3\xb8des p\xc3\xa5 caf\xc3\xa9en kl. 9\n\0'
  printf 'Hej!\r\nVerden\n  \xf0\x9f\x98\x80 \n\0'
  cat tests/unit/rtf/fixtures/bullet_list.rtf
} >"$work/corpus/seed-bullet-list"
printf '{a}\\b\0{A}\\B\0{\\rtf1 \\{a\\}\\\\b}' >"$work/corpus/seed-escapes"

"$fuzzer" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus"
