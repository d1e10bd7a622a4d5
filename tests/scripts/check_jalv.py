#!/usr/bin/python3
"""Runs every LV2 bundle of a build in jalv inside a JACK server of its own.

    check_jalv.py BUILD_DIR      (an optimised build without sanitizers)

The server runs on the dummy backend, in freewheel mode (so timing does not
matter), started and stopped by its process id. For each bundle, a client of
ours plays a known signal into every audio input of jalv and records every
output. Halfway, it plays silence while every control is moved across its
range through jalv's command interface, until jalv has echoed each new
value, so the change lands between known blocks whatever the machine's load,
and SETTLE blocks more, so that a module's memory of the signal (the
lowpass's, at any Cutoff the test sets) has faded to the same silence in
either render. Every recorded block before the pause must equal, bit for
bit, the same block of `sehost render` (of the same signal with the same
pause) with the controls before the change; every block after it, the
render with the controls after it. A module whose output moves by itself
(the chopper) keeps its value pins where they started: jalv runs it from a
time nobody knows, and lv2apply, ecasound and its own tests check its
timing from sample 0; a generator among them (no audio input) is checked
for a finite, moving output only. Prints one line per bundle and exits non-zero when
any fails."""
import math
import os
import queue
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
PERIOD, RATE, BLOCKS, SETTLE = 256, 48000, 160, 8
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
    """(index, symbol, input, audio, whole, default, minimum, maximum) per port, from the bundle's Turtle file."""
    with open(os.path.join(bundle, name + ".ttl")) as f:
        text = f.read()
    ports = []
    # The module's ports: not the maintainer, nor the host's on/off switch (left on).
    for body in (b for b in re.findall(r"\[([^\]]*)\]", text) if "lv2:index" in b and "lv2:designation lv2:enabled" not in b):
        get = lambda key: (re.search(key + r" (\S+)", body) or [None, None])[1]
        ports.append({"index": int(get("lv2:index")), "symbol": get("lv2:symbol").strip('"'),
                      "input": "lv2:InputPort" in body, "audio": "lv2:AudioPort" in body,
                      "whole": "lv2:integer" in body,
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
    # jalv runs the plug-in from before the test's first block, for a time
    # nobody knows: a module acting at a time of its own keeps its value pins
    # at the top of their range, where it does not act within the test (the
    # chopper's Period).
    timed = moves_by_itself(name)
    moved = [p for p in controls if not timed or render_is_audio_pin(name, p)]
    rng = random.Random(name)
    signals = [struct.pack("<%df" % (PERIOD * BLOCKS), *(rng.uniform(-0.25, 0.25) for _ in range(PERIOD * BLOCKS)))
               for _ in audio_in]
    before = [(p["index"], p["default"] if p in moved else p["max"]) for p in controls]
    after = [(p["index"], moved_value(p) if p in moved else value) for p, (index, value) in zip(controls, before)]

    run = play_through_jalv(uri, audio_in, audio_out, controls, moved, before, after, signals)
    if isinstance(run, str):
        check(False, f"{name}: {run}")
        return
    recorded, paused = run
    if timed and not audio_in:
        # A generator's phase counts from when jalv started it, which nobody
        # knows: there is no render whose bits it must give.
        values = [v for blocks in recorded for block in blocks for v in struct.unpack("<%df" % (len(block) // 4), block)]
        check(bool(values) and all(math.isfinite(v) for v in values) and len(set(values)) > 1,
              f"{name}: jalv in JACK (dummy, freewheel) runs a generator for {len(recorded[0]) if recorded else 0} blocks,"
              " its output finite and moving (it started at a time nobody knows: no bits to compare)")
        return

    # What was played: the signal, with `paused` blocks of silence at its middle
    # while jalv took the new values.
    half = BLOCKS // 2 * PERIOD * 4
    played = [s[:half] + bytes(paused * PERIOD * 4) + s[half:] for s in signals]
    files = []
    for port, data in zip(audio_in, played):
        path = os.path.join(work, f"{name}-in{port['index']}.wav")
        write_wav(path, struct.unpack("<%df" % (len(data) // 4), data))
        files.append((port["index"], path))
    channels = len(audio_out)
    expected = {}
    for tag, values in (("before", before), ("after", after)):
        raw = render(name, files, values, work, tag)
        raw = raw[raw.find(b"data") + 8:]
        expected[tag] = [channel_bytes(raw, channels, c) for c in range(channels)]

    total, block_bytes = BLOCKS + paused, PERIOD * 4

    def compare(lag):
        """(blocks matched, problem) with the recording `lag` blocks late. Before the
        pause every block is the render before the change, after it the render after;
        while paused, the values may be changing between two blocks."""
        for k in range(total):
            got = [recorded[c][k + lag] if k + lag < len(recorded[c]) else b"" for c in range(channels)]
            if BLOCKS // 2 <= k < BLOCKS // 2 + paused:
                continue
            tag = "before" if k < BLOCKS // 2 or not moved else "after"
            if got != [e[k * block_bytes:(k + 1) * block_bytes] for e in expected[tag]]:
                return k, f"block {k} is not the render {tag} the control change"
        return total, None

    # The recording lags the signal by a block or two (the graph's feedback).
    matched, problem = max((compare(lag) for lag in range(4)), key=lambda r: r[0])
    check(problem is None, f"{name}: jalv in JACK (dummy, freewheel) gives {total} blocks of {PERIOD} samples bit for bit"
          + (f", {counted(len(moved), 'control')} moved after block {BLOCKS // 2}" if moved else "")
          + (f": {problem}" if problem else ""))


def play_through_jalv(uri, audio_in, audio_out, controls, moved, before, after, signals):
    """Plays `signals` through jalv; halfway it plays silence until jalv has echoed
    every new value of the `moved` controls, and SETTLE blocks more. Returns (the
    recorded blocks per output, the number of silent blocks played halfway), or
    what went wrong."""
    # Line-buffered, so that jalv's echo of a command arrives when it has set the value.
    # A name of its own per plug-in: the server may still hold the last one's ports.
    client_name = "se_jalv_" + re.sub(r"\W", "_", uri)
    jalv = subprocess.Popen(["stdbuf", "-oL", "jalv", "-x", "-n", client_name]
                            + [arg for p, (index, value) in zip(controls, before) for arg in ("-c", f"{p['symbol']}={value}")]
                            + [uri],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    echoes = queue.Queue()
    threading.Thread(target=lambda: [echoes.put(line) for line in jalv.stdout], daemon=True).start()
    client = jack.Client("se_probe", no_start_server=True, servername=server)
    outs = [client.outports.register(f"out{k}") for k in range(len(audio_in))]
    ins = [client.inports.register(f"in{k}") for k in range(len(audio_out))]
    recorded = [[] for _ in audio_out]
    state = {"block": 0, "paused": 0, "settled": 0, "idle": 0, "playing": False}
    done, halfway, changed, freewheeling = (threading.Event() for _ in range(4))
    if not moved:
        changed.set()

    @client.set_freewheel_callback
    def freewheel(starting):
        if starting:
            freewheeling.set()

    @client.set_process_callback
    def process(n):
        k = state["block"]
        pausing = state["playing"] and k == BLOCKS // 2 and state["settled"] < SETTLE
        sounding = state["playing"] and not pausing and k < BLOCKS
        for port, data in zip(outs, signals):
            port.get_buffer()[:] = data[k * n * 4:(k + 1) * n * 4] if sounding else bytes(4 * n)
        if not state["playing"]:  # silence until the server has surely left real time
            state["idle"] += freewheeling.is_set()
            state["playing"] = state["idle"] > 16
            return
        for store, port in zip(recorded, ins):
            store.append(bytes(port.get_buffer()))
        if pausing:
            state["paused"] += 1
            state["settled"] += changed.is_set()
            halfway.set()
            return
        state["block"] = k + 1
        if k + 1 >= BLOCKS + 4:
            done.set()

    try:
        for _ in range(100):  # jalv registers its ports
            if len(client.get_ports(client_name + ":", is_audio=True)) >= len(audio_in) + len(audio_out):
                break
            time.sleep(0.1)
        client.activate()
        jalv_ports = {p.shortname: p for p in client.get_ports(client_name + ":")}
        for port, lv2 in zip(outs, audio_in):
            client.connect(port, jalv_ports[lv2["symbol"]])
        for port, lv2 in zip(ins, audio_out):
            client.connect(jalv_ports[lv2["symbol"]], port)
        # Freewheel first, then play: in real time a late client leaves a stale
        # block behind, and the first cycles after the switch may still be late.
        client.set_freewheel(True)
        if not freewheeling.wait(10):
            return "the JACK server did not go into freewheel mode"
        if moved:
            if not halfway.wait(60):
                return "jalv did not reach the middle of the signal"
            for (index, value), port in zip(after, controls):
                if port in moved:
                    jalv.stdin.write(f"{port['symbol']} = {value}\n")
                    jalv.stdin.flush()
                    if not wait_for_echo(echoes, port["symbol"]):
                        return f"jalv did not take the command `{port['symbol']} = {value}`"
            changed.set()
        if not done.wait(120):
            return "jalv did not run its blocks"
    finally:
        client.set_freewheel(False)
        client.deactivate()
        client.close()
        jalv.stdin.close()
        jalv.terminate()
        jalv.wait(10)
    return recorded, state["paused"]


def wait_for_echo(echoes, symbol, seconds=5):
    """Waits until jalv answers a command with `symbol = value`, which it prints
    once the value is set."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            line = echoes.get(timeout=max(0.0, end - time.monotonic()))
        except queue.Empty:
            return False
        # After the prompt: jalv also prints every control's value when it starts.
        if re.match(r"^(> )+" + re.escape(symbol) + " = ", line):
            return True
    return False


def moved_value(port):
    """Where the test moves a control: 11/16 up its range, or 5/16 where that is
    its default (a whole number for a whole-number control)."""
    for share in (0.6875, 0.3125):
        value = port["min"] + (port["max"] - port["min"]) * share
        value = round(value) if port["whole"] else round(value, 4)
        if value != port["default"]:
            return value
    return port["max"]


def counted(n, word):
    return f"{n} {word}" + ("" if n == 1 else "s")


def moves_by_itself(name):
    """Whether the module's output moves with every input steady (validate says so)."""
    out = subprocess.run([sehost, "validate", "--only", "sleep", plugin_file(name)],
                         capture_output=True, text=True, env=env).stdout
    return "moves by itself" in out


def render_is_audio_pin(name, port):
    """Whether a control port stands for an audio pin (it then holds a buffer of its value)."""
    out = subprocess.run([sehost, "info", plugin_file(name)], capture_output=True, text=True, env=env).stdout
    for line in out.splitlines():
        cells = line.split()
        if cells and cells[0] == str(port["index"]):
            return " audio " in line
    return False


jackd = subprocess.Popen(["jackd", "--no-realtime", "--sync", "-n", server, "-d", "dummy", "-r", str(RATE), "-p", str(PERIOD)],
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
