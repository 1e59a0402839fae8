#!/usr/bin/python3
"""What the plug-in costs in a real LV2 host, against a simple instrument in the same host.

Starts a JACK server on the dummy driver under a server name of its own (48 kHz, 256 frames by
default), then runs jalv (no editor) with the plug-in's LV2 bundle and with mda-lv2's EPiano in
turn, interleaved, for several rounds. For each run it waits for the start-up to finish, reads
every thread's CPU time and context switches from /proc/PID/task/*/stat and .../status, waits the
measured span and reads them again, and prints per thread:

    cpu%     the thread's share of one core over the span (its time on a core as the scheduler
             accounts it, else user and system time in clock ticks);
    wake/s   voluntary context switches a second: how often the thread went to sleep and was
             woken again (a thread that polls every millisecond shows about a thousand);
    preempt/s non-voluntary switches a second (the scheduler took the core away).

Each run's total CPU share is then set against the mean of mda EPiano's runs of the same
round, as the ratio the targets name; the median ratio of all rounds ends the report. Because
the machine may be shared, the plug-ins alternate within each round and only ratios between runs
of the same round are compared.

    bench/host-idle.py [--build DIR] [--rounds N] [--seconds S] [--settle S]
                       [--also LABEL=BUNDLE] [--play FILE] [--rate HZ] [--period FRAMES] [--editor]

--editor measures the editor open instead: each plug-in runs in jalv.gtk3 twice a round, once
with its own editor and once with jalv's generic controls in its place (-g), and each editor run is
set against the same plug-in's generic run of its round: what opening the editor costs in that
host. The plug-in's settings accept its terms first, so that its editor shows the control panel.
mda EPiano has no editor of its own and is left out.

No editor opens, but JUCE's wrapper connects to the X display when its message thread starts
($DISPLAY, or :0 without one), until the plug-in closes that connection once it is made, and the
hosting tests' gain effect keeps it: run it with DISPLAY set to an idle display (an Xvfb of its own)
so that another program's windows do not count.

--build is the optimised build folder (default: build); the plug-in's bundle is found under its
artefacts. --also adds another LV2 bundle to every round under LABEL: a copy of an earlier build of
the plug-in, or any other bundle (its manifest names the plug-in; for one, the hosting tests' JUCE
gain effect, to show what the framework's wrapper costs on its own). --play feeds FILE (any sound file libsndfile reads, looped) into every
plug-in's audio inputs from a JACK client of the script's own, to measure the process thread
while something is played; without it the inputs hear silence (JACK's own zeros). Exit status:
0 done, 1 a host or server did not run, 2 a bad command line.
"""

import argparse
import ctypes
import ctypes.util
import glob
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MDA_URI = "http://drobilla.net/plugins/mda/EPiano"
MDA_LABEL = "mda EPiano"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def die(message, status=1):
    print(f"host-idle: {message}", file=sys.stderr)
    sys.exit(status)


# ---------------------------------------------------------------------------------------------
# /proc readings


def read_runtime(task):
    """The thread's time on a core in seconds, to the nanosecond, from the scheduler's own account
    (.../sched, where the kernel keeps one); None where it does not. A simple plug-in idles at a few
    clock ticks a second, so the ticks of .../stat alone would leave its share a few steps wide."""
    try:
        with open(f"{task}/sched") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key.strip() == "se.sum_exec_runtime":
                    return float(value) / 1000.0  # milliseconds
    except (OSError, ValueError):
        pass
    return None


def read_threads(pid):
    """{tid: (name, cpu_seconds, voluntary, nonvoluntary)} of every thread of pid."""
    threads = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(f"{task}/stat") as f:
                stat = f.read()
            with open(f"{task}/status") as f:
                status = f.read()
        except OSError:
            continue  # the thread ended between the listing and the read
        name = stat[stat.index("(") + 1 : stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2 :].split()
        cpu = read_runtime(task)
        if cpu is None:
            cpu = (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime + stime, in clock ticks
        switches = {}
        for line in status.splitlines():
            key, _, value = line.partition(":")
            if key in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
                switches[key] = int(value)
        threads[int(os.path.basename(task))] = (
            name,
            cpu,
            switches.get("voluntary_ctxt_switches", 0),
            switches.get("nonvoluntary_ctxt_switches", 0),
        )
    return threads


def measure(pid, seconds):
    """Per-thread [name, cpu%, wake/s, preempt/s] over seconds, busiest first, and the total."""
    before = read_threads(pid)
    start = time.monotonic()
    time.sleep(seconds)
    after = read_threads(pid)
    span = time.monotonic() - start
    rows = []
    for tid, (name, cpu, vol, nonvol) in after.items():
        if tid not in before:
            continue
        _, cpu0, vol0, nonvol0 = before[tid]
        rows.append([f"{name}[{tid}]", 100.0 * (cpu - cpu0) / span, (vol - vol0) / span, (nonvol - nonvol0) / span])
    rows.sort(key=lambda r: (-r[1], -r[2]))
    return rows, sum(r[1] for r in rows), sum(r[2] for r in rows)


# ---------------------------------------------------------------------------------------------
# A looped sound file played into the hosts' inputs


class Player:
    """A JACK client with one output that plays a sound file in a loop (libsndfile through
    ctypes; the python3-jack-client package makes the client)."""

    def __init__(self, path, rate):
        import jack  # python3-jack-client

        self.samples = self.read_mono(path, rate)
        self.position = 0
        self.client = jack.Client("host-idle-player", no_start_server=True)
        self.port = self.client.outports.register("out")
        self.client.set_process_callback(self.process)
        self.client.activate()

    @staticmethod
    def read_mono(path, rate):
        library = ctypes.util.find_library("sndfile") or die("libsndfile is not installed")
        sndfile = ctypes.CDLL(library)

        class Info(ctypes.Structure):
            _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                        ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]

        info = Info()
        sndfile.sf_open.restype = ctypes.c_void_p
        handle = sndfile.sf_open(path.encode(), 0x10, ctypes.byref(info))  # SFM_READ
        if not handle:
            die(f"cannot read {path}")
        data = (ctypes.c_float * (info.frames * info.channels))()
        sndfile.sf_readf_float(ctypes.c_void_p(handle), data, ctypes.c_int64(info.frames))
        sndfile.sf_close(ctypes.c_void_p(handle))
        if info.samplerate != rate:
            print(f"note: {path} is at {info.samplerate} Hz and plays at {rate} Hz", file=sys.stderr)
        mono = (ctypes.c_float * info.frames)()
        for i in range(info.frames):
            mono[i] = data[i * info.channels]
        return bytes(mono)

    def process(self, frames):
        size = frames * 4
        chunk = self.samples[self.position : self.position + size]
        if len(chunk) < size:
            self.position = size - len(chunk)
            chunk += self.samples[: self.position]
        else:
            self.position += size
        self.port.get_buffer()[:] = chunk

    def connect_to(self, client_name, seconds=10.0):
        """Connects the player to every audio input of the client once the client has made
        them; false when none appeared in time."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ports = self.client.get_ports(f"^{client_name}:", is_audio=True, is_input=True)
            if ports:
                for port in ports:
                    self.client.connect(self.port, port)
                return True
            time.sleep(0.1)
        return False

    def close(self):
        self.client.deactivate()
        self.client.close()


# ---------------------------------------------------------------------------------------------
# Server and hosts


def start_jackd(server, rate, period):
    jackd = subprocess.Popen(
        ["jackd", "-n", server, "-d", "dummy", "-r", str(rate), "-p", str(period)],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        start_new_session=True,
    )
    for _ in range(100):
        if subprocess.run(["jack_lsp"], capture_output=True).returncode == 0:
            return jackd
        time.sleep(0.1)
    stop(jackd)
    die("jackd did not start")


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def bundle_uri(bundle):
    """The URI of the first plug-in the bundle's manifest declares."""
    try:
        with open(os.path.join(bundle, "manifest.ttl"), encoding="utf-8") as f:
            manifest = f.read()
    except OSError:
        die(f"no manifest.ttl in {bundle}", 2)
    match = re.search(r"<([^>]+)>\s+a\s+lv2:Plugin\b", manifest)
    return match.group(1) if match else die(f"{bundle}'s manifest declares no plug-in", 2)


def start_jalv(uri, lv2_path, client_name, home, window=None):
    """jalv's console host without an editor; with window "editor" or "generic", jalv.gtk3 with
    the plug-in's own editor or with jalv's generic controls (-g)."""
    # No editor opens, but a JUCE plug-in still connects to $DISPLAY (to :0 without one) and
    # wakes for that display's events: point DISPLAY at an idle display.
    environment = dict(os.environ, LV2_PATH=lv2_path, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    if window is None:
        command = ["jalv", "-x", "-n", client_name, uri]
    else:
        command = ["jalv.gtk3", "-n", client_name] + (["-g"] if window == "generic" else []) + [uri]
    # jalv's console reads commands from its input until it ends: an open pipe keeps it running.
    return subprocess.Popen(
        command,
        stdin=subprocess.PIPE,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        env=environment,
    )


def accept_terms(home, product, version):
    """The plug-in's settings with its terms accepted, as its editor's first page leaves them."""
    folder = os.path.join(home, ".config", "Pelvanore")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"{product}.settings"), "w", encoding="utf-8") as f:
        f.write(f'<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
                f'  <VALUE name="eula-plugin" val="{version}"/>\n</PROPERTIES>\n')


def project_version():
    """The version the top CMakeLists.txt gives the project (the terms accepted are its)."""
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "CMakeLists.txt")
    with open(top, encoding="utf-8") as f:
        match = re.search(r"project\s*\(\s*\w+\s+VERSION\s+([0-9.]+)", f.read())
    return match.group(1) if match else die("no project version in CMakeLists.txt")


def run_one(label, uri, lv2_path, index, args, player, window=None):
    home = tempfile.mkdtemp(prefix="host-idle-")
    client_name = f"hostidle{index}"
    if window is not None:
        accept_terms(home, args.product, project_version())
    jalv = start_jalv(uri, lv2_path, client_name, home, window)
    try:
        time.sleep(1.0)
        if jalv.poll() is not None:
            die(f"jalv ended at once with {label} ({uri})")
        # EPiano, an instrument, has no audio input: it hears nothing either way.
        if player is not None and label != MDA_LABEL and not player.connect_to(client_name):
            die(f"{label} made no audio input in jalv")
        time.sleep(args.settle)
        if jalv.poll() is not None:
            die(f"jalv ended during the start-up of {label}")
        return measure(jalv.pid, args.seconds)
    finally:
        stop(jalv)
        shutil.rmtree(home, ignore_errors=True)


def print_run(label, rows, total, wakes, reference, reference_label):
    ratio = f" (x{total / reference[0]:.2f} of {reference_label})" if reference else ""
    wake_ratio = f" (x{wakes / reference[1]:.2f})" if reference and reference[1] > 0 else ""
    print(f"  {label}: {total:.3f} % of a core{ratio}, {wakes:.0f} wake-ups a second in all{wake_ratio}")
    for name, cpu, wakes, preempts in rows:
        if cpu >= 0.05 or wakes >= 1.0:
            print(f"      {name:<34} cpu {cpu:6.3f} %   wake/s {wakes:7.1f}   preempt/s {preempts:6.1f}")


def main():
    parser = argparse.ArgumentParser(add_help=True)
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--settle", type=float, default=6.0)  # the start-up's ticks come a second apart
    parser.add_argument("--rate", type=int, default=48000)
    parser.add_argument("--period", type=int, default=256)
    parser.add_argument("--also", action="append", default=[])
    parser.add_argument("--play")
    parser.add_argument("--product", default="Dunmerro")
    parser.add_argument("--editor", action="store_true")
    args = parser.parse_args()
    if args.rounds < 1 or args.seconds <= 0 or args.settle < 0:
        die("rounds, seconds and settle must be positive", 2)

    bundle = os.path.join(args.build, "Pelvanore_artefacts", "Release", "LV2", f"{args.product}.lv2")
    if not os.path.isdir(bundle):
        matches = glob.glob(os.path.join(args.build, "Pelvanore_artefacts", "**", "LV2", f"{args.product}.lv2"), recursive=True)
        bundle = matches[0] if matches else die(f"no LV2 bundle of {args.product} under {args.build}", 2)
    uri = f"https://pelvanore.example/plugins/{args.product}"
    system_lv2 = "/usr/lib/lv2"
    if not os.path.isdir(os.path.join(system_lv2, "mda.lv2")):
        die("mda-lv2 is not installed", 2)
    for tool in ("jackd", "jalv", "jack_lsp") + (("jalv.gtk3",) if args.editor else ()):
        if shutil.which(tool) is None:
            die(f"{tool} is not installed", 2)

    # Each bundle is the only one on its own LV2 path: a folder that also held another build's
    # bundle of the same plug-in would let jalv load either.
    lone_folders = tempfile.TemporaryDirectory(prefix="host-idle-bundles-")

    def lone_path(path):
        folder = tempfile.mkdtemp(dir=lone_folders.name)
        os.symlink(os.path.abspath(path), os.path.join(folder, os.path.basename(os.path.normpath(path))))
        return f"{folder}:{system_lv2}"

    subjects = [(args.product, uri, lone_path(bundle))]
    for extra in args.also:
        label, _, path = extra.partition("=")
        if not os.path.isdir(path):
            die(f"no bundle at {path}", 2)
        subjects.append((label, bundle_uri(path), lone_path(path)))
    # The runs of a round: (label, URI, LV2 path, window, the label of the run it is set against).
    if args.editor:
        runs = []
        for label, subject_uri, path in subjects:
            runs.append((f"{label}, editor", subject_uri, path, "editor", f"{label}, generic"))
            runs.append((f"{label}, generic", subject_uri, path, "generic", None))
    else:
        runs = [(label, subject_uri, path, None, MDA_LABEL) for label, subject_uri, path in subjects]
        runs.append((MDA_LABEL, MDA_URI, system_lv2, None, None))

    server = f"host-idle-{os.getpid()}"
    os.environ["JACK_DEFAULT_SERVER"] = server
    os.environ["JACK_NO_AUDIO_RESERVATION"] = "1"
    jackd = start_jackd(server, args.rate, args.period)
    player = None
    totals = {run[0]: [] for run in runs}
    ratios = {run[0]: [] for run in runs if run[4] is not None}
    try:
        if args.play:
            player = Player(args.play, args.rate)
        heard = f"{args.play} looped" if args.play else "silence"
        host = "jalv.gtk3, editor against generic controls" if args.editor else "jalv"
        print(f"{host} on a dummy JACK server, {args.rate} Hz / {args.period}, {heard}, "
              f"{args.seconds:g} s measured after {args.settle:g} s, {args.rounds} rounds")
        index = 0
        for round_number in range(args.rounds):
            results = {}
            # Alternate the order from round to round so that neither side always goes first.
            order = runs if round_number % 2 == 0 else list(reversed(runs))
            for label, subject_uri, path, window, _ in order:
                index += 1
                results[label] = run_one(label, subject_uri, path, index, args, player, window)
            print(f"round {round_number + 1}:")
            for label, _, _, _, reference_label in runs:
                rows, total, wakes = results[label]
                totals[label].append(total)
                reference = None
                if reference_label is not None:
                    reference = results[reference_label][1:]
                    ratios[label].append(total / reference[0] if reference[0] > 0 else float("inf"))
                print_run(label, rows, total, wakes, reference, reference_label)
        print("summary (median over rounds):")
        width = max(len(label) for label in totals)
        for label, _, _, _, reference_label in runs:
            line = f"  {label:<{width}} {statistics.median(totals[label]):6.3f} % of a core"
            if label in ratios:
                line += f"   x{statistics.median(ratios[label]):.2f} of {reference_label} (rounds: " + ", ".join(
                    f"{r:.2f}" for r in ratios[label]) + ")"
            print(line)
    finally:
        if player is not None:
            player.close()
        stop(jackd)


if __name__ == "__main__":
    main()
