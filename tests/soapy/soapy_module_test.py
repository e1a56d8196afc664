#!/usr/bin/python3
"""The module as programs load it: SoapySDRUtil, SoapySDR's Python binding, a client of
SoapyRemote and Gqrx, with the emulated adapter preloaded below libftdi1 and I/Q from a WAV file
or from a null sink of this test's own sound server.

Environment (set by CTest): VARNOX_SOAPY_MODULE_DIR (the built module's folder),
VARNOX_USBEMU (the emulator library), VARNOX_USB_LOG_STREAMS (the log decoder).
"""
import array
import cmath
import json
import math
import re
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

EMULATOR = os.environ["VARNOX_USBEMU"]
SCRATCH = os.environ.get("VARNOX_SOAPY_SCRATCH")

# The device runs inside this very process, so the emulator has to be there before
# libusb: start again with it preloaded.
if os.environ.get("LD_PRELOAD") != EMULATOR:
    scratch = tempfile.mkdtemp(prefix="varnox-soapy-")
    env = dict(os.environ, LD_PRELOAD=EMULATOR, SOAPY_SDR_PLUGIN_PATH=os.environ["VARNOX_SOAPY_MODULE_DIR"],
               VARNOX_USBEMU_LOG=os.path.join(scratch, "usb.log"), VARNOX_SOAPY_SCRATCH=scratch)
    status = subprocess.call([sys.executable] + sys.argv, env=env)
    shutil.rmtree(scratch, ignore_errors=True)
    sys.exit(status)

import SoapySDR  # noqa: E402  (after the emulator is in place)
from SoapySDR import SOAPY_SDR_RX, SOAPY_SDR_CF32, SOAPY_SDR_CS16  # noqa: E402

USB_LOG = os.environ["VARNOX_USBEMU_LOG"]

# What the receiver sends for 14074000 Hz (10...30 MHz band, count 563) and for its start
# (2...10 MHz band, count 1212); the device tests check both against the core's encoding.
TUNING_14074 = "D2 40 C9 15 97 | D2 0C 04 | D2 13 7F"
TUNING_START = "D2 40 D2 5A 30 | D2 0C 0A | D2 13 7F"
TUNING_7050 = "D2 40 D2 BD 30 | D2 0C 0A | D2 13 7F"  # count 1410: 7050 kHz

RATE = 48000
TONE_HZ = 3000  # the carrier's place in the sound card's I/Q, above the local oscillator


def streams(log=USB_LOG):
    """(serial, lines, bytes) of each stream that reached the adapter so far."""
    out = subprocess.run([os.environ["VARNOX_USB_LOG_STREAMS"], log], check=True, capture_output=True, text=True)
    result = []
    for line in out.stdout.splitlines():
        serial, lines, transactions = line.split(" ", 2)
        result.append((serial, int(lines, 16), transactions))
    return result


def write_iq_wav(path, seconds=3.0):
    """A carrier TONE_HZ above the local oscillator: I = cos, Q = sin, at half scale."""
    frames = bytearray()
    for n in range(int(seconds * RATE)):
        phase = 2 * math.pi * TONE_HZ * n / RATE
        frames += struct.pack("<hh", int(16000 * math.cos(phase)), int(16000 * math.sin(phase)))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def tone_hz(samples):
    """The frequency of a single tone in interleaved I/Q, from the mean phase step."""
    total = 0j
    for i in range(2, len(samples) - 1, 2):
        total += complex(samples[i], samples[i + 1]) * complex(samples[i - 2], -samples[i - 1])
    return cmath.phase(total) * RATE / (2 * math.pi), abs(total)


def read_samples(device, stream, count, timeout_s=5.0):
    """count CF32 samples, interleaved; overflows and time-outs are counted, not fatal."""
    got = array.array("f")
    buf = array.array("f", bytes(8 * 1024))
    deadline = time.monotonic() + timeout_s
    while len(got) < 2 * count and time.monotonic() < deadline:
        sr = device.readStream(stream, [buf], 1024, timeoutUs=200000)
        if sr.ret > 0:
            got.extend(buf[: 2 * sr.ret])
        elif sr.ret not in (SoapySDR.SOAPY_SDR_TIMEOUT, SoapySDR.SOAPY_SDR_OVERFLOW):
            raise AssertionError("readStream %d" % sr.ret)
    return got[: 2 * count]


class Tools(unittest.TestCase):
    def run_util(self, *args):
        out = subprocess.run(["SoapySDRUtil"] + list(args), check=True, capture_output=True, text=True, timeout=60)
        return out.stdout

    def test_find_lists_the_receiver_with_its_label(self):
        text = self.run_util("--find=driver=varnox")
        self.assertIn("driver = varnox", text)
        self.assertIn("label = VarnoxSDR receiver VXEMU001", text)
        self.assertIn("serial = VXEMU001", text)

    def test_probe_shows_antennas_gains_range_and_rates(self):
        text = self.run_util("--probe=driver=varnox")
        for expected in ("Channels: 1 Rx, 0 Tx", "Stream formats: CF32, CS16",
                         "Antennas: In1, In2, In3, In4, In5, In6, In7, In8",
                         "Full gain range: [-20, 0, 10] dB", "ATT gain range: [-20, 0, 10] dB",
                         "RF freq range: [0.13, 30] MHz", "Sample rates: 0.048, 0.096, 0.192 MSps",
                         "key=preselector", "key=swap_iq"):
            self.assertIn(expected, text)


class Python(unittest.TestCase):
    def setUp(self):
        self.device = SoapySDR.Device(dict(driver="varnox"))
        self.before = len(streams())

    def tearDown(self):
        self.device.close()

    def new_streams(self):
        return streams()[self.before:]

    def test_set_frequency_sends_the_tuning_for_the_nearest_count(self):
        self.device.setFrequency(SOAPY_SDR_RX, 0, 14074000)
        tunings = [s for s in self.new_streams() if s[2].startswith("D2 40 ")]
        self.assertEqual(tunings[-1], ("VXEMU001", 0, TUNING_14074))
        self.assertEqual(self.device.getFrequency(SOAPY_SDR_RX, 0), 14074000)

    def test_antenna_and_gain_send_the_switching_lines(self):
        self.device.setAntenna(SOAPY_SDR_RX, 0, "In5")
        self.device.setGain(SOAPY_SDR_RX, 0, "ATT", -10)
        self.assertEqual(self.new_streams(), [("VXEMU001", 0x10, TUNING_START), ("VXEMU001", 0x30, TUNING_START)])
        self.assertEqual(self.device.getAntenna(SOAPY_SDR_RX, 0), "In5")
        self.assertEqual(self.device.getGain(SOAPY_SDR_RX, 0), -10)

    def test_an_unknown_antenna_is_no_exception_and_sends_nothing(self):
        self.device.setAntenna(SOAPY_SDR_RX, 0, "In9")
        self.assertEqual(self.new_streams(), [])
        self.assertEqual(self.device.getAntenna(SOAPY_SDR_RX, 0), "In1")


def check_carrier(test, device, fmt=SOAPY_SDR_CF32):
    """Tuned 1234 Hz above a count, the carrier at LO + 3000 Hz comes out at +1766 Hz."""
    device.setSampleRate(SOAPY_SDR_RX, 0, RATE)
    device.setFrequency(SOAPY_SDR_RX, 0, 7051234)
    stream = device.setupStream(SOAPY_SDR_RX, fmt, [0])
    test.assertEqual(device.activateStream(stream), 0)
    try:
        samples = read_samples(device, stream, 16384)
    finally:
        device.deactivateStream(stream)
        device.closeStream(stream)
    test.assertEqual(len(samples), 2 * 16384)
    hz, strength = tone_hz(samples)
    test.assertGreater(strength, 1.0, "a carrier, not silence")
    test.assertAlmostEqual(hz, 7053000 - 7051234, delta=2)


class IqFile(unittest.TestCase):
    def test_the_carrier_sits_at_its_offset_from_the_centre(self):
        wav = os.path.join(SCRATCH, "carrier.wav")
        write_iq_wav(wav)
        device = SoapySDR.Device(dict(driver="varnox", iq_file=wav))
        try:
            check_carrier(self, device)
        finally:
            device.close()


class PrivateSoundServer(unittest.TestCase):
    """A pulseaudio of the test's own, with a null sink."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pulse-", dir=SCRATCH)
        socket_path = os.path.join(self.dir, "native")
        self.env = dict(os.environ, HOME=self.dir, XDG_RUNTIME_DIR=self.dir, PULSE_RUNTIME_PATH=self.dir,
                        PULSE_SERVER="unix:" + socket_path)
        self.env.pop("LD_PRELOAD")
        self.server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
             "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % socket_path,
             "-L", "module-null-sink sink_name=varnox_iq rate=%d channels=2" % RATE],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if subprocess.call(["pactl", "info"], env=self.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL) == 0:
                break
            time.sleep(0.1)
        os.environ["PULSE_SERVER"] = self.env["PULSE_SERVER"]

    def tearDown(self):
        os.environ.pop("PULSE_SERVER", None)
        self.server.terminate()
        self.server.wait(timeout=10)



class SoundServer(PrivateSoundServer):
    """A WAV played into the null sink, its monitor captured."""

    def test_the_carrier_played_into_the_sink_sits_at_its_offset(self):
        wav = os.path.join(self.dir, "carrier.wav")
        write_iq_wav(wav, seconds=10)
        player = subprocess.Popen(["paplay", "--device=varnox_iq", wav], env=self.env)
        device = SoapySDR.Device(dict(driver="varnox", audio="varnox_iq.monitor", rate=str(RATE)))
        try:
            check_carrier(self, device)
        finally:
            device.close()
            player.terminate()
            player.wait(timeout=10)


    def test_a_program_that_names_only_the_driver_gets_the_default_source(self):
        # Programs make the device from what find gives them, with no audio= of their own.
        subprocess.run(["pactl", "set-default-source", "varnox_iq.monitor"], env=self.env, check=True)
        wav = os.path.join(self.dir, "carrier.wav")
        write_iq_wav(wav, seconds=10)
        player = subprocess.Popen(["paplay", "--device=varnox_iq", wav], env=self.env)
        found = SoapySDR.Device.enumerate(dict(driver="varnox"))
        self.assertEqual(len(found), 1)
        self.assertNotIn("audio", dict(found[0]))
        for args in (found[0], dict(driver="varnox", audio="default")):
            device = SoapySDR.Device(args)
            try:
                check_carrier(self, device)
            finally:
                device.close()
        player.terminate()
        player.wait(timeout=10)


REMOTE_CLIENT = r"""
import array, json, sys, SoapySDR
from SoapySDR import SOAPY_SDR_RX, SOAPY_SDR_CF32
port, wav = sys.argv[1], sys.argv[2]
d = SoapySDR.Device({"driver": "remote", "remote": "tcp://127.0.0.1:" + port,
                     "remote:driver": "varnox", "remote:iq_file": wav})
d.setSampleRate(SOAPY_SDR_RX, 0, 48000)
d.setFrequency(SOAPY_SDR_RX, 0, 7051234)
d.setAntenna(SOAPY_SDR_RX, 0, "In3")
s = d.setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, [0])
d.activateStream(s)
got, buf = array.array("f"), array.array("f", bytes(8 * 1024))
while len(got) < 2 * 16384:
    r = d.readStream(s, [buf], 1024, timeoutUs=1000000)
    if r.ret > 0:
        got.extend(buf[:2 * r.ret])
    elif r.ret != SoapySDR.SOAPY_SDR_OVERFLOW:
        raise SystemExit("readStream %d" % r.ret)
d.deactivateStream(s)
d.closeStream(s)
print(json.dumps({"frequency": d.getFrequency(SOAPY_SDR_RX, 0), "antenna": d.getAntenna(SOAPY_SDR_RX, 0),
                  "samples": list(got)}))
"""


BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
"""


class Remote(unittest.TestCase):
    """SoapySDRServer on loopback with the module; a client that has only SoapyRemote.

    The server announces itself over DNS-SD and stops when it cannot reach avahi, so the
    test runs its own: a private system bus and an avahi-daemon on it, on loopback only.
    """

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="remote-", dir=SCRATCH)
        bus = os.path.join(self.dir, "bus")
        with open(os.path.join(self.dir, "bus.conf"), "w") as f:
            f.write(BUS_CONFIG % bus)
        with open(os.path.join(self.dir, "avahi.conf"), "w") as f:
            f.write("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n")
        self.env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + bus)
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.bus = subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + os.path.join(self.dir, "bus.conf")],
                                    **quiet)
        self.avahi = None
        for _ in range(50):
            if os.path.exists(bus):
                break
            time.sleep(0.1)
        no_preload = {k: v for k, v in self.env.items() if k != "LD_PRELOAD"}
        self.avahi = subprocess.Popen(["avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits",
                                       "-f", os.path.join(self.dir, "avahi.conf")], env=no_preload, **quiet)
        for _ in range(50):
            if subprocess.call(["dbus-send", "--system", "--dest=org.freedesktop.Avahi", "--print-reply", "/",
                                "org.freedesktop.Avahi.Server.GetVersionString"], env=no_preload, **quiet) == 0:
                break
            time.sleep(0.1)

    def tearDown(self):
        for process in (self.avahi, self.bus):
            if process:
                process.terminate()
                process.wait(timeout=10)

    def test_a_client_across_the_network_tunes_and_streams(self):
        wav = os.path.join(SCRATCH, "remote-carrier.wav")
        write_iq_wav(wav)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        server_log = os.path.join(SCRATCH, "server-usb.log")
        server = subprocess.Popen(["SoapySDRServer", "--bind=127.0.0.1:%d" % port],
                                  env=dict(self.env, VARNOX_USBEMU_LOG=server_log),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            client_env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "SOAPY_SDR_PLUGIN_PATH")}
            for _ in range(50):
                with socket.socket() as probe:
                    if probe.connect_ex(("127.0.0.1", port)) == 0:
                        break
                time.sleep(0.1)
            out = subprocess.run([sys.executable, "-c", REMOTE_CLIENT, str(port), wav], env=client_env,
                                 capture_output=True, text=True, timeout=60)
            self.assertEqual(out.returncode, 0, out.stderr)
            result = json.loads(out.stdout.splitlines()[-1])
        finally:
            server.terminate()
            server.wait(timeout=10)
        self.assertEqual(result["frequency"], 7051234)
        self.assertEqual(result["antenna"], "In3")
        hz, strength = tone_hz(result["samples"])
        self.assertGreater(strength, 1.0)
        self.assertAlmostEqual(hz, 7053000 - 7051234, delta=2)
        self.assertEqual(streams(server_log)[-1], ("VXEMU001", 2 << 2, TUNING_7050), "In3 with the tuning for 7050 kHz")


GQRX_CONFIG = """[General]
configversion=2
crashed=false

[input]
device="soapy=0,driver=varnox"
sample_rate=48000
frequency=7051234

[remote_control]
enabled=true
allowed_hosts=127.0.0.1
port=%d
"""


class Gqrx(PrivateSoundServer):
    """Gqrx on Qt's offscreen platform with the device, tuned from its own remote control:
    the frequencies it sets reach the receiver. Gqrx tunes the hardware to the frequency
    less its demodulator's offset, so the centre it asked for is read from the module's
    debug log, and the tuning on the wire must be the one this process's own device sends
    for that centre."""

    def test_frequencies_set_in_gqrx_reach_the_receiver(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        os.makedirs(os.path.join(self.dir, ".config", "gqrx"))
        with open(os.path.join(self.dir, ".config", "gqrx", "varnox.conf"), "w") as f:
            f.write(GQRX_CONFIG % port)
        log = os.path.join(self.dir, "usb.log")
        env = dict(self.env, LD_PRELOAD=EMULATOR, VARNOX_USBEMU_LOG=log, QT_QPA_PLATFORM="offscreen",
                   SOAPY_SDR_LOG_LEVEL="DEBUG")
        stderr = open(os.path.join(self.dir, "gqrx.err"), "w+")
        gqrx = subprocess.Popen(["gqrx", "-c", "varnox.conf"], env=env, stdout=subprocess.DEVNULL, stderr=stderr)
        try:
            reply = b""
            for _ in range(300):
                try:
                    with socket.create_connection(("127.0.0.1", port), timeout=5) as c:
                        c.sendall(b"F 14074000\n")
                        reply = c.recv(64)
                    break
                except OSError:
                    time.sleep(0.1)
            self.assertEqual(reply, b"RPRT 0\n")
            centres = []
            for _ in range(100):
                stderr.seek(0)
                centres = [float(m) for m in re.findall(r"VarnoxSDR receiver: centre (\d+) Hz", stderr.read())]
                if centres and abs(centres[-1] - 14074000) < 24000:
                    break
                time.sleep(0.1)
        finally:
            gqrx.terminate()
            gqrx.wait(timeout=20)
            stderr.close()
        self.assertIn(7051234, centres, "Gqrx's start frequency")
        self.assertLess(abs(centres[-1] - 14074000), 24000, "the set, less an offset inside the passband")
        tunings = [s[2] for s in streams(log) if s[2].startswith("D2 40 ")]
        self.assertIn(TUNING_7050, tunings)

        device = SoapySDR.Device(dict(driver="varnox"))
        before = len(streams())
        device.setFrequency(SOAPY_SDR_RX, 0, centres[-1])
        device.close()
        own = [s[2] for s in streams()[before:] if s[2].startswith("D2 40 ")]
        self.assertEqual(tunings[-1], own[-1])
        self.assertNotEqual(tunings[-1], TUNING_7050)


if __name__ == "__main__":
    unittest.main()
