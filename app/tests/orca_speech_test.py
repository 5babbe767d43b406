#!/usr/bin/python3
"""End to end: what the Orca screen reader speaks while a learner takes a test by keyboard.

Starts, all private to this run: an X server (Xvfb), a D-Bus session bus, the AT-SPI bus, Orca
with its debug output on a pseudo-terminal (so every line arrives at once) and its speech going
nowhere, and the built program with a short menu of its own. It then answers the test with
key presses sent through the X server, as a learner at the keyboard would, and reads what
Orca's speech layer says it speaks ("SPEECH OUTPUT: '...'"): the question counter after every
answer, the end of the test with its result, and status line messages.

Usage: orca_speech_test.py PROGRAM [--keep]   (--keep: leave the run's folder for a look)
Exit status: 0 spoken as expected, 1 not, 77 skipped (another Orca of this user is running:
Orca refuses to start beside it, and this test never stops a screen reader someone relies on).
"""

import os
import pty
import re
import secrets
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import tty
import zlib

SKIP = 77
# Limits for a busy machine: nothing here takes more than a few seconds when the machine is idle.
START_LIMIT = 90  # each service up, the program's window on the screen
SPEECH_LIMIT = 60  # Orca speaks what a step should make it speak
RUN_LIMIT = 600  # the whole run; the ctest timeout is above this, so cleanup always runs
QUESTIONS = 3

# Where the run's processes are found at the end, whoever started them (the D-Bus daemons
# start services of their own): every process of the run carries this variable.
RUN_MARK = "TONFALO_ORCA_RUN"


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


def utf8_to_cp932(text):
    return text.encode("cp932")


def menu_bytes(title, question_count, chords):
    """The menu stream form: question count, title, chords (notes, name); integers are 32-bit
    little-endian and texts their CP932 byte length followed by the bytes."""

    def text(value):
        data = utf8_to_cp932(value)
        return struct.pack("<i", len(data)) + data

    out = struct.pack("<i", question_count) + text(title) + struct.pack("<i", len(chords))
    for notes, name in chords:
        out += struct.pack("<i", len(notes)) + b"".join(struct.pack("<i", n) for n in notes)
        out += text(name)
    return out


class OrcaDebug:
    """Orca's debug output, read from the master side of a pseudo-terminal: Orca opens its debug
    file as a terminal, which Python writes line by line instead of in 8 KiB blocks."""

    def __init__(self, copy_path):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)  # no CR added to line ends, nothing echoed
        self.path = os.ttyname(self.slave)
        self.lines = []
        self.watch = lambda: None  # raises Failure when a process of the run has ended
        self.changed = threading.Condition()
        self.copy = open(copy_path, "w", encoding="utf-8", errors="replace")
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                break
            if not chunk:
                break
            pending += chunk
            *complete, pending = pending.split(b"\n")
            if not complete:
                continue
            texts = [line.decode("utf-8", "replace") for line in complete]
            self.copy.write("\n".join(texts) + "\n")
            self.copy.flush()
            with self.changed:
                self.lines.extend(texts)
                self.changed.notify_all()

    def mark(self):
        with self.changed:
            return len(self.lines)

    def wait_for(self, pattern, since, limit, what):
        """The first line from index since on that matches pattern; Failure naming what after
        limit seconds."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + limit
        index = since
        with self.changed:
            while True:
                while index < len(self.lines):
                    if regex.search(self.lines[index]):
                        return index, self.lines[index]
                    index += 1
                self.watch()
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure("Orca did not %s within %d s" % (what, limit))
                self.changed.wait(min(left, 1.0))

    def lines_since(self, since):
        with self.changed:
            return self.lines[since:]

    def close(self):
        # With Orca gone and this side's copy of the terminal closed, reading ends (EIO).
        os.close(self.slave)
        self.thread.join(10)
        os.close(self.master)
        if not self.thread.is_alive():
            self.copy.close()


class Run:
    def __init__(self, program, keep):
        self.program = program
        self.keep = keep
        self.folder = tempfile.mkdtemp(prefix="tonfalo-orca-")
        self.children = []  # (name, Popen)
        self.token = secrets.token_hex(8)
        self.orca_debug = None
        self.keys = None
        self.display = None
        home = os.path.join(self.folder, "home")
        runtime = os.path.join(self.folder, "runtime")
        for path in (home, runtime):
            os.makedirs(path, mode=0o700)
        env = {
            key: value
            for key, value in os.environ.items()
            if not key.startswith(("XDG_", "DBUS_", "AT_SPI", "QT_", "SPEECHD", "ORCA"))
            and key not in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "SESSION_MANAGER")
        }
        env.update(
            {
                RUN_MARK: self.token,
                "HOME": home,
                "XDG_RUNTIME_DIR": runtime,
                "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                "XDG_CONFIG_DIRS": "/etc/xdg",
                "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
                "LC_ALL": "C.UTF-8",
                "LANG": "C.UTF-8",
                "XAUTHORITY": os.path.join(self.folder, "Xauthority"),
                # Speech goes nowhere: no speech server is started, none is reached.
                "SPEECHD_CMD": "/bin/false",
                "SPEECHD_ADDRESS": "unix_socket:" + os.path.join(self.folder, "no-speech-server"),
            }
        )
        self.env = env

    # -- processes -------------------------------------------------------------------------

    def start(self, name, args, **kwargs):
        # Each child ends with this script even when it is killed without notice: told by SIGTERM,
        # so the AT-SPI bus launcher still stops the bus it started.
        command = ["setpriv", "--pdeathsig", "TERM", "--"] + args
        out = open(os.path.join(self.folder, name + ".log"), "wb")
        kwargs.setdefault("stdout", out)
        kwargs.setdefault("stderr", out)
        process = subprocess.Popen(
            command, env=kwargs.pop("env", self.env), stdin=subprocess.DEVNULL, **kwargs
        )
        self.children.append((name, process))
        return process

    def check_children(self):
        for name, process in self.children:
            self.check_alive(name, process)

    def check_alive(self, name, process):
        if process.poll() is not None:
            raise Failure(
                "%s ended with status %s; its output: %s"
                % (name, process.returncode, self.tail(name + ".log"))
            )

    def tail(self, file_name, count=20):
        try:
            with open(os.path.join(self.folder, file_name), "rb") as f:
                lines = f.read().decode("utf-8", "replace").splitlines()
        except OSError:
            return "(none)"
        return "\n".join(lines[-count:]) or "(none)"

    def stop_all(self):
        """Stops the run's processes one by one, the newest first: the program closes while the
        buses and the X server it talks to are still there. Returns the program's exit status
        (None: not started, or killed)."""
        program_status = None
        for name, process in reversed(self.children):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(30)
                except subprocess.TimeoutExpired:
                    log("%s did not end within 30 s of SIGTERM: killed" % name)
                    process.kill()
                    process.wait(10)
                    continue
            if name == "tonfalo":
                program_status = process.returncode
        # What the buses started on their own: the registry daemon, the accessibility bus.
        for pid in self.marked_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        return program_status

    def marked_processes(self):
        mark = ("%s=%s" % (RUN_MARK, self.token)).encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if mark in f.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                pass
        return found

    def read_line(self, process, what):
        """The first line process writes to its stdout (a pipe), within START_LIMIT."""
        deadline = time.monotonic() + START_LIMIT
        data = b""
        fd = process.stdout.fileno()
        os.set_blocking(fd, False)
        while b"\n" not in data:
            if time.monotonic() > deadline:
                raise Failure("%s did not start within %d s" % (what, START_LIMIT))
            if process.poll() is not None and not data:
                raise Failure("%s ended at start with status %s" % (what, process.returncode))
            try:
                chunk = os.read(fd, 4096)
            except BlockingIOError:
                time.sleep(0.1)
                continue
            if not chunk:
                time.sleep(0.1)
            data += chunk
        return data.split(b"\n")[0].decode().strip()

    # -- the services ----------------------------------------------------------------------

    def start_x(self):
        cookie = secrets.token_hex(16)
        auth = self.env["XAUTHORITY"]
        server_auth = os.path.join(self.folder, "Xauthority.server")
        # The server's cookie first: any display name will do there.
        subprocess.run(
            ["xauth", "-q", "-f", server_auth, "add", ":0", ".", cookie],
            check=True,
            env=self.env,
            capture_output=True,  # xauth says it makes the file
            timeout=START_LIMIT,
        )
        xvfb = self.start(
            "xvfb",
            ["Xvfb", "-displayfd", "1", "-auth", server_auth, "-nolisten", "tcp",
             "-screen", "0", "1280x1024x24", "-noreset"],
            stdout=subprocess.PIPE,
        )
        number = self.read_line(xvfb, "Xvfb")
        self.display = ":" + number
        subprocess.run(
            ["xauth", "-q", "-f", auth, "add", self.display, ".", cookie],
            check=True,
            env=self.env,
            capture_output=True,  # xauth says it makes the file
            timeout=START_LIMIT,
        )
        self.env["DISPLAY"] = self.display
        log("X server on display %s" % self.display)

    def start_buses(self):
        bus = self.start(
            "dbus-session",
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE,
        )
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.read_line(bus, "the D-Bus session bus")
        self.start("at-spi-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        deadline = time.monotonic() + START_LIMIT
        while not self.bus_has("org.a11y.Bus"):
            self.check_alive("at-spi-bus", self.children[-1][1])
            if time.monotonic() > deadline:
                raise Failure("the AT-SPI bus did not start within %d s" % START_LIMIT)
            time.sleep(0.2)
        log("D-Bus session bus and AT-SPI bus running")

    def bus_has(self, name):
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
            env=self.env,
            capture_output=True,
            timeout=START_LIMIT,
        )
        return b"boolean true" in result.stdout

    def start_orca(self):
        self.orca_debug = OrcaDebug(os.path.join(self.folder, "orca-debug.log"))
        self.start("orca", ["orca", "--debug-file", self.orca_debug.path])
        self.orca_debug.watch = self.check_children
        self.orca_debug.wait_for(r"ORCA: Starting ATSPI registry", 0, START_LIMIT, "start")
        log("Orca running")

    def start_program(self, menus):
        folder = os.path.join(self.folder, "program")
        os.makedirs(folder)
        copy = os.path.join(folder, "tonfalo")
        shutil.copy2(self.program, copy)
        # A portable folder: the program's files stay beside the copy.
        open(os.path.join(folder, "portable"), "wb").close()
        with open(os.path.join(folder, "menus.dat"), "wb") as f:
            f.write(zlib.compress(menus))
        env = dict(self.env)
        env.update(
            {
                "QT_QPA_PLATFORM": "xcb",
                "QT_ACCESSIBILITY": "1",
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                # Away from any JACK server another program or test runs on this machine.
                "JACK_DEFAULT_SERVER": "tonfalo-orca-no-server",
            }
        )
        self.start("tonfalo", [copy], env=env, cwd=folder)


class Keyboard:
    """Key presses through the X server's test extension, as from a real keyboard."""

    def __init__(self, env):
        from Xlib import X, XK, display
        from Xlib.ext import xtest

        self.X, self.XK, self.xtest = X, XK, xtest
        os.environ["XAUTHORITY"] = env["XAUTHORITY"]
        self.d = display.Display(env["DISPLAY"])

    def window_of(self, wm_class, limit):
        """The mapped top-level window whose WM_CLASS holds wm_class."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            for child in self.d.screen().root.query_tree().children:
                try:
                    names = child.get_wm_class() or ()
                    mapped = child.get_attributes().map_state == self.X.IsViewable
                except Exception:
                    continue
                if mapped and wm_class in names:
                    return child
            time.sleep(0.2)
        raise Failure("no window of %s within %d s" % (wm_class, limit))

    def focus(self, window):
        geometry = window.get_geometry()
        # The pointer over the window as well: with no window manager, that is where keys go.
        self.xtest.fake_input(self.d, self.X.MotionNotify, x=geometry.x + 20, y=geometry.y + 20)
        window.set_input_focus(self.X.RevertToParent, self.X.CurrentTime)
        self.d.sync()

    def close(self):
        self.d.close()

    def press(self, name, modifiers=()):
        codes = [self.d.keysym_to_keycode(self.XK.string_to_keysym(m)) for m in modifiers]
        code = self.d.keysym_to_keycode(self.XK.string_to_keysym(name))
        for c in codes:
            self.xtest.fake_input(self.d, self.X.KeyPress, c)
        self.xtest.fake_input(self.d, self.X.KeyPress, code)
        self.xtest.fake_input(self.d, self.X.KeyRelease, code)
        for c in reversed(codes):
            self.xtest.fake_input(self.d, self.X.KeyRelease, c)
        self.d.sync()


def saying(text):
    """A pattern for a line of Orca's speech layer that speaks text (itself a pattern):
    "SPEECH OUTPUT: '<text>'{<voice>}". A key echoed as the learner types it has a blank before
    the voice ("SPEECH OUTPUT: 'tab ' {...}"), so it never counts as speaking a text."""
    return r"SPEECH OUTPUT: '.*" + text + r".*'\{"


# Orca's record of each focus change it is told of: "EVENT MANAGER:
# object:state-changed:focused for [<role> | <name>] in [application | tonfalo] (1, ...".
FOCUSED = (
    r"EVENT MANAGER: object:state-changed:focused for \[(?P<role>[^|\]]*) \| (?P<name>[^\]]*)\]"
    r" in \[application \| tonfalo\] \(1,"
)


def move_focus(run, keys, key, target, what, modifiers=(), tries=12):
    """Presses key until Orca is told that a control whose name matches target has the focus.
    One press may tell of two controls (a list's current line, then the list): after the
    first, the rest of that change is given a moment before the next press."""
    names = []
    for _ in range(tries):
        since = run.orca_debug.mark()
        keys.press(key, modifiers)
        run.orca_debug.wait_for(FOCUSED, since, SPEECH_LIMIT,
                                "get told of the control %s focuses" % key)
        time.sleep(1)
        told = [re.search(FOCUSED, l).group("name") for l in run.orca_debug.lines_since(since)
                if re.search(FOCUSED, l)]
        names.extend(told)
        if any(re.search(target, name) for name in told):
            return
    raise Failure("%s: %s never brought the focus there (it went to %s)" % (what, key, names))


def expect_spoken(run, since, text, what):
    """Waits until Orca speaks a line holding text (a regular expression); returns the line."""
    index, line = run.orca_debug.wait_for(saying(text), since, SPEECH_LIMIT,
                                          "speak %s (%s)" % (what, text))
    log("  %s: %s" % (what, line.strip()))
    return index


def take_test(run):
    """A test of three questions, by keyboard alone, with Orca listening."""
    answers = ("ドミソ4", "シレソ3")
    menus = struct.pack("<i", 1) + menu_bytes(
        "オルカ 3", QUESTIONS, [((60, 64, 67), answers[0]), ((59, 62, 67), answers[1])]
    )
    run.start_program(menus)
    keys = run.keys = Keyboard(run.env)
    window = keys.window_of("tonfalo", START_LIMIT)
    # With no window manager the window gets the keyboard only when given it. Given again until
    # Orca presents it: the program may not have joined the AT-SPI bus the first time.
    deadline = time.monotonic() + START_LIMIT
    while True:
        keys.focus(window)
        try:
            run.orca_debug.wait_for(saying("Tonfalo"), 0, 10, "present the window")
            break
        except Failure:
            if time.monotonic() > deadline:
                raise Failure("Orca did not present the window within %d s" % START_LIMIT)

    # The menu list, its first line (the first arrow key selects it), then "スタート".
    move_focus(run, keys, "Tab", "^練習メニュー", "the menu list")
    since = run.orca_debug.mark()
    keys.press("Down")
    run.orca_debug.wait_for(saying("オルカ 3"), since, SPEECH_LIMIT, "present the menu line")
    move_focus(run, keys, "Tab", "^スタート", "the start button")
    since = run.orca_debug.mark()
    keys.press("space")
    log("Orca spoke:")
    # No device is open (a fresh folder has no config.ini): the status line says so.
    expect_spoken(run, since, "デバイスが開いていないため、音は鳴りません", "status message")
    expect_spoken(run, since, "そろそろ開始", "lead-in")
    expect_spoken(run, since, "1 / %d 問目" % QUESTIONS, "question 1")

    # Back to the answer buttons (the menu list is disabled during the test).
    move_focus(run, keys, "Tab", "^(%s)$" % "|".join(answers), "an answer button",
               modifiers=("Shift_L",))
    for question in range(1, QUESTIONS + 1):
        since = run.orca_debug.mark()
        keys.press("space")
        if question < QUESTIONS:
            expect_spoken(run, since, "%d / %d 問目" % (question + 1, QUESTIONS),
                          "question %d" % (question + 1))
        else:
            expect_spoken(run, since, r"テスト終了。正解 \d / %d 問（\d+%%）" % QUESTIONS,
                          "end of the test")


# What this test runs, and the Debian package of each (scripts/packages-test.txt lists them).
TOOLS = {
    "Xvfb": "xvfb",
    "xauth": "xauth",
    "dbus-daemon": "dbus-daemon",
    "dbus-send": "dbus-bin",
    "/usr/libexec/at-spi-bus-launcher": "at-spi2-core",
    "orca": "orca",
    "setpriv": "util-linux",
    "pgrep": "procps",
}


def missing_tools():
    missing = [package for tool, package in TOOLS.items() if not shutil.which(tool)]
    try:
        import Xlib.ext.xtest  # noqa: F401
    except ImportError:
        missing.append("python3-xlib")
    return missing


def main():
    args = [a for a in sys.argv[1:] if a != "--keep"]
    keep = "--keep" in sys.argv[1:]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    missing = missing_tools()
    if missing:
        log("FAILED: not installed: %s (scripts/setup.sh run test installs them)"
            % " ".join(missing))
        return 1
    others = subprocess.run(
        ["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True
    ).stdout.split()
    if others:
        log("SKIPPED: another Orca of this user runs (pid %s)" % ", ".join(others))
        return SKIP

    run = Run(os.path.abspath(args[0]), keep)

    def on_signal(number, frame):
        if number == signal.SIGALRM:
            raise Failure("the run took longer than %d s" % RUN_LIMIT)
        raise Failure("stopped by signal %d" % number)

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGALRM):
        signal.signal(number, on_signal)
    signal.alarm(RUN_LIMIT)
    started = time.monotonic()
    status = 1
    try:
        run.start_x()
        run.start_buses()
        run.start_orca()
        take_test(run)
        status = 0
    except Failure as failure:
        log("FAILED: %s" % failure)
        if run.orca_debug:
            log("Orca's last speech:\n" + "\n".join(
                l for l in run.orca_debug.lines_since(0)[-5000:] if "SPEECH OUTPUT" in l))
    except Exception:  # a fault of this script: said as it is, and everything still stopped
        log("FAILED: %s" % traceback.format_exc())
    finally:
        signal.alarm(0)
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(number, signal.SIG_IGN)
        if run.keys:
            run.keys.close()
        program_status = run.stop_all()
        if status == 0 and program_status != 0:
            # Closed as a desktop logout closes it; a fault on the way out shows here.
            log("FAILED: the program ended with status %s when told to close; its output:\n%s"
                % (program_status, run.tail("tonfalo.log")))
            status = 1
        if run.orca_debug:
            run.orca_debug.close()
        log("took %.1f s" % (time.monotonic() - started))
        if run.keep or status != 0:
            log("the run's files (Orca's debug output in orca-debug.log): %s" % run.folder)
        else:
            shutil.rmtree(run.folder, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
