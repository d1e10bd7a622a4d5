#!/usr/bin/python3
"""Prints the sample data of a WAV (RIFF or RF64) file to standard output,
byte for byte, so that two files with different headers can be compared."""
import struct
import sys

with open(sys.argv[1], "rb") as f:
    data = f.read()
if data[:4] not in (b"RIFF", b"RF64") or data[8:12] != b"WAVE":
    sys.exit(f"{sys.argv[1]}: not a WAV file")
at = 12
while at + 8 <= len(data):
    chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
    if chunk == b"data":
        end = len(data) if size == 0xFFFFFFFF else at + 8 + size
        sys.stdout.buffer.write(data[at + 8:end])
        sys.exit(0)
    at += 8 + size + (size & 1)
sys.exit(f"{sys.argv[1]}: no data chunk")
