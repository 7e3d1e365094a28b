#!/usr/bin/env python3
"""The start-up and the idle memory of the client, measured from outside: a
new process each run, from exec to the first painted main window (the
program prints "first-paint" when BREVANTO_FIRST_PAINT_MARK asks it to),
beside a bare Qt window measured the same way, interleaved. The stand-in
server runs in its own process with its realistic organisation; the client
signs in through the web hand-off once and syncs it, then:
  Startup_BareWindow   a bare Qt main window (bench/BareWindowMain.cpp)
  Startup_SignedIn     the client signed in over the synced database
  Startup_SignedOut    the client without a token (its own data folder)
Each also reports its resident memory a few seconds after the first paint.
With an X display (Xvfb) the areas are walked as well, by keyboard from
outside (xdotool): the sidebar's every area and the settings window, twice,
in one process each for the bare window and the signed-in client:
  Startup_WalkBareWindow  the bare window given the same keys
  Startup_WalkSignedIn    resident memory once the first round has settled,
                          and its growth over the second round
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


def end(process, timeout=15.0):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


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
        # the sign-in screen's.
        marks = {"bare": "bareCentral", "signed_in": "rootShell", "signed_out": "loginScreen"}
        env = dict(self.env, BREVANTO_FIRST_PAINT_MARK=marks[kind.replace("_other", "")])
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
        started = time.monotonic()
        process = subprocess.Popen(arguments, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        painted = None
        try:
            buffer = b""
            deadline = started + 60
            while painted is None and time.monotonic() < deadline:
                ready, _, _ = select.select([process.stdout], [], [], 0.5)
                if not ready:
                    if process.poll() is not None:
                        break
                    continue
                chunk = os.read(process.stdout.fileno(), 4096)
                if not chunk:
                    break
                buffer += chunk
                if b"first-paint\n" in buffer:
                    painted = time.monotonic()
            if painted is None:
                raise RuntimeError(f"{kind}: no first paint")
            time.sleep(float(os.environ.get("BENCH_STARTUP_SETTLE", "3")))
            memory = resident_mib(process.pid)
        finally:
            end(process)
        return (painted - started) * 1000.0, memory

    def walk(self, kind, client=None):
        """Resident memory once a round through every area has settled, and
        its growth over a second round; the same keys go to the bare window."""
        marks = {"bare": "bareCentral", "signed_in": "rootShell"}
        env = dict(self.env, BREVANTO_FIRST_PAINT_MARK=marks[kind], BREVANTO_BASE_URL=self.base)
        arguments = [self.bare] if kind == "bare" else [client or self.client]
        process = subprocess.Popen(arguments, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        settle = float(os.environ.get("BENCH_WALK_SETTLE", "5"))
        key = lambda *keys: subprocess.run(["xdotool", "key", "--delay", "50", *keys], env=env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
            # The sidebar takes the keys: a click on its first rows.
            subprocess.run(["xdotool", "mousemove", "100", "140", "click", "1"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            rounds = []
            for _ in range(2):
                key("Home")
                time.sleep(0.8)
                for _ in range(8):  # every area of the sidebar
                    key("Down")
                    time.sleep(0.8)
                key("ctrl+comma")  # the settings window and its panes
                time.sleep(1.0)
                for _ in range(12):
                    key("Down")
                    time.sleep(0.4)
                key("Escape")
                time.sleep(settle)
                rounds.append(resident_mib(process.pid))
        finally:
            end(process)
        return rounds[0], rounds[1] - rounds[0]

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
        for run in range(runs):
            turn = run % len(kinds)
            for kind in kinds[turn:] + kinds[:turn]:
                figures[kind].append(start(kind))
        walks = {}
        if session.display == "Xvfb" and shutil.which("xdotool") and os.environ.get("BENCH_WALK", "1") != "0":
            walk_kinds = ["bare", "signed_in"] + (["signed_in_other"] if other else [])
            for kind in walk_kinds:
                walks[kind] = session.walk(kind.replace("_other", ""), other if kind.endswith("_other") else None)
        names = {"bare": "Startup_BareWindow", "signed_in": "Startup_SignedIn", "signed_out": "Startup_SignedOut",
                 "signed_in_other": "Startup_SignedIn_Other", "signed_out_other": "Startup_SignedOut_Other"}
        benchmarks = []
        for kind, measured in figures.items():
            benchmarks.append({
                "name": names[kind], "run_name": names[kind], "run_type": "iteration", "iterations": len(measured),
                "real_time": statistics.median(m[0] for m in measured), "time_unit": "ms",
                "worst_ms": max(m[0] for m in measured),
                "idle_rss_MiB": statistics.median(m[1] for m in measured),
                "entities": session.entities if kind.startswith("signed_in") else 0,
            })
            print(f"{names[kind]:22} median {benchmarks[-1]['real_time']:8.1f} ms  "
                  f"idle {benchmarks[-1]['idle_rss_MiB']:6.1f} MiB  ({session.display}, {len(measured)} runs)",
                  file=sys.stderr)
        walk_names = {"bare": "Startup_WalkBareWindow", "signed_in": "Startup_WalkSignedIn",
                      "signed_in_other": "Startup_WalkSignedIn_Other"}
        for kind, (settled, growth) in walks.items():
            benchmarks.append({
                "name": walk_names[kind], "run_name": walk_names[kind], "run_type": "iteration", "iterations": 1,
                "real_time": 0, "time_unit": "ms", "walk_rss_MiB": settled, "walk_growth_MiB": growth,
            })
            print(f"{walk_names[kind]:26} after every area {settled:6.1f} MiB, growth over a second round "
                  f"{growth:+5.1f} MiB", file=sys.stderr)
        print(f"signed in over {session.entities} synced rows", file=sys.stderr)
        with open(result, "w") as out:
            json.dump({"context": {"display": session.display}, "benchmarks": benchmarks}, out, indent=1)
    finally:
        session.close()


if __name__ == "__main__":
    main()
