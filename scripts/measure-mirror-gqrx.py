#!/usr/bin/env python3
"""Gqrx's automatic I/Q balance on the mirror correction's test file, measured through its
own remote control: the signal strength (dBFS) of a 1 kHz AM channel on each station and on
its mirror, with the balance on, from the moment the file starts playing. The file is the
raw float I/Q that varnox_mirror_bench writes (VARNOX_MIRROR_DIR, /tmp by default).

    build/bench/varnox_mirror_bench --benchmark_filter=MirrorOnFile
    scripts/measure-mirror-gqrx.py [/tmp/mirror-test-192k.raw]

Needs gqrx and pulseaudio; Gqrx runs on Qt's offscreen platform with a sound server of its
own and a home of its own, so nothing of the user's is touched."""

import os
import socket
import subprocess
import sys
import tempfile
import time

RATE = 192000
CENTRE = 10000000
# As in bench/mirror_bench.cpp, but for the one at 90 kHz: a channel that close to the edge
# makes Gqrx move its hardware's centre, which a file cannot follow, and every later
# frequency would be measured off by that.
STATIONS = [1000, -7296, 23040, -45696]
EMPTY = 60000                                    # nothing there: the channel's floor

CONFIG = """[General]
configversion=2
crashed=false

[input]
device="file=%s,rate=%d,repeat=true,throttle=true"
sample_rate=%d
frequency=%d
iq_balance=%s
dc_cancel=false

[receiver]
demod=2

[remote_control]
enabled=true
allowed_hosts=127.0.0.1
port=%d
"""


def main():
    raw = sys.argv[1] if len(sys.argv) > 1 else "/tmp/mirror-test-192k.raw"
    balance = os.environ.get("IQ_BALANCE", "true")
    home = tempfile.mkdtemp(prefix="gqrx-mirror-")
    sock = os.path.join(home, "native")
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, PULSE_RUNTIME_PATH=home,
               PULSE_SERVER="unix:" + sock, QT_QPA_PLATFORM="offscreen")
    env.pop("DISPLAY", None)
    pulse = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
         "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % sock, "-L", "module-null-sink"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    os.makedirs(os.path.join(home, ".config", "gqrx"))
    with open(os.path.join(home, ".config", "gqrx", "mirror.conf"), "w") as f:
        f.write(CONFIG % (raw, RATE, RATE, CENTRE, balance, port))
    err = open(os.path.join(home, "gqrx.err"), "w")
    gqrx = subprocess.Popen(["gqrx", "-c", "mirror.conf"], env=env, stdout=subprocess.DEVNULL, stderr=err)
    try:
        conn = None
        for _ in range(300):
            try:
                conn = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                time.sleep(0.1)
        if conn is None:
            sys.exit("gqrx's remote control did not answer; see %s" % err.name)
        reader = conn.makefile("r")

        def ask(line):
            conn.sendall((line + "\n").encode())
            return reader.readline().strip()

        def strength(hz, settle=0.4):
            if ask("F %d" % (CENTRE + hz)) != "RPRT 0":
                return float("nan")
            time.sleep(settle)
            return float(ask("l STRENGTH"))

        print("mode:", ask("M AM 1000"), ask("m"), reader.readline().strip())
        start = time.monotonic()
        print("DSP on:", ask("U DSP 1"))
        rows = []
        for when in (1, 2, 5, 10, 20, 30):
            while time.monotonic() - start < when:
                time.sleep(0.05)
            rows.append((time.monotonic() - start, [strength(-hz, 0.3) for hz in STATIONS]))
        levels = [strength(hz) for hz in STATIONS]
        print("station levels %s dBFS, the channel's floor %.1f dBFS" %
              (" ".join("%.1f" % v for v in levels), strength(EMPTY)))
        print("rejection (dB) at " + " ".join("%7d Hz" % hz for hz in STATIONS))
        for t, mirrors in rows:
            print("t=%4.1f s      " % t + " ".join("%10.1f" % (v - m) for v, m in zip(levels, mirrors)), flush=True)
    finally:
        gqrx.terminate()
        try:
            gqrx.wait(timeout=20)
        except subprocess.TimeoutExpired:
            gqrx.kill()
        pulse.terminate()
        pulse.wait(timeout=10)
        err.close()


if __name__ == "__main__":
    main()
