#!/usr/bin/env bash
# Records the built-in synthesizer as the learner hears it, on a busy machine: starts a private
# PulseAudio daemon with a null sink (its own runtime folder, nothing shared with a desktop's
# sound server), plays chords through the built-in synthesizer while four busy loops load the
# machine, records the sink's monitor and reports chords with gaps of silence, how late they came
# (on the recording's clock and on the wall clock) and when their releases sounded. Also prints
# how long closing the synthesizer took.
#
# Silence plays into the sink all the time, as a desktop's other sounds would keep it running:
# an idle null sink renders two seconds of silence at a time and puts a new stream behind them,
# and its monitor would not follow the wall clock through the player's pauses. Run as root, the
# player asks a RealtimeKit on a private system bus for real-time priority, as on a desktop.
#
#   scripts/record-synth.sh [BUILD_DIR] [CHORDS] [LOAD]     (defaults: build 40 4)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
chords="${2:-40}"
load="${3:-4}"
player="$build/midi/bench/synth_chords"
authority="$build/midi/tests/session_authority"
[ -x "$player" ] || { echo "build the synth_chords target first ($player)" >&2; exit 2; }
command -v pulseaudio >/dev/null && command -v pacat >/dev/null ||
  { echo "needs pulseaudio and pulseaudio-utils (scripts/packages-test.txt)" >&2; exit 2; }

work="$(mktemp -d /tmp/tonfalo-record-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -p "$XDG_RUNTIME_DIR/pulse" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse" PULSE_STATE_PATH="$work/state"
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
pulseaudio --daemonize=no --exit-idle-time=-1 --use-pid-file=no -n --realtime=yes --high-priority=yes \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native" \
  --load="module-null-sink sink_name=tonfalo_null rate=48000 channels=2" \
  --load="module-always-sink" >"$work/pulseaudio.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { cat "$work/pulseaudio.log" >&2; exit 1; }
pactl set-default-sink tonfalo_null
pacat --playback --device=tonfalo_null --latency-msec=20 --format=float32le --rate=48000 \
  --channels=2 --raw /dev/zero &
pids+=($!)
sleep 2.5  # past the block of silence the idle sink rendered before

# The recorder stamps what it records with the wall clock at its capture: a null sink's clock may
# run ahead of the wall clock on a busy machine, which would show in the recording as chords
# coming late while a learner, whose ears follow the wall clock, hears them in time.
"$player" record tonfalo_null.monitor "$work/recording.raw" "$work/stamps.txt" &
recorder=$!
pids+=("$recorder")
busy=()
for _ in $(seq "$load"); do
  sh -c 'while :; do :; done' &
  busy+=($!)
  pids+=($!)
done
sleep 0.5
echo "load: $load busy loops beside the machine's own ($(cut -d' ' -f1-3 /proc/loadavg))"
# The player runs as an ordinary user, as a learner does: no real-time priority of its own, only
# what RealtimeKit grants.
as_user=()
rtkit=/usr/libexec/rtkit-daemon
if [ "$(id -u)" = 0 ]; then
  chown -R nobody "$work"
  chmod 755 "$work"  # RealtimeKit, as its own user, reaches the bus socket in here
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  if [ -x "$rtkit" ] && [ -x "$authority" ] && command -v dbus-daemon >/dev/null; then
    cat >"$work/bus.conf" <<EOF_BUS
<busconfig><type>system</type><listen>unix:path=$work/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/>
<allow receive_sender="*"/></policy></busconfig>
EOF_BUS
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/bus"
    dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >"$work/bus.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [ -S "$work/bus" ] && break; sleep 0.1; done
    # A container has no session authority for RealtimeKit to consult: this one says yes.
    "$authority" allow >"$work/authority.log" 2>&1 &
    pids+=($!)
    "$rtkit" --no-canary --max-realtime-priority=20 >"$work/rtkit.log" 2>&1 &
    pids+=($!)
    sleep 1
  fi
fi
[ -n "${DBUS_SYSTEM_BUS_ADDRESS:-}" ] || export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus"
# The one-minute load average climbs slowly: up to two minutes for it to reach 5.
for _ in $(seq 120); do awk '{exit !($1 >= 5)}' /proc/loadavg && break; sleep 1; done
echo "load before playing: $(cut -d' ' -f1-3 /proc/loadavg)"
"${as_user[@]}" "$player" play "$chords" 800 2>"$work/player.err" | tee "$work/play.log" |
  grep -v -e '^chord' -e '^after-silence'
cat "$work/player.err" >&2
if grep -q '通常の優先度' "$work/player.err"; then
  echo "real-time priority: none, the player ran at normal priority (see above)"
else
  echo "real-time priority: granted (RealtimeKit on a private system bus, or SCHED_FIFO)"
fi
sleep 0.5
for pid in "${busy[@]}" "$recorder"; do kill "$pid" 2>/dev/null || true; done
wait "$recorder" 2>/dev/null || true
"$player" analyse "$work/play.log" "$work/recording.raw" "$work/stamps.txt"
