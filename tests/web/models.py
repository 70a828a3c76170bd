"""Models made here byte by byte, and what the native tool makes of them."""

import functools
import hashlib
import json
import os
import pathlib
import random
import re
import struct
import subprocess
import zipfile


import settings

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLE = os.path.join(ROOT, "sample")


# ---- Models, made here byte by byte ------------------------------------

def word(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def block(records, header=(1, 2, 3)):
    """The tag, three header words and 32 records of raw (x, y, z, dummy) bits."""
    out = b"SZYX" + b"".join(word(h) for h in header)
    for x, y, z, dummy in records:
        out += word(x) + word(y) + word(z) + word(dummy)
    return out


def float_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def plain_block():
    return block([(float_bits(i), float_bits(i / 2), float_bits(-i), 0x7F800001 + i)
                  for i in range(32)])


def filler(count, rng):
    """Words that are never the tag."""
    words = []
    while len(words) < count:
        w = rng.getrandbits(32)
        if word(w) != b"SZYX":
            words.append(word(w))
    return b"".join(words)


def sample():
    with open(os.path.join(SAMPLE, "model.3do"), "rb") as f:
        return f.read()


def shipped_result():
    """The sample's shifted copy and report, as the sources ship them."""
    with open(os.path.join(SAMPLE, "model-shifted.3do"), "rb") as f:
        shipped = f.read()
    with open(os.path.join(SAMPLE, "model-shifted.txt")) as f:
        return shipped, f.read()


def special_block():
    """Coordinates that are NaN, infinite, subnormal, signalling NaN, zeros."""
    values = [0x7FC00000, 0xFFC12345, 0x7F800000, 0xFF800000, 0x00000001, 0x807FFFFF,
              0x7F800001, 0xFFA00000, 0x80000000, 0x00000000, 0x7F7FFFFF, 0x00800000]
    records = []
    for i in range(32):
        v = values[i % len(values)]
        records.append((v, values[(i + 3) % len(values)], values[(i + 7) % len(values)], v ^ i))
    return block(records)


def cases():
    """(name, input bytes, [dx, dy, dz])."""
    rng = random.Random(2026)
    s = sample()
    std = ["10", "-2.5", "0.125"]
    out = [
        ("the sample", s, std),
        ("empty", b"", std),
        ("no tag", filler(300, rng), std),
        ("tag off the word grid", b"abSZYXcd" + filler(200, rng), std),
        ("only a block", plain_block(), ["1.5", "-2", "0.25"]),
        ("special coordinates", filler(5, rng) + special_block() + filler(3, rng), ["1", "-1", "0"]),
        ("special coordinates, -0", special_block(), ["-0", "-0", "-0"]),
        ("special coordinates, 0", special_block(), ["0", "0", "0"]),
    ]
    for cut in (4, 6, 15, 16, 31, 100, 527):
        out.append(("block cut after %d bytes" % cut, s[:64 + cut], std))
    for tail in (b"x", b"xy", b"xyz"):
        out.append(("%d tail bytes" % len(tail), s + tail, std))
        out.append(("%d tail bytes, no tag" % len(tail), filler(9, rng) + tail, std))
    offsets = ["abc", "+2.5", "1e1", "1e", "1e+", "1e-", ".5", "5.", "1.5mm", "1,5", "0x10", "inf",
               "INF", "-0", "-abc", "-inf", "0.1", " \t7", "1e-50", "-1e-50", "1e-45",
               "\uff11.\uff15", "-\uff13", "\u22121", "1.000000059604644775390625" + "0" * 300 + "1",
               "3.4028234663852886e38", ""]
    for text in offsets:
        out.append(("offset %r" % text[:40], s, [text, "1", "-1"]))
    for bad in (["+INF", "0", "0"], ["1", "-NAN", "1e39"], ["1", "2", "-3.5e38"]):
        out.append(("out of range %s" % bad, s, bad))
    # Nearly as long as a Linux argument may be (128 KiB).
    zeros = "0" * 131000
    out.append(("offsets of 131,001 characters", s, [zeros + "1", "-" + zeros + "2.5", zeros]))
    out.append(("an offset of 131,001 digits", s, ["1" + zeros, "0", "0"]))
    for args in ([], ["1"], ["1", "2"], ["1", "2", "3", "4"]):
        out.append(("%d offsets" % len(args), s, args))
    for i in range(6):
        data = bytes(rng.getrandbits(8) for _ in range(rng.randrange(0, 3000)))
        if i % 2:
            at = rng.randrange(0, len(data) // 4 + 1) * 4
            data = data[:at] + plain_block() + data[at:]
        out.append(("random file %d" % i, data, ["%.3f" % rng.uniform(-100, 100), "-0.5", "7"]))
    return out


def native(data, offsets, folder):
    """The native tool's status, streams and output bytes on these bytes."""
    src = os.path.join(folder, "in.3do")
    dst = os.path.join(folder, "out.3do")
    with open(src, "wb") as f:
        f.write(data)
    if os.path.exists(dst):
        os.remove(dst)
    p = subprocess.run([settings.ARGS.tool, src, dst] + offsets, capture_output=True, timeout=60)
    output = None  # no file made
    if os.path.exists(dst):
        with open(dst, "rb") as f:
            output = f.read()
    status = p.returncode - 256 if p.returncode > 127 else p.returncode
    return {"status": status, "stdout": p.stdout.decode("utf-8"),
            "stderr": p.stderr.decode("utf-8"), "output": output}


def mixed_set():
    """(relative path, bytes): models of every kind, names in several scripts."""
    rng = random.Random(28)
    s = sample()
    return [
        ("complete.3do", s),
        ("no tag.3do", filler(200, rng)),
        ("cut block.3do", s[:300]),
        ("cut header.3do", s[:64 + 8]),
        ("empty.3do", b""),
        ("two tags.3do", plain_block() + filler(10, rng) + plain_block()),
        # past the size whose bytes the zip takes beside its headers, so
        # that a Blob comes between them
        ("midsize.3do", filler(20000, rng) + plain_block() + filler(1000, rng)),
        ("\u043c\u043e\u0434\u0435\u043b\u044c.3do", s),
        ("\u6a21\u578b.3do", filler(7, rng) + plain_block()),
        ("\U0001f680 ship.3do", s),
    ]


def write_tree(root, files):
    for path, data in files:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 24), b""):
            digest.update(chunk)
    return digest.hexdigest()


def zip_digests(path):
    """{entry: SHA-256 of its bytes} of a zip, each entry read whole, which
    checks its CRC: zipfile.BadZipFile where one differs."""
    digests = {}
    with zipfile.ZipFile(path) as z:
        for entry in z.namelist():
            digest = hashlib.sha256()
            with z.open(entry) as f:
                for chunk in iter(lambda: f.read(1 << 24), b""):
                    digest.update(chunk)
            digests[entry] = digest.hexdigest()
    return digests


def page_module(path):
    """The exports of a module of web/page that holds data alone, as Node
    imports it."""
    url = pathlib.Path(ROOT, "web", "page", path).as_uri()
    out = subprocess.run(["node", "--input-type=module", "-e",
                          "import * as m from %s; console.log(JSON.stringify(m));" % json.dumps(url)],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


STATES = page_module("states.js")


def state_of(result):
    """What the page calls a run the native tool ended so."""
    if result["status"] == 0 and result["stderr"] == "":
        return STATES["kDone"]
    return STATES["kNotRun"] if result["status"] == 0 else STATES["kFailed"]


# The characters that show as nothing or turn the direction of the text,
# which the page writes out wherever it shows a name.
CHARACTERS = page_module("batch/characters.js")
UNSEEN = {chr(c) for ranges in (CHARACTERS["direction"], CHARACTERS["invisible"]) for r in ranges
          for c in range(r[0], r[-1] + 1)}


def escaped(text):
    """A name as the page shows it, in its rows and its report: each control
    character, and each that shows as nothing or turns the text, written out."""
    named = {"\\": "\\\\", "\n": "\\n", "\r": "\\r", "\t": "\\t"}

    def one(c):
        if c in named:
            return named[c]
        if ord(c) < 0x20 or ord(c) == 0x7F:
            return "\\x%02x" % ord(c)
        if 0x80 <= ord(c) <= 0x9F or c in UNSEEN:
            return "\\u%04x" % ord(c)
        return c

    return "".join(one(c) for c in text)


def by_path(a, b):
    """The order the page lists models in (choose.js's byPath): a run of
    digits as its number, the rest by code point."""
    x, y = re.findall(r"\d+|\D+", a), re.findall(r"\d+|\D+", b)
    for p, q in zip(x, y):
        if p == q:
            continue
        if p[0].isdigit() and q[0].isdigit():
            n, m = p.lstrip("0"), q.lstrip("0")
            if len(n) != len(m):
                return len(n) - len(m)
            if n != m:
                return -1 if n < m else 1
            return len(p) - len(q)
        return -1 if p < q else 1
    return len(x) - len(y)


natural = functools.cmp_to_key(by_path)


def hostile_folder():
    """A folder of models whose names are legal on Linux, but not elsewhere,
    or one name elsewhere: [(path inside the folder, bytes, its name in the
    zip where that is not the path)], in the order the page lists them (by
    path). A name changes visibly: `_` for each character that Windows or
    macOS refuse or read otherwise, " (2)" for the later of two models that
    would meet."""
    rng = random.Random(32)
    s = sample()
    cut = s[:300]
    deep = "/".join("\u043f\u0430\u043f\u043a\u0430-%02d" % i for i in range(12))  # past 255 bytes
    long_name = "\u6a21\u578b" * 40 + ".3do"  # 244 bytes
    models = [
        ("..\\..\\evil.3do", s, ".._.._evil.3do"),
        ("A.3do", plain_block(), None),
        ("CON.3do", s, "CON_.3do"),
        ("X.3DO/inner.3do", s, None),
        ("a.3do", s, "a (2).3do"),
        ("back/slash.3do", cut, None),
        ("back\\slash.3do", s, "back_slash.3do"),
        ("bell\x07.3do", s, "bell_.3do"),
        ("caf\u00e9.3do", s, "caf\u00e9 (2).3do"),
        ("cafe\u0301.3do", filler(40, rng) + plain_block(), None),
        ("colon:name.3do", s, "colon_name.3do"),
        ("com1.3do", s, "com1_.3do"),
        ("line\nbreak.3do", s, "line_break.3do"),
        ("trail. /inside.3do", s, "trail__/inside.3do"),
        ("trimshift-report.txt/inside.3do", s, None),
        ("x" * 251 + ".3do", s, None),
        ("x.3do", s, "x (2).3do"),
        ("\u043c\u043e\u0434\u0435\u043b\u044c.3do", s, None),
        ("\u6a21\u578b.3do", filler(7, rng) + plain_block(), None),
        ("\U0001f680 ship.3do", s, None),
        (deep + "/" + long_name, s, None),
    ]
    return sorted(models, key=lambda m: natural(m[0]))


def summary_of(results):
    """The page's count of what became of a batch the native tool ran so."""
    results = list(results)
    shifted = sum(state_of(r) == "Done" and r["stdout"] != "" for r in results)
    copied = sum(state_of(r) == "Done" and r["stdout"] == "" for r in results)
    failed = sum(state_of(r) == "Failed" for r in results)
    return "%d shifted, %d copied unchanged (no SZYX tag), %d failed, %d not run" % (
        shifted, copied, failed, len(results) - shifted - copied - failed)
