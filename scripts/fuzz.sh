#!/usr/bin/env bash
# Builds the fuzz targets of training/fuzz and midi/fuzz with clang in build-fuzz and runs each
# for a while:
#   fuzz.sh [SECONDS_EACH] [TARGET...]     (default 30 s each, every target)
# New inputs gather in build-fuzz/corpus/TARGET (the committed seeds in */fuzz/corpus stay as
# they are); a finding is written to build-fuzz/findings/ and makes the script fail.
# Inputs may grow to 128 KiB, so seeds of long titles, many chords or a long history are read
# whole and mutated as they are.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then targets=(menus_fuzz records_fuzz journal_fuzz inifile_fuzz soundfont_fuzz); fi

echo "== Fuzzing ${targets[*]}, ${seconds} s each"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTONFALO_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$root/build-fuzz" -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$root/build-fuzz/findings"
for target in "${targets[@]}"; do
  name="${target%_fuzz}"
  layer=training
  [[ -d "$root/midi/fuzz/corpus/$name" ]] && layer=midi
  corpus="$root/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  echo "-- $target"
  "$root/build-fuzz/$layer/fuzz/$target" "$corpus" "$root/$layer/fuzz/corpus/$name" \
    -max_total_time="$seconds" -max_len=131072 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$root/build-fuzz/findings/$name-" >"$root/build-fuzz/$name.log" 2>&1 &&
    status=0 || status=$?
  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::|==|SUMMARY|INFO: Seed|.*ERROR)' "$root/build-fuzz/$name.log" || true
  if ((status != 0)); then
    echo "$target failed with status $status: $root/build-fuzz/$name.log" >&2
    exit 1
  fi
  if ls "$root/build-fuzz/findings/$name-"* >/dev/null 2>&1; then
    echo "$target found inputs that fail: $root/build-fuzz/findings/$name-*" >&2
    exit 1
  fi
done
