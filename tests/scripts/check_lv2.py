#!/usr/bin/python3
"""Checks every LV2 bundle of a build with LV2 hosts nobody here wrote.

    check_lv2.py BUILD_DIR [MODULE]     (an optimised build without sanitizers)

For each bundle in BUILD_DIR/lv2: lv2_validate finds no error in its Turtle
files; lv2ls lists its URI; lv2info shows a port per slot of the module,
with the type, direction, symbol, default and range the module's own
description (read by `sehost info`) implies; lv2apply renders noise on every
audio input with every control set away from its default, and the data
equals what `sehost render` gives for the same inputs to the bit; ecasound
renders the same at block sizes 1, 64, 333 and its default with the same
data; lv2bench runs it. A module with an audio output has one more port,
lv2:enabled, after its own: switched off in lv2apply, the plug-in passes
its inputs through to the bit (a module with a control; one with none
has no switch of its own). Prints one line per check and exits
non-zero when any fails."""
import os
import random
import re
import struct
import subprocess
import sys
import tempfile

build = os.path.abspath(sys.argv[1])
only = sys.argv[2] if len(sys.argv) > 2 else None  # one module's bundle, or every one
lv2_dir = os.path.join(build, "lv2")
# The build's own sehost, or the one SEHOST names (a module SDK's, for a project of one's own).
sehost = os.environ.get("SEHOST") or os.path.join(build, "tools", "sehost", "sehost")
env = dict(os.environ, LV2_PATH=lv2_dir + ":/usr/lib/lv2")
failures = 0


def check(ok, what):
    global failures
    print(("ok " if ok else "FAIL ") + what, flush=True)
    failures += 0 if ok else 1
    return ok


def run(args, **kw):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=300, **kw)


def write_wav(path, rate, channels):
    """Float WAV; channels is a list of equal-length lists of samples."""
    frames = len(channels[0])
    data = b"".join(struct.pack("<%df" % len(channels), *[c[i] for c in channels]) for i in range(frames))
    fmt = struct.pack("<HHIIHH", 3, len(channels), rate, rate * 4 * len(channels), 4 * len(channels), 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def wav_data(path):
    with open(path, "rb") as f:
        data = f.read()
    at = 12
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk == b"data":
            return data[at + 8:at + 8 + size] if size != 0xFFFFFFFF else data[at + 8:]
        at += 8 + size + (size & 1)
    return None


def module_pins(plugin):
    """The pin table as `sehost info` prints it: a list of dicts by slot."""
    lines = run([sehost, "info", plugin]).stdout.splitlines()
    header = next(i for i, line in enumerate(lines) if line.strip().startswith("slot name"))
    columns = [m.start() for m in re.finditer(r"\S+", lines[header])]
    keys = lines[header].split()
    pins = []
    for line in lines[header + 1:]:
        if not line.strip() or not line.strip()[0].isdigit():
            break
        cells = [line[columns[k]:columns[k + 1] if k + 1 < len(columns) else None].strip() for k in range(len(keys))]
        pins.append(dict(zip(keys, cells)))
    return pins


def lv2info_ports(uri):
    ports, port = [], None
    for line in run(["lv2info", uri]).stdout.splitlines():
        m = re.match(r"\s*Port (\d+):", line)
        if m:
            port = {"index": int(m.group(1)), "Type": [], "Properties": []}
            last = None
            ports.append(port)
            continue
        if port is None:
            continue
        m = re.match(r"\s*(Type|Symbol|Name|Designation|Minimum|Maximum|Default|Properties):\s*(.*)", line)
        if m:
            key, value = m.group(1), m.group(2).strip()
            if key in ("Type", "Properties"):
                port[key].append(value.split("#")[-1])
            else:
                port[key] = value
            last = key
        elif last in ("Type", "Properties") and re.match(r"\s+http", line):
            port[last].append(line.strip().split("#")[-1])
    return ports


def uri_of(bundle):
    with open(os.path.join(bundle, "manifest.ttl")) as f:
        return re.search(r"<(urn:[^>]+)>", f.read()).group(1)


def check_bundle(name, work):
    bundle = os.path.join(lv2_dir, name + ".lv2")
    uri = uri_of(bundle)
    plugin = next(p for p in (os.path.join(build, d, name + ".so") for d in ("plugins", "examples")) if os.path.exists(p))

    v = run(["lv2_validate"] + [os.path.join(bundle, f) for f in sorted(os.listdir(bundle)) if f.endswith(".ttl")])
    text = v.stdout + v.stderr
    check(v.returncode == 0 and "Found 0 errors" in text and "error reading" not in text.lower(),
          f"{name}: lv2_validate finds no error" + ("" if "Found 0 errors" in text else ": " + text.strip()[-300:]))
    check(uri in run(["lv2ls"]).stdout.split(), f"{name}: lv2ls lists {uri}")

    pins, ports = module_pins(plugin), lv2info_ports(uri)
    problems = []
    symbols = set()
    # The host's on/off switch, after the module's ports: no pin of it.
    enabled = [p for p in ports if p.get("Designation", "").endswith("#enabled")]
    ports = [p for p in ports if p not in enabled]
    has_output = any(pin["type"] == "audio" and pin["dir"] == "out" for pin in pins)
    has_control = any("ControlPort" in p["Type"] and "InputPort" in p["Type"] for p in ports)
    check(len(enabled) == (1 if has_output and has_control else 0) and all(
        p["index"] == len(ports) and "InputPort" in p["Type"] and "ControlPort" in p["Type"] and
        float(p.get("Default", "nan")) == 1.0 and "toggled" in p["Properties"] for p in enabled),
        f"{name}: lv2info shows {len(enabled)} lv2:enabled port, on by default, after the module's {len(ports)}")
    for port in ports:
        pin = pins[min(port["index"], len(pins) - 1)]  # slots past the table repeat its last (auto-duplicated) pin
        if port["index"] >= len(pins) and pin["flags"] != "repeats":
            problems.append(f"port {port['index']} has no pin")
            continue
        audio_pin = pin["type"] == "audio"
        is_input = pin["dir"] == "in"
        if ("InputPort" in port["Type"]) != is_input:
            problems.append(f"port {port['index']}: direction")
        if not port.get("Name", "").startswith(pin["name"]):
            problems.append(f"port {port['index']}: name {port.get('Name')} for pin {pin['name']}")
        symbol = port.get("Symbol", "")
        if not re.fullmatch(r"[a-z_][a-z0-9_]*", symbol) or symbol in symbols:
            problems.append(f"port {port['index']}: symbol {symbol!r}")
        symbols.add(symbol)
        if not audio_pin and "ControlPort" not in port["Type"]:
            problems.append(f"port {port['index']}: a {pin['type']} pin must be a control port")
        if not is_input and audio_pin and "AudioPort" not in port["Type"]:
            problems.append(f"port {port['index']}: an audio output must be an audio port")
        if ("integer" in port["Properties"]) != (pin["type"] in ("int", "short", "byte")):
            problems.append(f"port {port['index']}: lv2:integer for a {pin['type']} pin: {'integer' in port['Properties']}")
        if "ControlPort" in port["Type"] and is_input:
            if abs(float(port.get("Default", "nan")) - float(pin["default"])) > 1e-6:
                problems.append(f"port {port['index']}: default {port.get('Default')} for {pin['default']}")
            m = re.match(r"range\s*(\S+),(\S+)", pin["extra"])
            if m and (abs(float(port.get("Minimum", "nan")) - float(m.group(1))) > 1e-6 or
                      abs(float(port.get("Maximum", "nan")) - float(m.group(2))) > 1e-6):
                problems.append(f"port {port['index']}: range {port.get('Minimum')}..{port.get('Maximum')} for {pin['extra']}")
    check(len(ports) >= len(pins) and not problems,
          f"{name}: lv2info shows {len(ports)} ports as the module describes them" + ("" if not problems else ": " + "; ".join(problems)))

    # Noise on every audio input, every control away from its default; all
    # small enough that no output reaches full scale (ecasound clips there),
    # also where a module sums many inputs.
    rng = random.Random(name)
    frames, rate = 6000, 44100
    audio_inputs = [p for p in ports if "AudioPort" in p["Type"] and "InputPort" in p["Type"]]
    controls = [p for p in ports if "ControlPort" in p["Type"] and "InputPort" in p["Type"]]
    amplitude = min(0.25, 0.9 / max(1, len(audio_inputs)))
    inputs = [[rng.uniform(-amplitude, amplitude) for _ in range(frames)] for _ in audio_inputs]
    for k, samples in enumerate(inputs):
        samples[100 + k] = 0.0
    together = os.path.join(work, name + "-in.wav")
    if inputs:
        write_wav(together, rate, inputs)
    sehost_args = [sehost, "render", plugin, "-o", os.path.join(work, name + "-sehost.wav")]
    if not inputs:  # a generator: no file sets the length
        sehost_args += ["--seconds", repr(frames / rate), "--rate", str(rate)]
    for port, samples in zip(audio_inputs, inputs):
        single = os.path.join(work, f"{name}-in{port['index']}.wav")
        write_wav(single, rate, [samples])
        sehost_args += ["-i", f"{port['index']}={single}"]
    lv2apply_args = ["lv2apply", "-i", together, "-o", os.path.join(work, name + "-lv2apply.wav")]
    ecasound_values = []
    for port in controls:
        low, high = float(port.get("Minimum", -1)), float(port.get("Maximum", 1))
        if "integer" in port["Properties"]:
            # A whole number away from the default (0.25 would round back to it).
            value = int(low + (high - low) // 3)
            value = value + 1 if value == float(port["Default"]) and value < high else value
        else:
            value = 0.25 if low <= 0.25 <= high and float(port["Default"]) != 0.25 else round((low + high) / 2, 3)
        sehost_args += ["-i", f"{port['index']}={value}"]
        lv2apply_args += ["-c", port["Symbol"], str(value)]
        ecasound_values.append(str(value))
    lv2apply_args.append(uri)
    ecasound_values += ["1"] * len(enabled)  # ecasound sets every control it is given none for to 0, the last too
    if inputs and enabled:
        # Switched off from the start, every output is the input of its number, or silence.
        off = os.path.join(work, name + "-off.wav")
        r = run(["lv2apply", "-i", together, "-o", off, "-c", enabled[0]["Symbol"], "0"] + lv2apply_args[5:])
        outputs = len([p for p in ports if "AudioPort" in p["Type"] and "OutputPort" in p["Type"]])
        through = [inputs[b] if b < len(inputs) else [0.0] * frames for b in range(outputs)]
        data = b"".join(struct.pack("<%df" % outputs, *[c[i] for c in through]) for i in range(frames))
        check(r.returncode == 0 and wav_data(off) == data,
              f"{name}: lv2apply with lv2:enabled off passes the inputs through to the bit" + ("" if r.returncode == 0 else ": " + r.stderr.strip()))
    r = run(sehost_args)
    if not check(r.returncode == 0, f"{name}: sehost render" + ("" if r.returncode == 0 else ": " + r.stderr.strip())):
        return
    expected = wav_data(os.path.join(work, name + "-sehost.wav"))
    if inputs:
        r = run(lv2apply_args)
        got = wav_data(os.path.join(work, name + "-lv2apply.wav")) if r.returncode == 0 else None
        check(got is not None and got == expected,
              f"{name}: lv2apply gives the bits of sehost render ({len(expected) // 4} samples)" + ("" if r.returncode == 0 else ": " + r.stderr.strip()))
    else:
        print(f"note {name}: lv2apply maps a file's channels to audio inputs, and this module has none; ecasound runs it")

    channels = len([p for p in ports if "AudioPort" in p["Type"] and "OutputPort" in p["Type"]])
    for block in ("1", "64", "333", None):
        out = os.path.join(work, f"{name}-ecasound-{block}.wav")
        # A generator reads from ecasound's null device, for as long as the render.
        source = [f"-f:f32_le,{len(audio_inputs)},{rate}", "-i", together] if inputs else [
            f"-f:f32_le,{channels},{rate}", "-i", "null", "-t", repr(frames / rate)]
        args = ["ecasound", "-q"] + ([f"-b:{block}"] if block else []) + source + [
            f"-f:f32_le,{channels},{rate}", "-o", out, "-elv2:" + ",".join([uri] + ecasound_values)]
        r = run(args)
        got = wav_data(out) if r.returncode == 0 and os.path.exists(out) else None
        check(got == expected, f"{name}: ecasound at block {block or 'default'} gives the same bits"
              + ("" if got is not None else ": " + (r.stdout + r.stderr).strip()[-300:]))

    r = run(["lv2bench", "-n", "65536", uri])
    timing = r.stdout.strip().splitlines()[-1] if r.stdout.strip() else ""
    check(r.returncode == 0, f"{name}: lv2bench runs it ({timing})")


with tempfile.TemporaryDirectory() as work:
    for bundle in sorted(os.listdir(lv2_dir)):
        if bundle.endswith(".lv2") and (only is None or bundle == only + ".lv2"):
            check_bundle(bundle[:-4], work)
print(f"lv2: {failures} failed")
sys.exit(1 if failures else 0)
