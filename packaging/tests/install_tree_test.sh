#!/usr/bin/env bash
# Installs the build folder into a temporary prefix and checks what lands there: exactly the
# expected files, a desktop entry and metainfo that their validators accept and that point at
# the installed program and icons, and icons of the sizes their folders promise. Then removes
# what install_manifest.txt lists, as the README tells, and nothing is left. The prefix holds
# a space, as a home folder may.
# install_tree_test.sh BUILD_FOLDER APP_ID PLUGIN_FOLDER
set -euo pipefail
build="$1"
id="$2"
plugins="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/my prefix"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/tonfalo
$plugins/tonfalo-charts.so
$plugins/tonfalo-synth.so
share/applications/$id.desktop
share/doc/tonfalo/LICENSE
share/doc/tonfalo/changelog.gz
share/doc/tonfalo/copyright
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/tonfalo.1.gz
share/metainfo/$id.metainfo.xml"
actual="$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)"
if [[ "$actual" != "$(LC_ALL=C sort <<<"$expected")" ]]; then
  fail "installed files differ:"
  diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") >&2 || true
fi
[[ -x "$prefix/bin/tonfalo" ]] || fail "bin/tonfalo is not executable"

desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $id.desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $id.metainfo.xml"

# The desktop entry starts the installed program by its path, also where PATH does not lead to
# it; it shows the installed icon, and is in Japanese.
entry() { sed -n "s/^$1=//p" "$desktop"; }
[[ "$(entry Exec)" == "\"$prefix/bin/tonfalo\"" ]] || fail "Exec=$(entry Exec) is not the program"
[[ "$(entry TryExec)" == "$prefix/bin/tonfalo" ]] || fail "TryExec=$(entry TryExec) is not the program"
version="$(timeout 60 "$(entry TryExec)" --version)" ||
  fail "the entry's program ended with status $? on --version"
[[ "$version" == "Tonfalo "* ]] || fail "the entry's program printed: $version"
[[ "$(entry Icon)" == "$id" ]] || fail "Icon=$(entry Icon) is not $id"
[[ "$(entry 'Name\[ja\]')" == Tonfalo ]] || fail "no Japanese name"
[[ -n "$(entry 'Comment\[ja\]')" ]] || fail "no Japanese comment"
[[ "$(entry Categories)" == "Education;Music;" ]] || fail "Categories=$(entry Categories)"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
grep -q '<p xml:lang="ja">' "$metainfo" || fail "the metainfo has no Japanese description"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tx1 -j16 -N8 "$1" | tr -d ' \n' | sed 's/^\(.\{8\}\)\(.\{8\}\)$/\1 \2/' |
  { read -r w h; echo "$((16#$w))x$((16#$h))"; }; }
for size in 48 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [[ "$(png_size "$icon")" == "${size}x${size}" ]] || fail "$icon is $(png_size "$icon")"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the SVG icon is no SVG"
cmp -s "$prefix/share/doc/tonfalo/LICENSE" "$(dirname "$0")/../../LICENSE" || fail "LICENSE differs"

# Uninstalling as the README says removes every installed file.
xargs -d '\n' rm -f <"$build/install_manifest.txt"
left="$(cd "$prefix" && find . -type f -printf '%P\n')"
[[ -z "$left" ]] || fail "removing install_manifest.txt's files left: $left"

if ((failures > 0)); then exit 1; fi
echo "installed tree OK: $(wc -l <<<"$actual") files"
