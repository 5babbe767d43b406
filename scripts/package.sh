#!/usr/bin/env bash
# Builds the Debian package in build-package/ (a Release build of the program alone) and prints
# its path. Install it with: apt install ./build-package/tonfalo_<version>_<arch>.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh" run package
build="$root/build-package"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTONFALO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tonfalo
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/*.deb
