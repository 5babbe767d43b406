#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds Tonfalo and runs every test: a normal
# build, then the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, then the MIDI
# layer under ThreadSanitizer. Exits non-zero when any test fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh" run test

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

echo "== Formatting"
bash "$root/scripts/check-format.sh"

echo "== Build and test"
bash "$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONFALO_TESTS=ON
# Includes the install tests (label "install"): the installed tree and the Debian package.
ctest --test-dir "$root/build" --output-on-failure

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
bash "$root/scripts/build.sh" build-asan -DTONFALO_TESTS=ON -DCMAKE_BUILD_TYPE=Debug -DTONFALO_SANITIZE=address,undefined
ctest --test-dir "$root/build-asan" --output-on-failure

echo "== ThreadSanitizer, MIDI layer"
bash "$root/scripts/build.sh" build-tsan -DTONFALO_TESTS=ON -DCMAKE_BUILD_TYPE=Debug -DTONFALO_SANITIZE=thread -DTONFALO_MIDI_ONLY=ON
ctest --test-dir "$root/build-tsan" --output-on-failure -L midi
bash "$root/scripts/fuzz.sh" 10  # each fuzz target briefly, on its seeds and what it finds
