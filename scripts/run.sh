#!/usr/bin/env bash
# Installs what building and running need, builds the program alone (no tests, no benchmarks)
# in build-run/ and starts it. With nothing changed, the build step takes a moment.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh" run
build="$root/build-run"
# Configured once; later builds re-run CMake by themselves when a CMakeLists.txt changes.
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTONFALO_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target tonfalo
exec "$build/app/tonfalo" "$@"
