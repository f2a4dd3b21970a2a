#!/usr/bin/env python3
"""Checks exported Section MIDI files with an independent reader, mido.

Usage: check_exports_with_mido.py FOLDER

FOLDER holds pairs NAME.mid / NAME.json written by dunvane_midi_export_fixtures.
Each JSON file lists what its MIDI file must hold, worked out from the song
records rather than from reading the file back. A file passes when mido reads
it as a type 1 file of one track at 960 ticks per beat whose track holds
exactly the expected notes (channel, pitch, velocity, on tick, off tick) and
control changes (channel, controller, value, tick), no other message, and one
end-of-track as its last event at the expected tick.

Prints one line per fixture, then "N passed, M failed"; exits non-zero when any
fixture fails or none is found.
"""

import json
import pathlib
import struct
import sys

try:
    import mido
except ImportError:
    print("mido is not installed: install Debian's python3-mido (scripts/install-deps.sh does)")
    sys.exit(2)

TICKS_PER_BEAT = 960
MAX_LISTED = 8


def check_header(data):
    """The raw header chunk, before any reader interprets it."""
    problems = []
    if len(data) < 14 or data[:4] != b"MThd":
        return ["the file does not start with an MThd chunk"]
    length, file_format, tracks, division = struct.unpack(">IHHH", data[4:14])
    if length != 6:
        problems.append(f"header chunk length is {length}, expected 6")
    if file_format != 1:
        problems.append(f"header says format {file_format}, expected 1")
    if tracks != 1:
        problems.append(f"header says {tracks} tracks, expected 1")
    if division != TICKS_PER_BEAT:
        problems.append(f"header division is {division}, expected {TICKS_PER_BEAT}")
    if data[14:18] != b"MTrk":
        problems.append("the header is not followed by an MTrk chunk")
    return problems


def read_track(midi):
    """Paired notes, control changes, the end-of-track tick and any stray events."""
    notes, controls, problems = [], [], []
    sounding = {}
    end_of_track = None
    track = midi.tracks[0]
    tick = 0

    for index, message in enumerate(track):
        tick += message.time
        if message.is_meta:
            if message.type == "end_of_track" and index == len(track) - 1:
                end_of_track = tick
            else:
                problems.append(f"unexpected meta event '{message.type}' at tick {tick}")
        elif message.type == "note_on" and message.velocity > 0:
            key = (message.channel + 1, message.note)
            if key in sounding:
                problems.append(f"note-on of channel {key[0]} pitch {key[1]} at tick {tick} while it still sounds")
            sounding[key] = (message.velocity, tick)
        elif message.type in ("note_off", "note_on"):
            key = (message.channel + 1, message.note)
            if key not in sounding:
                problems.append(f"note-off of channel {key[0]} pitch {key[1]} at tick {tick} without a note-on")
                continue
            velocity, on_tick = sounding.pop(key)
            notes.append((key[0], key[1], velocity, on_tick, tick))
        elif message.type == "control_change":
            controls.append((message.channel + 1, message.control, message.value, tick))
        else:
            problems.append(f"unexpected message '{message.type}' at tick {tick}")

    for (channel, pitch), (_, on_tick) in sorted(sounding.items()):
        problems.append(f"note of channel {channel} pitch {pitch} from tick {on_tick} never ends")
    if end_of_track is None:
        problems.append("the track does not end with an end-of-track event")
    return notes, controls, end_of_track, problems


def compare(kind, fields, expected, actual):
    """Differences between two event lists, compared as sorted multisets."""
    problems = []
    missing = list(expected)
    unexpected = []
    for event in actual:
        if event in missing:
            missing.remove(event)
        else:
            unexpected.append(event)

    def describe(event):
        return ", ".join(f"{name} {value}" for name, value in zip(fields, event))

    for event in sorted(missing)[:MAX_LISTED]:
        problems.append(f"missing {kind}: {describe(event)}")
    for event in sorted(unexpected)[:MAX_LISTED]:
        problems.append(f"unexpected {kind}: {describe(event)}")
    hidden = len(missing) + len(unexpected) - min(len(missing), MAX_LISTED) - min(len(unexpected), MAX_LISTED)
    if hidden > 0:
        problems.append(f"... and {hidden} more {kind} differences")
    return problems


def check_fixture(expectation_path):
    with open(expectation_path, encoding="utf-8") as stream:
        expected = json.load(stream)

    midi_path = expectation_path.parent / expected["midiFile"]
    if not midi_path.is_file():
        return [f"{midi_path.name} does not exist"]

    problems = check_header(midi_path.read_bytes())

    try:
        midi = mido.MidiFile(str(midi_path))
    except Exception as error:  # any refusal by the reader is a finding
        return problems + [f"mido cannot read the file: {error}"]

    if midi.type != 1:
        problems.append(f"mido reads type {midi.type}, expected 1")
    if midi.ticks_per_beat != expected["ticksPerBeat"]:
        problems.append(f"mido reads {midi.ticks_per_beat} ticks per beat, expected {expected['ticksPerBeat']}")
    if len(midi.tracks) != 1:
        problems.append(f"mido reads {len(midi.tracks)} tracks, expected 1")
        return problems

    notes, controls, end_of_track, track_problems = read_track(midi)
    problems += track_problems

    expected_notes = [
        (n["channel"], n["pitch"], n["velocity"], n["onTick"], n["offTick"]) for n in expected["notes"]
    ]
    expected_controls = [
        (c["channel"], c["controller"], c["value"], c["tick"]) for c in expected["controlChanges"]
    ]
    problems += compare("note", ("channel", "pitch", "velocity", "on tick", "off tick"), expected_notes, notes)
    problems += compare("control change", ("channel", "controller", "value", "tick"), expected_controls, controls)

    if end_of_track is not None and end_of_track != expected["endOfTrackTick"]:
        problems.append(f"end-of-track at tick {end_of_track}, expected {expected['endOfTrackTick']}")
    return problems


def main(argv):
    if len(argv) != 2:
        print("usage: check_exports_with_mido.py FOLDER")
        return 2

    folder = pathlib.Path(argv[1])
    expectations = sorted(folder.glob("*.json"))
    if not expectations:
        print(f"no export fixtures found in {folder}")
        return 1

    passed = failed = 0
    for path in expectations:
        try:
            problems = check_fixture(path)
        except (KeyError, TypeError, ValueError) as error:
            problems = [f"unreadable expectation {path.name}: {error}"]
        if problems:
            failed += 1
            print(f"FAIL {path.stem}")
            for problem in problems:
                print(f"    {problem}")
        else:
            passed += 1
            print(f"ok   {path.stem}")

    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
