#!/usr/bin/python3
# Writes the WAV reader's seed corpus (wav_corpus/): a few frames in every layout the
# reader takes, and each way a header goes wrong that it must tell apart. Run again after
# a change here; the files are committed so that the fuzzing starts from them everywhere.
import math
import os
import struct
import sys

GUID_TAIL = bytes.fromhex("000000001000800000aa00389b71")


def chunk(cid, body, size=None):
    pad = b"\0" if len(body) % 2 else b""
    return cid + struct.pack("<I", len(body) if size is None else size) + body + pad


def fmt(code=1, channels=2, rate=48000, bits=16, align=None, extensible=False, tail=GUID_TAIL):
    align = channels * bits // 8 if align is None else align
    body = struct.pack("<HHIIHH", 0xFFFE if extensible else code, channels, rate, rate * align & 0xFFFFFFFF, align, bits)
    if extensible:
        body += struct.pack("<HHIH", 22, bits, 3, code) + tail
    return chunk(b"fmt ", body)


def samples(code, bits, n=6):
    out = b""
    for i in range(n):
        for v in (math.sin(i), -math.cos(i) * 0.999):
            if code == 3:
                out += struct.pack("<f" if bits == 32 else "<d", v)
            else:
                full = 1 << (bits - 1)
                out += int(max(-full, min(full - 1, round(v * full)))).to_bytes(bits // 8, "little", signed=True)
    return out


def wav(fmt_chunk, data, data_size=None, before=b"", after=b"", rf64=False, ds64_data=None, ds64=True):
    body = b""
    if rf64 and ds64:
        body += chunk(b"ds64", struct.pack("<QQQI", 0, len(data) if ds64_data is None else ds64_data, 0, 0))
    size = (0xFFFFFFFF if rf64 else len(data)) if data_size is None else data_size
    body += fmt_chunk + before + b"data" + struct.pack("<I", size) + data + after
    head = b"RF64" + struct.pack("<I", 0xFFFFFFFF) if rf64 else b"RIFF" + struct.pack("<I", 4 + len(body))
    return head + b"WAVE" + body


def corpus():
    pcm = samples(1, 16)
    seeds = {
        "pcm16": wav(fmt(), pcm),
        "pcm24-12k": wav(fmt(bits=24, rate=12000), samples(1, 24)),
        "pcm32-44k1": wav(fmt(bits=32, rate=44100), samples(1, 32)),
        "float32-250k": wav(fmt(code=3, bits=32, rate=250000), samples(3, 32)),
        "float64-768k": wav(fmt(code=3, bits=64, rate=768000), samples(3, 64)),
        "extensible-pcm24": wav(fmt(bits=24, extensible=True), samples(1, 24)),
        "extensible-float32": wav(fmt(code=3, bits=32, extensible=True), samples(3, 32)),
        "rf64-float32": wav(fmt(code=3, bits=32), samples(3, 32), rf64=True),
        "rf64-ds64-zero": wav(fmt(), pcm, rf64=True, ds64_data=0),
        "list-before-data": wav(fmt(), pcm, before=chunk(b"LIST", b"INFOx")),
        "list-after-data": wav(fmt(), pcm, after=chunk(b"LIST", b"INFOx")),
        "data-size-zero": wav(fmt(), pcm, data_size=0),
        "data-size-unknown": wav(fmt(), pcm, data_size=0xFFFFFFFF),
        "data-size-beyond": wav(fmt(), pcm, data_size=4000),
        "part-frame": wav(fmt(bits=24), samples(1, 24) + b"\x01\x02"),
        "rate-1": wav(fmt(rate=1), pcm),
        "rate-4g": wav(fmt(rate=4000000000), pcm),
        "mono": wav(fmt(channels=1), pcm),
        "8-bit": wav(fmt(bits=8), pcm),
        "odd-align": wav(fmt(align=5), pcm),
        "bad-guid": wav(fmt(extensible=True, tail=b"\x55" * 14), pcm),
        "rf64-no-ds64": wav(fmt(), pcm, rf64=True, ds64=False),
        "chunk-ffffffff": b"RIFF\0\0\0\0WAVE" + chunk(b"LIST", b"x", 0xFFFFFFFF) + wav(fmt(), pcm)[12:],
        "data-before-fmt": b"RIFF\0\0\0\0WAVE" + chunk(b"data", pcm) + fmt(),
        "cut-in-fmt": wav(fmt(), pcm)[:30],
    }
    return seeds


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), "wav_corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in corpus().items():
        with open(os.path.join(folder, name + ".wav"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
