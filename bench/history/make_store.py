#!/usr/bin/env python3
"""Writes a store.bin of a given size, laid out byte for byte as the host saves it.

    make_store.py --size SIZE --out FILE [--today YYYY-MM-DD]

A size is "N" for 20 habits with N years of history or "NxH" for H habits: each is done on every
day of the last N years; today three of them are open (two important, one less important) and
the rest done, so the board shows all three of its sections.
"""
import argparse
import datetime
import json
import random
import uuid
from pathlib import Path

HABITS = 20
OPEN_TODAY = {1, 4, 15}  # indices of the habits still open today
IMPORTANT = set(range(7))


def history(today, years):
    # A date N years back on 29 February falls on the 28th.
    try:
        first = today.replace(year=today.year - years)
    except ValueError:
        first = today.replace(year=today.year - years, day=28)
    day = first
    while day < today:
        yield day.isoformat()
        day += datetime.timedelta(days=1)


def parse_size(size):
    """"10" is ten years of 20 habits, "10x300" ten years of 300."""
    years, _, habits = str(size).partition("x")
    return int(years), int(habits) if habits else HABITS


def size_label(size):
    years, habits = parse_size(size)
    return f"{years} y" if habits == HABITS else f"{years} y, {habits} habits"


def store(today, size):
    years, count = parse_size(size)
    ids = random.Random(years if count == HABITS else f"{years}x{count}")  # the same file for the same inputs
    past = list(history(today, years))
    habits = []
    for i in range(count):
        log = past + ([] if i in OPEN_TODAY else [today.isoformat()])
        habits.append({
            "name": f"Habit {i + 1}",
            "description": f"Ten minutes a day for reason number {i + 1}",
            "isImportant": i in IMPORTANT,
            "id": str(uuid.UUID(int=ids.getrandbits(128), version=4)),
            "log": log,
        })
    return {"habits": habits, "init": (past[0] if past else today.isoformat())}


def store_text(value):
    # The host writes nlohmann's dump(2): two-space indent, keys sorted, UTF-8, no final newline.
    return json.dumps(value, indent=2, sort_keys=True, ensure_ascii=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", required=True, help='years of history, "N" or "NxHABITS"')
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--today", type=datetime.date.fromisoformat, default=datetime.date.today())
    args = parser.parse_args()
    args.out.parent.mkdir(parents=True, exist_ok=True)
    args.out.write_text(store_text(store(args.today, args.size)), encoding="utf-8")


if __name__ == "__main__":
    main()
