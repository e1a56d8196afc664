#!/usr/bin/python3
"""Latency from the sound server to the SoapySDR module's readStream, measured end to end.

Starts a pulseaudio of its own with a null sink, plays silence into it through pacat with
a small playback latency, and every half second a click; the module captures the sink's
monitor at 192 kHz, and the time from writing a click to readStream handing it over is
taken. That includes pacat's playback and the null sink, so a plain recorder (parec, asking
for 1 ms) captures the same monitor beside the module; the difference between the two is
what the module's capture adds.

    bench/soapy_latency.py BUILD_DIR [CLICKS]

Runs on the emulated adapter (the module tunes at make), so no receiver is needed.
"""
import array
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
CLICKS = int(sys.argv[2]) if len(sys.argv) > 2 else 20
EMULATOR = os.path.join(BUILD, "tests/usb_emulator/libvarnox_usbemu.so")
RATE = 192000

if os.environ.get("LD_PRELOAD") != EMULATOR:
    scratch = tempfile.mkdtemp(prefix="varnox-latency-")
    env = dict(os.environ, LD_PRELOAD=EMULATOR, SOAPY_SDR_PLUGIN_PATH=os.path.join(BUILD, "soapy/module"),
               VARNOX_USBEMU_LOG=os.path.join(scratch, "usb.log"), HOME=scratch, XDG_RUNTIME_DIR=scratch,
               PULSE_RUNTIME_PATH=scratch, PULSE_SERVER="unix:" + os.path.join(scratch, "native"))
    os.execve(sys.executable, [sys.executable] + sys.argv, env)

import SoapySDR  # noqa: E402
from SoapySDR import SOAPY_SDR_RX, SOAPY_SDR_CF32  # noqa: E402

socket_path = os.environ["PULSE_SERVER"][len("unix:"):]
clean = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
server = subprocess.Popen(
    ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
     "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % socket_path,
     "-L", "module-null-sink sink_name=varnox_iq rate=%d channels=2" % RATE],
    env=clean, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
for _ in range(100):
    if subprocess.call(["pactl", "info"], env=clean, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0:
        break
    time.sleep(0.1)

player = subprocess.Popen(["pacat", "--playback", "--device=varnox_iq", "--raw", "--format=s16le",
                           "--rate=%d" % RATE, "--channels=2", "--latency-msec=5"],
                          stdin=subprocess.PIPE, env=clean)
clicks_written = []
done = threading.Event()


def play():
    """Silence in 2 ms blocks paced by the clock; a click every 0.5 s."""
    block = RATE // 500
    silence = bytes(4 * block)
    click = struct.pack("<hh", 30000, 30000) * 16 + bytes(4 * (block - 16))
    start = time.monotonic()
    n = 0
    while not done.is_set():
        is_click = n % 250 == 125
        player.stdin.write(click if is_click else silence)
        player.stdin.flush()
        if is_click:
            clicks_written.append(time.monotonic())
        n += 1
        delay = start + n * block / RATE - time.monotonic()
        if delay > 0:
            time.sleep(delay)


reference = subprocess.Popen(["parec", "--device=varnox_iq.monitor", "--raw", "--format=s16le",
                              "--rate=%d" % RATE, "--channels=2", "--latency-msec=1"],
                             stdout=subprocess.PIPE, env=clean)
reference_arrivals = []


def record():
    above = False
    while not done.is_set():
        data = reference.stdout.read1(4096)
        now = time.monotonic()
        if not data:
            break
        samples = array.array("h", data[: len(data) // 2 * 2])
        loud = any(abs(v) > 16000 for v in samples)
        if loud and not above:
            reference_arrivals.append(now)
        above = loud


recorder = threading.Thread(target=record)
recorder.start()
device = SoapySDR.Device(dict(driver="varnox", audio="varnox_iq.monitor", rate=str(RATE)))
stream = device.setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, [0])
device.activateStream(stream)
writer = threading.Thread(target=play)
writer.start()
buf = array.array("f", bytes(8 * 2048))
arrivals = []
above = False
deadline = time.monotonic() + 0.5 * CLICKS + 3
while len(arrivals) < CLICKS and time.monotonic() < deadline:
    sr = device.readStream(stream, [buf], 2048, timeoutUs=100000)
    now = time.monotonic()
    if sr.ret <= 0:
        continue
    loud = any(abs(buf[i]) > 0.5 for i in range(0, 2 * sr.ret, 2))
    if loud and not above:
        arrivals.append(now)
    above = loud
done.set()
writer.join()
reference.terminate()
recorder.join()
device.deactivateStream(stream)
device.closeStream(stream)
device.close()
player.stdin.close()
player.wait()
server.terminate()
server.wait()



def report(name, arrived):
    """Each click to the first arrival within half a second after it."""
    ms = []
    for w in clicks_written:
        after = [a for a in arrived if 0 <= a - w < 0.5]
        if after:
            ms.append(1000 * (after[0] - w))
    print("%-22s clicks %2d  ms: median %5.1f  min %5.1f  max %5.1f" %
          (name, len(ms), statistics.median(ms), min(ms), max(ms)))
    return statistics.median(ms)


module = report("module (readStream)", arrivals)
plain = report("parec, 1 ms", reference_arrivals)
print("the module's capture adds %.1f ms (median against median)" % (module - plain))
