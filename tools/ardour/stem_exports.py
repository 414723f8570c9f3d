#!/usr/bin/python3
"""Repeated stem exports in Ardour 7.3 through its GUI, for the figures of docs/validation.md.

One sequence: a fresh copy of a session folder, Ardour started on CPUs $ARDOUR_CPUS (default
0,1), then up to MAX times: Session > Export > Stem Export (Shift+Alt+E), tab "Channels",
every track ticked, "Apply track/bus processing" on, Export; the export report closed. A
sequence ends when Ardour ends (its exit status and glibc's last complaint are recorded),
when no report comes within 600 s (a hang), or after MAX exports. One line per sequence goes
to RESULTS and to the standard output.

    stem_exports.py RESULTS SESSIONS ORDER MAX

SESSIONS holds one folder per kind of run, each with one session (e.g. with/ and without/);
ORDER names the folders to run in turn, e.g. with,without,with,without. Needs: DISPLAY (an
Xvfb screen of 1920 x 1200 with a window manager, e.g. openbox), xdotool, ImageMagick's
import, and a HOME in which Ardour has run once with the Dummy backend (the audio setup is
remembered) and the plug-ins are scanned. The places clicked are those of Ardour 7.3's default
theme with the export dialog moved to 100, 100. Load (busy loops on the other CPUs) is the
caller's.
"""
import os, re, shutil, signal, subprocess, sys, time

CPUS = os.environ.get ("ARDOUR_CPUS", "0,1")
ENV = dict (os.environ)
ENV.pop ("LD_PRELOAD", None)

# Places in the stem export dialog once it is moved to (100, 100).
CHANNELS_TAB = (285, 148)
APPLY_PROCESSING = (124, 168)
FIRST_TRACK, TRACK_STEP, NUM_TRACKS = (127, 210), 20, 8
EXPORT_BUTTON = (926, 536)


def sh (*args):
    return subprocess.run (args, env=ENV, capture_output=True, text=True).stdout.strip()


def windows (name):
    return [w for w in sh ("xdotool", "search", "--onlyvisible", "--name", name).split() if w]


def wait_for (condition, timeout, step=0.25):
    end = time.time() + timeout
    while time.time() < end:
        result = condition()
        if result:
            return result
        time.sleep (step)
    return None


def is_ticked (point, half=6):
    """A ticked box shows its light tick mark."""
    x, y = point
    out = sh ("import", "-window", "root", "-crop", f"{2*half}x{2*half}+{x-half}+{y-half}", "txt:-")
    light = 0
    for line in out.splitlines()[1:]:
        m = re.search (r"#([0-9A-Fa-f]{2})", line)
        if m and int (m.group (1), 16) > 0xC0:
            light += 1
    return light >= 3


def click (point):
    sh ("xdotool", "mousemove", str (point[0]), str (point[1]), "click", "1")


def run_sequence (sessions, kind, number, max_exports, results):
    run = os.path.join (sessions, f"run-{kind}-{number}")
    shutil.rmtree (run, ignore_errors=True)
    shutil.copytree (os.path.join (sessions, kind), run)
    session_file = [f for f in os.listdir (run) if f.endswith (".ardour")][0]
    name = session_file[:-len (".ardour")]
    export_dir = os.path.join (run, "export")
    os.makedirs (export_dir, exist_ok=True)
    load = " ".join (open ("/proc/loadavg").read().split()[:3])
    log = open (f"{run}.log", "w")
    ardour = subprocess.Popen (["taskset", "-c", CPUS, "ardour", "-n", os.path.join (run, session_file)], env=ENV,
                               stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    alive = lambda: ardour.poll() is None
    main_windows = lambda: windows (f"^{re.escape (name)} - Ardour") + windows (rf"^\*{re.escape (name)} - Ardour")
    outcome, completed = None, 0
    try:
        def started():
            if main_windows():
                return "up"
            for w in windows ("^$"):   # "Engine I/O device has changed": OK
                if sh ("xdotool", "getwindowpid", w) == str (ardour.pid):
                    sh ("xdotool", "windowactivate", "--sync", w, "key", "Return")
            return None if alive() else "ended"
        if wait_for (started, 120) != "up":
            outcome = "did not start"
            return
        time.sleep (3)
        for n in range (1, max_exports + 1):
            for f in os.listdir (export_dir):
                os.remove (os.path.join (export_dir, f))
            sh ("xdotool", "windowactivate", "--sync", main_windows()[0])
            sh ("xdotool", "key", "shift+alt+e")
            dialog = wait_for (lambda: windows ("^Stem Export"), 30)
            if not dialog:
                outcome = f"no export dialog at export {n}" if alive() else f"ended before export {n}"
                return
            sh ("xdotool", "windowmove", "--sync", dialog[0], "100", "100")
            time.sleep (0.7)
            click (CHANNELS_TAB)
            time.sleep (0.7)
            tracks = [(FIRST_TRACK[0], FIRST_TRACK[1] + TRACK_STEP * i) for i in range (NUM_TRACKS)]
            for box in [APPLY_PROCESSING] + tracks:   # the dialog remembers the last export's ticks
                if not is_ticked (box):
                    click (box)
                    time.sleep (0.15)
            if not all (is_ticked (box) for box in [APPLY_PROCESSING] + tracks):
                sh ("import", "-window", "root", f"{run}-dialog-{n}.png")
                outcome = f"could not tick every box at export {n}"
                return
            click (EXPORT_BUTTON)
            started_at = time.time()
            report = wait_for (lambda: windows ("^Export Report") or (None if alive() else "ended"), 600)
            if report is None:
                sh ("import", "-window", "root", f"{run}-hang-{n}.png")
                outcome = f"hung in export {n} (no report within 600 s)"
                return
            if report == "ended":
                outcome = f"aborted in export {n}"
                return
            seconds = time.time() - started_at
            time.sleep (1.5)
            if alive():
                sh ("xdotool", "windowactivate", "--sync", report[0], "key", "Escape")
                wait_for (lambda: not windows ("^Export Report"), 10)
                for nag in windows ("^Support Ardour"):
                    sh ("xdotool", "windowactivate", "--sync", nag, "key", "Escape")
                time.sleep (1.5)
            if not alive():
                outcome = f"aborted after export {n} (its report shown)"
                return
            stems = [f for f in os.listdir (export_dir) if f.endswith (".wav")]
            if len (stems) != NUM_TRACKS:
                outcome = f"export {n} wrote {len (stems)} stems"
                return
            completed = n
            print (f"  {kind} {number}: export {n} in {seconds:.1f} s", flush=True)
        outcome = f"survived {max_exports} exports"
    finally:
        if alive():
            os.killpg (ardour.pid, signal.SIGTERM)
            try:
                ardour.wait (20)
            except subprocess.TimeoutExpired:
                os.killpg (ardour.pid, signal.SIGKILL)
                ardour.wait()
        log.close()
        text = open (f"{run}.log", errors="replace").read()
        complaints = re.findall (r"^(?:double free|munmap_chunk|corrupted |free\(\)|malloc|realloc|malloc_consolidate)[^\n]*", text, re.M)
        line = (f"{kind} {number}: {outcome}; exports completed {completed}; exit status {ardour.returncode}; "
                f"glibc: {complaints[-1] if complaints else '-'}; load average at start {load}")
        print (line, flush=True)
        with open (results, "a") as r:
            r.write (line + "\n")
        shutil.rmtree (export_dir, ignore_errors=True)


if __name__ == "__main__":
    if len (sys.argv) != 5:
        sys.exit (__doc__)
    results, sessions, order, max_exports = sys.argv[1], sys.argv[2], sys.argv[3].split (","), int (sys.argv[4])
    counts = {}
    for kind in order:
        counts[kind] = counts.get (kind, 0) + 1
        run_sequence (sessions, kind, counts[kind], max_exports, results)
        time.sleep (2)
