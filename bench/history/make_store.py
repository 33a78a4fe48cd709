#!/usr/bin/env python3
"""Writes a store.bin with a given length of history, laid out byte for byte as the host saves it.

    make_store.py --years N --out FILE [--today YYYY-MM-DD]

20 habits, each done on every day of the last N years; today 17 of them are done and 3 are
open (two important, one less important), so the board shows all three of its sections.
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


def store(today, years):
    ids = random.Random(years)  # the same file for the same inputs
    past = list(history(today, years))
    habits = []
    for i in range(HABITS):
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
    parser.add_argument("--years", type=int, required=True)
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--today", type=datetime.date.fromisoformat, default=datetime.date.today())
    args = parser.parse_args()
    args.out.parent.mkdir(parents=True, exist_ok=True)
    args.out.write_text(store_text(store(args.today, args.years)), encoding="utf-8")


if __name__ == "__main__":
    main()
