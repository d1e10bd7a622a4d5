#!/usr/bin/python3
"""Runs every LV2 bundle of a build in jalv inside a JACK server of its own.

    check_jalv.py BUILD_DIR      (an optimised build without sanitizers)

The server runs on the dummy backend, in freewheel mode (so timing does not
matter), started and stopped by its process id. For each bundle, a client of
ours plays a known signal into every audio input of jalv and records every
output; halfway, every control of an audio pin is changed through jalv's
command interface. Every recorded block must equal, bit for bit, the same
block of `sehost render` with the controls before the change, up to one
block, and with the controls after it from that block on. Prints one line
per bundle and exits non-zero when any fails."""
import os
import random
import re
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

import jack

build = os.path.abspath(sys.argv[1])
lv2_dir = os.path.join(build, "lv2")
sehost = os.path.join(build, "tools", "sehost", "sehost")
server = "se-check-%d" % os.getpid()
env = dict(os.environ, LV2_PATH=lv2_dir + ":/usr/lib/lv2", JACK_DEFAULT_SERVER=server, JACK_NO_START_SERVER="1")
PERIOD, RATE, BLOCKS = 256, 48000, 160
failures = 0


def check(ok, what):
    global failures
    print(("ok " if ok else "FAIL ") + what, flush=True)
    failures += 0 if ok else 1


def write_wav(path, samples):
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, 1, RATE, RATE * 4, 4, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def channel_bytes(raw, channels, c):
    return b"".join(raw[i:i + 4] for i in range(c * 4, len(raw), channels * 4))


def ports_of(bundle, name):
    """(index, symbol, input, audio, default, minimum, maximum) per port, from the bundle's Turtle file."""
    with open(os.path.join(bundle, name + ".ttl")) as f:
        text = f.read()
    ports = []
    for body in re.findall(r"\[([^\]]*)\]", text):
        get = lambda key: (re.search(key + r" (\S+)", body) or [None, None])[1]
        ports.append({"index": int(get("lv2:index")), "symbol": get("lv2:symbol").strip('"'),
                      "input": "lv2:InputPort" in body, "audio": "lv2:AudioPort" in body,
                      "default": float(get("lv2:default") or 0), "min": float(get("lv2:minimum") or -1),
                      "max": float(get("lv2:maximum") or 1)})
    return ports


def plugin_file(name):
    return next(p for p in (os.path.join(build, d, name + ".so") for d in ("plugins", "examples")) if os.path.exists(p))


def render(name, inputs, controls, work, tag):
    out = os.path.join(work, f"{name}-{tag}.wav")
    args = [sehost, "render", plugin_file(name), "-o", out, "--rate", str(RATE)]
    for index, path in inputs:
        args += ["-i", f"{index}={path}"]
    for index, value in controls:
        args += ["-i", f"{index}={value}"]
    subprocess.run(args, check=True, capture_output=True, env=env)
    return open(out, "rb").read()


def check_bundle(name, work):
    bundle = os.path.join(lv2_dir, name + ".lv2")
    uri = re.search(r"<(urn:[^>]+)>", open(os.path.join(bundle, "manifest.ttl")).read()).group(1)
    ports = ports_of(bundle, name)
    audio_in = [p for p in ports if p["audio"] and p["input"]]
    audio_out = [p for p in ports if p["audio"] and not p["input"]]
    controls = [p for p in ports if not p["audio"] and p["input"]]
    audio_pin_controls = [p for p in controls if render_is_audio_pin(name, p)]
    frames = PERIOD * BLOCKS
    rng = random.Random(name)
    signals = [[struct.unpack("<f", struct.pack("<f", rng.uniform(-0.25, 0.25)))[0] for _ in range(frames)]
               for _ in audio_in]
    files = []
    for port, samples in zip(audio_in, signals):
        path = os.path.join(work, f"{name}-in{port['index']}.wav")
        write_wav(path, samples)
        files.append((port["index"], path))
    before = [(p["index"], p["default"]) for p in controls]
    after = [(p["index"], round((p["min"] + p["max"]) / 4 + 0.125, 3) if p in audio_pin_controls else p["default"])
             for p in controls]
    expected_before = render(name, files, before, work, "before")
    expected_after = render(name, files, after, work, "after")
    raw_before = expected_before[expected_before.find(b"data") + 8:]
    raw_after = expected_after[expected_after.find(b"data") + 8:]

    jalv = subprocess.Popen(["jalv", "-x", "-n", "se_jalv"] + [f"-c{p['symbol']}={p['default']}" for p in controls] + [uri],
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, text=True)
    client = jack.Client("se_probe", no_start_server=True, servername=server)
    outs = [client.outports.register(f"out{k}") for k in range(len(audio_in))]
    ins = [client.inports.register(f"in{k}") for k in range(len(audio_out))]
    packed = [struct.pack("<%df" % frames, *s) for s in signals]
    recorded = [[] for _ in audio_out]
    state = {"block": 0, "playing": False}
    done = threading.Event()

    @client.set_process_callback
    def process(n):
        if not state["playing"]:  # silence until everything is connected
            for port in outs:
                port.get_buffer()[:] = bytes(4 * n)
            return
        k = state["block"]
        for port, data in zip(outs, packed):
            chunk = data[(k % BLOCKS) * n * 4:((k % BLOCKS) + 1) * n * 4] if k < BLOCKS else bytes(4 * n)
            port.get_buffer()[:] = chunk
        if k < BLOCKS + 4:
            for store, port in zip(recorded, ins):
                store.append(bytes(port.get_buffer()))
        state["block"] = k + 1
        if k + 1 >= BLOCKS + 4:
            done.set()

    try:
        for _ in range(100):  # jalv registers its ports
            if len(client.get_ports("se_jalv:", is_audio=True)) >= len(audio_in) + len(audio_out):
                break
            time.sleep(0.1)
        client.activate()
        jalv_ports = {p.shortname: p for p in client.get_ports("se_jalv:")}
        for port, lv2 in zip(outs, audio_in):
            client.connect(port, jalv_ports[lv2["symbol"]])
        for port, lv2 in zip(ins, audio_out):
            client.connect(jalv_ports[lv2["symbol"]], port)
        time.sleep(0.2)
        state["playing"] = True
        client.set_freewheel(True)
        while state["block"] < BLOCKS // 2:
            time.sleep(0.001)
        for (index, value), port in zip(after, controls):
            if port in audio_pin_controls:
                jalv.stdin.write(f"{port['symbol']} = {value}\n")
        jalv.stdin.flush()
        if not done.wait(120):
            check(False, f"{name}: jalv ran its blocks")
            return
        client.set_freewheel(False)
    finally:
        client.deactivate()
        client.close()
        jalv.stdin.close()
        jalv.terminate()
        jalv.wait(10)

    # Align: the recording may lag the signal by a block or two (the graph's feedback).
    channels = len(audio_out)
    expect_b = [channel_bytes(raw_before, channels, c) for c in range(channels)]
    expect_a = [channel_bytes(raw_after, channels, c) for c in range(channels)]
    block_bytes = PERIOD * 4
    for lag in range(0, 4):
        matched, switched, problem = 0, None, None
        for k in range(BLOCKS):
            got = [recorded[c][k + lag] if k + lag < len(recorded[c]) else b"" for c in range(channels)]
            b = [e[k * block_bytes:(k + 1) * block_bytes] for e in expect_b]
            a = [e[k * block_bytes:(k + 1) * block_bytes] for e in expect_a]
            if switched is None and got == b:
                matched += 1
            elif got == a and (switched is not None or audio_pin_controls):
                switched = k if switched is None else switched
                matched += 1
            else:
                problem = f"block {k} equals neither render"
                break
        if problem is None:
            break
    ok = problem is None and (not audio_pin_controls or switched is not None)
    check(ok, f"{name}: jalv in JACK (dummy, freewheel) gives {BLOCKS} blocks of {PERIOD} samples bit for bit"
          + (f", the control change from block {switched}" if switched is not None else "")
          + ("" if ok else f": {problem or 'the control change never arrived'}"))


def render_is_audio_pin(name, port):
    """Whether a control port stands for an audio pin (it then holds a buffer of its value)."""
    out = subprocess.run([sehost, "info", plugin_file(name)], capture_output=True, text=True, env=env).stdout
    for line in out.splitlines():
        cells = line.split()
        if cells and cells[0] == str(port["index"]):
            return " audio " in line
    return False


jackd = subprocess.Popen(["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", str(RATE), "-p", str(PERIOD)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
try:
    time.sleep(0.5)
    for _ in range(100):
        try:
            jack.Client("se_wait", no_start_server=True, servername=server).close()
            break
        except jack.JackError:
            time.sleep(0.1)
    with tempfile.TemporaryDirectory() as work:
        for bundle in sorted(os.listdir(lv2_dir)):
            if bundle.endswith(".lv2"):
                check_bundle(bundle[:-4], work)
finally:
    jackd.send_signal(signal.SIGTERM)
    try:
        jackd.wait(10)
    except subprocess.TimeoutExpired:
        jackd.kill()
print(f"jalv: {failures} failed")
sys.exit(1 if failures else 0)
