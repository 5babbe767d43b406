#!/usr/bin/env bash
# Builds the Debian package from the build folder, reads it as a packager does and starts the
# unpacked program in a scratch root: lintian finds no error or warning and the program is
# hardened, its dependencies name the libraries it links and the packages it needs at run time,
# and a start and close keeps the learner's files in the right folder.
# deb_package_test.sh BUILD_FOLDER APP_ID PLUGIN_FOLDER
set -euo pipefail
build="$1"
id="$2"
plugins="usr/$3"
scratch="$(mktemp -d)"
pid=
cleanup() {
  if [[ -n "$pid" ]]; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
debs=("$scratch"/package/*.deb)
((${#debs[@]} == 1)) || { echo "FAIL: cpack made ${#debs[@]} packages" >&2; exit 1; }
deb="${debs[0]}"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for package in timgm6mb-soundfont fonts-ipafont-gothic qt6-translations-l10n \
               libqt6widgets6 libqt6gui6 libqt6core6 libfluidsynth3 librtmidi6 zlib1g libc6; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package"
done
[[ "$(dpkg-deb -f "$deb" Package)" == tonfalo ]] || fail "the package is not named tonfalo"
contents="$(dpkg-deb -c "$deb")"
grep -q "\./usr/share/applications/$id.desktop$" <<<"$contents" ||
  fail "the package lacks the desktop entry"

for file in usr/share/doc/tonfalo/copyright usr/share/doc/tonfalo/changelog.gz \
            usr/share/man/man1/tonfalo.1.gz "$plugins/tonfalo-synth.so" "$plugins/tonfalo-charts.so"; do
  grep -q "\./$file$" <<<"$contents" || fail "the package lacks $file"
done

# Errors and warnings fail, and so does a missing hardening feature, which lintian counts as
# information; the other information and pedantic tags are shown.
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed" >&2; exit 1; }
tags="$(lintian --fail-on none --display-info --pedantic --tag-display-limit 0 "$deb")" ||
  fail "lintian could not read the package: status $?"
[[ -z "$tags" ]] || echo "$tags"
if grep -E '^[EW]: |hardening-' <<<"$tags" >/dev/null; then fail "lintian reports the above"; fi

root="$scratch/root"
dpkg -x "$deb" "$root"
program="$root/usr/bin/tonfalo"
[[ -x "$program" ]] || { echo "FAIL: no usr/bin/tonfalo in the package" >&2; exit 1; }

# The one hardening feature lintian does not look at.
grep -q ' __stack_chk_fail@' <<<"$(readelf --dyn-syms -W "$program")" || fail "no stack protector"
# The packaged desktop entry starts the program from PATH.
entry="$root/usr/share/applications/$id.desktop"
[[ "$(sed -n 's/^Exec=//p' "$entry")" == tonfalo ]] || fail "the package's Exec is not tonfalo"
# The changelog's latest entry is this version.
gzip -dc "$root/usr/share/doc/tonfalo/changelog.gz" >"$scratch/changelog"
changelog_version="$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)"
[[ "$changelog_version" == "$(dpkg-deb -f "$deb" Version)" ]] ||
  fail "the changelog's latest version $changelog_version is not the package's"

home="$scratch/home"
runtime="$scratch/runtime"
mkdir -p "$home" "$runtime"
chmod 700 "$runtime"
# A clean user: a temporary HOME with the XDG folders at their defaults, its own instance lock,
# and no JACK server another program runs on this machine.
run_env=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u DISPLAY -u WAYLAND_DISPLAY
         HOME="$home" XDG_RUNTIME_DIR="$runtime" JACK_DEFAULT_SERVER=tonfalo-deb-no-server)

# --version answers without a display and touches nothing.
version="$(cd "$scratch" && "${run_env[@]}" timeout 60 "$program" --version)" ||
  fail "--version ended with status $?"
grep -q Tonfalo <<<"$version" || fail "--version printed: $version"
[[ -z "$(find "$home" -mindepth 1 -print -quit)" ]] || fail "--version touched files in HOME"

# Start on the offscreen platform, wait until a closing signal would run the saves (SIGTERM is
# caught), then close by SIGTERM.
catches_sigterm() {
  local caught
  caught="$(sed -n 's/^SigCgt:\s*//p' "/proc/$1/status" 2>/dev/null)" || return 1
  [[ -n "$caught" ]] && (((16#$caught >> 14) & 1))
}
(cd "$scratch" && exec "${run_env[@]}" QT_QPA_PLATFORM=offscreen "$program") \
  >"$scratch/out.txt" 2>&1 &
pid=$!
for _ in $(seq 1 1200); do
  if ! kill -0 "$pid" 2>/dev/null || catches_sigterm "$pid"; then break; fi
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null && catches_sigterm "$pid"; then
  # The libraries of the built-in synthesizer and of the charts wait until they are needed.
  for library in libfluidsynth libQt6Charts libQt6Network; do
    ! grep -q "/$library" "/proc/$pid/maps" || fail "the started program has loaded $library"
  done
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  pid=
  ((status == 0)) || fail "closing by SIGTERM ended with status $status"
else
  fail "the program did not come up"
  cat "$scratch/out.txt" >&2
fi

# An installed program keeps its files in the user's XDG folders, never beside itself.
folders=("$home/.config/tonfalo" "$home/.local/share/tonfalo" "$home/.local/share/tonfalo")
for file in config.ini menus.dat records.dat; do
  [[ ! -e "$root/usr/bin/$file" ]] || fail "$file was written beside the program"
done
files=(config.ini menus.dat records.dat)
for i in 0 1 2; do
  [[ -s "${folders[i]}/${files[i]}" ]] || fail "no ${folders[i]#"$scratch"/}/${files[i]} after closing"
done
[[ "$(head -c 3 "${folders[0]}/config.ini" 2>/dev/null)" == "[a]" ]] || fail "config.ini has no section [a]"

# With the built-in synthesizer saved as the device, the program opens it at start: it loads
# its plug-in from the installed plug-in folder (whether a sound server answers or not).
printf '[a]\r\ndev=%s\r\n' "$(printf '内蔵シンセサイザー' | iconv -f UTF-8 -t CP932)" \
  >"${folders[0]}/config.ini"
(cd "$scratch" && exec "${run_env[@]}" QT_QPA_PLATFORM=offscreen "$program") \
  >"$scratch/out.txt" 2>&1 &
pid=$!
loaded=
for _ in $(seq 1 600); do
  if grep -q " $root/$plugins/tonfalo-synth.so$" "/proc/$pid/maps" 2>/dev/null; then
    loaded=yes
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n "$loaded" ]] || { fail "the program did not load $plugins/tonfalo-synth.so"; cat "$scratch/out.txt" >&2; }
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || true
pid=

if ((failures > 0)); then exit 1; fi
echo "package OK"
