#!/usr/bin/env python3
"""Writes resources/demo_firmware.kfw: a firmware file for the demo keyboard.

The payload is a dummy image (the emulated bootloader only stores it), so the whole
flash -- reboot into the bootloader, transfer, restart, layout restored -- can be tried
without hardware. The file is reproducible: run the script again and nothing changes.
Standard library only.
"""

import argparse
import hashlib
import pathlib
import struct

# The demo keyboard's id (emulator/demo_keyboard.cpp); its bootloader reports it as the
# UID, least significant byte first.
DEMO_KEYBOARD_ID = 0x4B454C4F5A513735
# 2026-01-01 00:00 UTC, fixed so that the file does not change from run to run.
BUILD_TIME = 1767225600
MAGIC = b"KELOFW01"
PAYLOAD_SIZE = 4000  # not a multiple of 64: the flasher pads the last chunk


def dummy_payload(size: int) -> bytes:
    line = b"Kelo-ZQ demo firmware: a dummy image for the emulated keyboard.\n"
    return (line * (size // len(line) + 1))[:size]


def firmware(uid: bytes, payload: bytes, build_time: int) -> bytes:
    if len(uid) != 8:
        raise ValueError("the UID is 8 bytes")
    header = MAGIC + uid + struct.pack("<Q", build_time) + bytes(8)
    return header + hashlib.sha256(payload).digest() + payload


def main() -> None:
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--keyboard-id", type=lambda s: int(s, 0), default=DEMO_KEYBOARD_ID,
                        help="keyboard id the file is for (default: the demo keyboard's)")
    parser.add_argument("--output", type=pathlib.Path,
                        default=root / "resources" / "demo_firmware.kfw")
    args = parser.parse_args()
    uid = struct.pack("<Q", args.keyboard_id)
    args.output.write_bytes(firmware(uid, dummy_payload(PAYLOAD_SIZE), BUILD_TIME))
    print(f"{args.output}: firmware for keyboard id {args.keyboard_id:#018x}")


if __name__ == "__main__":
    main()
