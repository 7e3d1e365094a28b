#!/usr/bin/env python3
"""The start-up and the idle memory of the client, measured from outside: a
new process each run, from exec to the first painted main window (the
program prints "first-paint" when BREVANTO_FIRST_PAINT_MARK asks it to, and
"repaint" for each later repaint with BREVANTO_REPAINT_MARK=1), beside a bare
Qt window measured the same way, interleaved. The stand-in server runs in its
own process with its realistic organisation; the client signs in through the
web hand-off once and syncs it, then:
  Startup_BareWindow   a bare Qt main window (bench/BareWindowMain.cpp)
  Startup_SignedIn     the client signed in over the synced database
  Startup_SignedOut    the client without a token (its own data folder)
Each reports when its window settled (its last repaint within the settle
time, BENCH_STARTUP_SETTLE seconds, and how many repaints came after the
first) and its memory at the end of that time: resident, private
(Private_Clean + Private_Dirty of /proc/PID/smaps_rollup; the clean part are
pages of files that no other process maps just then), private dirty, and PSS.
With an X display (Xvfb) the areas are walked as well, by keyboard from
outside (xdotool): the sidebar's every area, then the settings window (its
sidebar's first row clicked, then Down and Return on every pane) closed as a
window manager's close button would, in BENCH_WALK_ROUNDS rounds (default 3),
in one process each for the bare window and the signed-in client:
  Startup_WalkBareWindow  the bare window given the same keys
  Startup_WalkSignedIn    memory once the first round has settled, its growth
                          per further round (the median), and the peak while
                          Contacten is shown against the resident memory just
                          before (the first visit, and the median of the others)
With BENCH_WALK_SHOTS=FOLDER a screenshot of every step lands there (PNG), to
check that each area and pane was reached.
A private session bus with a keyring holds the token; the display is Xvfb
when it is installed, else Qt's offscreen platform.

  startup.py BUILD_DIR RESULT_JSON [OTHER_BUILD_DIR]   (BENCH_STARTUP_RUNS, default 7)
With another build's directory its client is started in the same rounds
(Startup_SignedIn_Other, Startup_SignedOut_Other): a before and after in one run.
"""
import json
import os
import random
import select
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time


def wait_for(condition, what, timeout=60.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.1)
    raise RuntimeError("timed out waiting for " + what)


def resident_mib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


def memory_mib(pid):
    """Resident, private (clean + dirty pages no other process maps) and
    proportional memory of a process, from /proc/PID/smaps_rollup."""
    figures = {"rss": resident_mib(pid), "private": 0.0, "pss": 0.0, "dirty": 0.0}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                parts = line.split()
                if len(parts) < 2:
                    continue
                if parts[0] in ("Private_Clean:", "Private_Dirty:"):
                    figures["private"] += int(parts[1]) / 1024.0
                if parts[0] == "Private_Dirty:":
                    # What no other process could ever share: the clean
                    # private pages are the files' pages that only this
                    # process maps at the moment.
                    figures["dirty"] = int(parts[1]) / 1024.0
                elif parts[0] == "Pss:":
                    figures["pss"] = int(parts[1]) / 1024.0
    except OSError:
        pass
    return figures


def peak_mib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


def reset_peak(pid):
    # Writing 5 to clear_refs sets the process's peak resident size back to
    # its current one.
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as refs:
            refs.write("5")
    except OSError:
        pass


def close_window(env, title):
    """Asks the window of that title to close as a window manager's close
    button would (WM_DELETE_WINDOW), through libX11; the display has no
    window manager that could."""
    import ctypes
    import ctypes.util
    found = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], env=env, capture_output=True, text=True)
    windows = [int(w) for w in found.stdout.split()]
    if not windows:
        return False
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    display = x11.XOpenDisplay(env["DISPLAY"].encode())
    if not display:
        return False
    try:
        protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        delete = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        for window in windows:
            event = ClientMessage()
            event.type = 33  # ClientMessage
            event.window = window
            event.message_type = protocols
            event.format = 32
            event.data[0] = delete
            event.data[1] = 0  # CurrentTime
            x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)
    return True


def end(process, timeout=15.0):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# The sidebar's areas, top to bottom, and the settings window's panes in its
# sidebar (the first row is clicked where it stands in a 760 x 540 window at
# the display's top left corner).
WALK_AREAS = ["dashboard", "facturen", "autofactuur", "offertes", "contacten", "bank", "mirabo", "btw"]
WALK_PANES = 21
WALK_SETTINGS_FIRST_ROW = ["120", "90"]
WALK_SIDEBAR_FIRST_ROW = ["100", "125"]


class Session:
    def __init__(self, build):
        self.build = build
        self.client = os.path.join(build, "src/Program/brevanto")
        self.standin = os.path.join(build, "tests/support/brevanto-standin")
        self.bare = os.path.join(build, "bench/brevanto-bare-window")
        self.work = tempfile.mkdtemp(prefix="brevanto-startup-")
        self.helpers = []
        env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        home = os.path.join(self.work, "home")
        env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                   XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=self.work + "/run")
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            os.makedirs(env[key], exist_ok=True)
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        self.env = env
        self.shots = os.environ.get("BENCH_WALK_SHOTS", "")
        if self.shots:
            os.makedirs(self.shots, exist_ok=True)

    def helper(self, arguments, **kwargs):
        process = subprocess.Popen(arguments, env=self.env, stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                   stderr=subprocess.DEVNULL, **kwargs)
        self.helpers.append(process)
        return process

    def start(self):
        bus = os.path.join(self.work, "bus")
        self.helper(["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus])
        wait_for(lambda: os.path.exists(bus), "the session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus
        keyring = self.helper(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                              stdin=subprocess.PIPE)
        keyring.stdin.write(b"brevanto-bench")
        keyring.stdin.close()
        if shutil.which("Xvfb"):
            number = 400 + random.randrange(500)
            self.helper(["Xvfb", f":{number}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"])
            wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}"), "the X display")
            self.env["DISPLAY"] = f":{number}"
            self.display = "Xvfb"
        else:
            self.env["QT_QPA_PLATFORM"] = "offscreen"
            self.display = "offscreen"
        log = open(os.path.join(self.work, "standin.log"), "w")
        self.helper([self.standin, "--realistic-50k"], stdout=log)
        wait_for(lambda: open(log.name).readline().startswith("http://"), "the stand-in server", 300)
        self.base = open(log.name).readline().strip()

    def sign_in_and_sync(self):
        # The "browser": follows the hand-off page and hands its brevanto:
        # address to the running client, as the desktop's handler would.
        bindir = os.path.join(self.work, "bin")
        os.makedirs(bindir, exist_ok=True)
        with open(os.path.join(bindir, "xdg-open"), "w") as shim:
            shim.write("#!/usr/bin/env bash\n"
                       "location=$(curl -s -D - -o /dev/null \"$1\" | tr -d '\\r' | sed -n 's/^[Ll]ocation: //p')\n"
                       f"case \"$location\" in brevanto:*) exec \"{self.client}\" \"$location\" ;; esac\n")
        os.chmod(os.path.join(bindir, "xdg-open"), 0o755)
        env = dict(self.env, PATH=bindir + ":" + self.env.get("PATH", ""), BREVANTO_BASE_URL=self.base)
        client = subprocess.Popen([self.client, "--sign-in"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        database = os.path.join(self.env["XDG_DATA_HOME"], "Brevanto/brevanto.sqlite")
        last = [-1, time.monotonic()]

        def settled():
            rows = self.rows(database)
            if rows != last[0]:
                last[0], last[1] = rows, time.monotonic()
            return rows > 1000 and time.monotonic() - last[1] > 6

        try:
            wait_for(settled, "the first sync", 900)
        finally:
            end(client)
        self.entities = self.rows(database)

    @staticmethod
    def rows(database):
        # The synced entities: every row of the tables the pull fills.
        tables = ("customer", "contact_person", "draft_invoice", "invoice_line", "credit_note", "invoice_payment",
                  "invoice_reminder", "invoice_template", "org_settings", "org_variable", "email_template",
                  "invoice_schedule", "incoming_invoice", "mirabo_rule", "proposal", "proposal_recipient",
                  "bank_account", "bank_transaction")
        try:
            db = sqlite3.connect(f"file:{database}?mode=ro", uri=True, timeout=1)
            try:
                names = {row[0] for row in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
                return sum(db.execute(f"SELECT count(*) FROM {name}").fetchone()[0] for name in tables if name in names)
            finally:
                db.close()
        except sqlite3.Error:
            return -1

    def run_once(self, kind, client=None):
        # The first paint that counts: the bare window's, the signed-in
        # shell's (not a sign-in screen shown before the session is known),
        # the sign-in screen's. Every later repaint is marked too: the last
        # one within the settle time is when the window settled.
        marks = {"bare": "bareCentral", "signed_in": "rootShell", "signed_out": "loginScreen"}
        env = dict(self.env, BREVANTO_FIRST_PAINT_MARK=marks[kind.replace("_other", "")], BREVANTO_REPAINT_MARK="1")
        if kind == "bare":
            arguments = [self.bare]
        else:
            arguments = [client or self.client]
            env["BREVANTO_BASE_URL"] = self.base
            if kind.startswith("signed_out"):
                # Another origin has no token; its own data folder.
                env["BREVANTO_BASE_URL"] = self.base.replace("127.0.0.1", "localhost")
                env["XDG_DATA_HOME"] = os.path.join(self.work, "signed-out-data")
                os.makedirs(env["XDG_DATA_HOME"], exist_ok=True)
        settle = float(os.environ.get("BENCH_STARTUP_SETTLE", "3"))
        started = time.monotonic()
        process = subprocess.Popen(arguments, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        painted = None
        repaints = []
        try:
            buffer = b""
            deadline = started + 60
            while time.monotonic() < deadline:
                wait = 0.5 if painted is None else max(0.0, painted + settle - time.monotonic())
                if painted is not None and wait <= 0:
                    break
                ready, _, _ = select.select([process.stdout], [], [], wait)
                if not ready:
                    if process.poll() is not None:
                        break
                    continue
                chunk = os.read(process.stdout.fileno(), 4096)
                now = time.monotonic()
                if not chunk:
                    break
                buffer += chunk
                while b"\n" in buffer:
                    line, buffer = buffer.split(b"\n", 1)
                    if line == b"first-paint" and painted is None:
                        painted = now
                    elif line == b"repaint" and painted is not None:
                        repaints.append(now)
            if painted is None:
                raise RuntimeError(f"{kind}: no first paint")
            memory = memory_mib(process.pid)
        finally:
            end(process)
        settled = repaints[-1] if repaints else painted
        return {"paint": (painted - started) * 1000.0, "settled": (settled - started) * 1000.0,
                "repaints": len(repaints), **memory}

    def shot(self, env, name, title=None):
        """A screenshot of the whole display, or of the window of that title
        (Xvfb's root image leaves a second top-level window black), kept as
        an X dump for now and converted once the walk is over (converting
        takes longer than a step)."""
        if not self.shots:
            return
        target = ["-root"]
        if title:
            found = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], env=env, capture_output=True,
                                   text=True).stdout.split()
            if found:
                target = ["-id", found[0]]
        path = os.path.join(self.shots, name + ".xwd")
        with open(path, "wb") as out:
            subprocess.run(["xwd", *target, "-silent"], env=env, stdout=out, stderr=subprocess.DEVNULL)

    def convert_shots(self):
        if not self.shots:
            return
        converter = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "Program", "xwd_to_png.py")
        for name in sorted(os.listdir(self.shots)):
            if not name.endswith(".xwd"):
                continue
            source = os.path.join(self.shots, name)
            target = source[:-4] + ".png"
            subprocess.run([sys.executable, converter, source, target])
            os.unlink(source)

    def walk(self, kind, client=None, label=None):
        """Memory once a round through every area of the sidebar and every
        pane of the settings window has settled, its growth over each further
        round, and the peak while Contacten is shown; the same keys go to the
        bare window. A screenshot of each step shows what was reached."""
        marks = {"bare": "bareCentral", "signed_in": "rootShell"}
        env = dict(self.env, BREVANTO_FIRST_PAINT_MARK=marks[kind], BREVANTO_BASE_URL=self.base)
        arguments = [self.bare] if kind == "bare" else [client or self.client]
        process = subprocess.Popen(arguments, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        settle = float(os.environ.get("BENCH_WALK_SETTLE", "5"))
        count = int(os.environ.get("BENCH_WALK_ROUNDS", "3"))
        key = lambda *keys: subprocess.run(["xdotool", "key", "--delay", "50", *keys], env=env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shot = lambda name, title=None: self.shot(env, f"{label or kind}-{name}", title)
        rounds = []
        try:
            buffer = b""
            deadline = time.monotonic() + 60
            while b"first-paint\n" not in buffer and time.monotonic() < deadline:
                ready, _, _ = select.select([process.stdout], [], [], 0.5)
                if ready:
                    chunk = os.read(process.stdout.fileno(), 4096)
                    if not chunk:
                        break
                    buffer += chunk
            if b"first-paint\n" not in buffer:
                raise RuntimeError(f"walk {kind}: no first paint")
            time.sleep(2)
            for number in range(1, count + 1):
                figures = {}
                # The sidebar takes the keys: a click on its first row, each
                # round (without a window manager the main window does not
                # get the keyboard back by itself once the settings window
                # has closed).
                subprocess.run(["xdotool", "mousemove", *WALK_SIDEBAR_FIRST_ROW, "click", "1"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(0.3)
                key("Home")
                time.sleep(0.8)
                shot(f"r{number}-area0")
                for area in range(1, len(WALK_AREAS)):  # every area of the sidebar
                    contacten = WALK_AREAS[area] == "contacten"
                    if contacten:
                        figures["before_contacten"] = resident_mib(process.pid)
                        reset_peak(process.pid)
                    key("Down")
                    time.sleep(2.0 if contacten else 0.8)
                    shot(f"r{number}-area{area}-{WALK_AREAS[area]}")
                    if contacten:
                        figures["contacten_peak"] = peak_mib(process.pid)
                key("ctrl+comma")  # the settings window
                time.sleep(1.5)
                shot(f"r{number}-settings", "Instellingen")
                # Its sidebar takes the keys: a click on its first row, then
                # Down and Return select each pane in turn.
                subprocess.run(["xdotool", "mousemove", *WALK_SETTINGS_FIRST_ROW, "click", "1"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(0.6)
                shot(f"r{number}-pane00", "Instellingen")
                for pane in range(1, WALK_PANES):
                    key("Down", "Return")
                    time.sleep(0.6)
                    shot(f"r{number}-pane{pane:02}", "Instellingen")
                # No window manager: closed as its close button would close it.
                close_window(env, "Instellingen")
                time.sleep(1.0)
                shot(f"r{number}-closed")
                time.sleep(settle)
                figures.update(memory_mib(process.pid))
                rounds.append(figures)
        finally:
            end(process)
        return rounds

    def close(self):
        for process in reversed(self.helpers):
            end(process, 5)
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    build, result = sys.argv[1], sys.argv[2]
    other = os.path.join(sys.argv[3], "src/Program/brevanto") if len(sys.argv) > 3 else None
    runs = int(os.environ.get("BENCH_STARTUP_RUNS", "7"))
    session = Session(build)
    figures = {"bare": [], "signed_in": [], "signed_out": []}
    if other:
        figures.update(signed_in_other=[], signed_out_other=[])
    try:
        session.start()
        session.sign_in_and_sync()
        kinds = list(figures)
        start = lambda kind: session.run_once(kind, other if kind.endswith("_other") else None)
        for kind in kinds:  # one warm-up start each (font and file caches)
            start(kind)
        # Each round in an order of its own (the same from run to run): a start
        # is quicker after one that mapped the same libraries, so with a fixed
        # rotation the client of another build, always started after a
        # signed-out start, came out 15-20 ms ahead of the same client started
        # after the bare window.
        order = random.Random(74)
        for run in range(runs):
            for kind in order.sample(kinds, len(kinds)):
                figures[kind].append(start(kind))
        walks = {}
        if session.display == "Xvfb" and shutil.which("xdotool") and os.environ.get("BENCH_WALK", "1") != "0":
            walk_kinds = ["bare", "signed_in"] + (["signed_in_other"] if other else [])
            for kind in walk_kinds:
                walks[kind] = session.walk(kind.replace("_other", ""), other if kind.endswith("_other") else None, kind)
        names = {"bare": "Startup_BareWindow", "signed_in": "Startup_SignedIn", "signed_out": "Startup_SignedOut",
                 "signed_in_other": "Startup_SignedIn_Other", "signed_out_other": "Startup_SignedOut_Other"}
        benchmarks = []
        median = lambda measured, what: statistics.median(m[what] for m in measured)
        for kind, measured in figures.items():
            benchmarks.append({
                "name": names[kind], "run_name": names[kind], "run_type": "iteration", "iterations": len(measured),
                "real_time": median(measured, "paint"), "time_unit": "ms",
                "worst_ms": max(m["paint"] for m in measured),
                "settled_ms": median(measured, "settled"), "repaints": median(measured, "repaints"),
                "idle_rss_MiB": median(measured, "rss"), "idle_private_MiB": median(measured, "private"),
                "idle_pss_MiB": median(measured, "pss"), "idle_dirty_MiB": median(measured, "dirty"),
                "entities": session.entities if kind.startswith("signed_in") else 0,
            })
            row = benchmarks[-1]
            print(f"{names[kind]:22} median {row['real_time']:8.1f} ms, settled {row['settled_ms']:8.1f} ms after "
                  f"{row['repaints']:4.0f} repaints; idle {row['idle_rss_MiB']:6.1f} MiB resident, "
                  f"{row['idle_private_MiB']:6.1f} private ({row['idle_dirty_MiB']:5.1f} dirty), {row['idle_pss_MiB']:6.1f} PSS "
                  f"({session.display}, {len(measured)} runs)", file=sys.stderr)
        walk_names = {"bare": "Startup_WalkBareWindow", "signed_in": "Startup_WalkSignedIn",
                      "signed_in_other": "Startup_WalkSignedIn_Other"}
        for kind, rounds in walks.items():
            first = rounds[0]
            growth = [b["rss"] - a["rss"] for a, b in zip(rounds, rounds[1:])]
            private_growth = [b["private"] - a["private"] for a, b in zip(rounds, rounds[1:])]
            # A visit of Contacten: its peak against the resident memory just
            # before it, in the first round and in the further ones.
            over = [r["contacten_peak"] - r["before_contacten"] for r in rounds if "contacten_peak" in r]
            benchmarks.append({
                "name": walk_names[kind], "run_name": walk_names[kind], "run_type": "iteration",
                "iterations": len(rounds), "real_time": 0, "time_unit": "ms",
                "walk_rss_MiB": first["rss"], "walk_private_MiB": first["private"], "walk_pss_MiB": first["pss"],
                "walk_dirty_MiB": first["dirty"],
                "walk_growth_MiB": statistics.median(growth) if growth else 0.0,
                "walk_private_growth_MiB": statistics.median(private_growth) if private_growth else 0.0,
                "contacten_peak_MiB": max((r.get("contacten_peak", 0.0) for r in rounds), default=0.0),
                "contacten_first_over_MiB": over[0] if over else 0.0,
                "contacten_over_MiB": statistics.median(over[1:]) if len(over) > 1 else (over[0] if over else 0.0),
                "rounds_rss_MiB": [round(r["rss"], 1) for r in rounds],
            })
            row = benchmarks[-1]
            print(f"{walk_names[kind]:26} after every area and pane {row['walk_rss_MiB']:6.1f} MiB resident, "
                  f"{row['walk_private_MiB']:6.1f} private ({row['walk_dirty_MiB']:5.1f} dirty), {row['walk_pss_MiB']:6.1f} PSS; "
                  f"per further round "
                  f"{row['walk_growth_MiB']:+5.2f} MiB ({row['walk_private_growth_MiB']:+5.2f} private); rounds "
                  f"{row['rounds_rss_MiB']}; Contacten peak {row['contacten_peak_MiB']:6.1f} MiB, "
                  f"{row['contacten_first_over_MiB']:+5.1f} over the memory before the first visit, "
                  f"{row['contacten_over_MiB']:+5.1f} before a further one", file=sys.stderr)
        print(f"signed in over {session.entities} synced rows", file=sys.stderr)
        with open(result, "w") as out:
            json.dump({"context": {"display": session.display}, "benchmarks": benchmarks}, out, indent=1)
    finally:
        session.convert_shots()
        session.close()


if __name__ == "__main__":
    main()
