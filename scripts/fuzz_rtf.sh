#!/usr/bin/env bash
# Builds the libFuzzer target of the bullet-list RTF replacement with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for a bounded time. Not part of the test suite.
#   scripts/fuzz_rtf.sh [seconds]      (default 300; the work folder is build-fuzz/)
# A crash leaves its input as build-fuzz/crash-*; replay it with
#   build-fuzz/rtf_replacement_fuzz build-fuzz/crash-<id>
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
work=${TAVRO_FUZZ_DIR:-build-fuzz}
mkdir -p "$work/corpus"

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -Isrc \
  tests/fuzz/rtf_replacement_fuzz.cpp \
  src/core/rtf/bullet_points.cpp src/core/rtf/powerpoint_rtf_replacement.cpp \
  src/core/rtf/rtf_escape.cpp src/core/text/utf8.cpp \
  -o "$work/rtf_replacement_fuzz"

# Seeds: the list fixture with its own plain text and correction.
{
  printf 'Hej\nverden\nVi m\xc3\xb8des p\xc3\xa5 caf\xc3\xa9en kl. 9\n\0'
  printf 'Hej!\r\nVerden\n  \xf0\x9f\x98\x80 \n\0'
  cat tests/unit/rtf/fixtures/bullet_list.rtf
} >"$work/corpus/seed-bullet-list"
printf '{a}\\b\0{A}\\B\0{\\rtf1 \\{a\\}\\\\b}' >"$work/corpus/seed-escapes"

"$work/rtf_replacement_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus"
