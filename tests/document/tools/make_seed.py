#!/usr/bin/env python3
"""Writes tests/document/data/seed.ridgemere, the project fuzzer's seed: a 2 m terrain on a 1 m
grid (one chunk of 2 x 2 cells), small pages, so that mutations reach every table quickly."""
import pathlib
import sqlite3
import struct
import subprocess

OUT = pathlib.Path(__file__).resolve().parent.parent / "data" / "seed.ridgemere"


def pack(fmt, values):
    raw = struct.pack("<" + fmt * len(values), *values)
    return subprocess.run(["zstd", "-q", "-c", "-3"], input=raw, capture_output=True,
                          check=True).stdout


def main():
    cells, side = 2, 2.0
    step = side / cells
    positions, normals = [], []
    for r in range(cells + 1):
        for q in range(cells + 1):
            positions += [q * step - side / 2, side / 2 - r * step, 0.0]
            normals += [0.0, 0.0, 1.0]
    indices = []
    for r in range(cells):
        for q in range(cells):
            a = r * (cells + 1) + q
            b, c, d = a + cells + 1, a + cells + 2, a + 1
            indices += [a, b, d, b, c, d]
    OUT.unlink(missing_ok=True)
    db = sqlite3.connect(OUT)
    db.executescript("""
        PRAGMA page_size = 512;
        PRAGMA application_id = 1382313330;
        PRAGMA user_version = 1;
        CREATE TABLE terrain(id INTEGER PRIMARY KEY CHECK (id = 1),
                             size REAL NOT NULL, grid REAL NOT NULL);
        CREATE TABLE chunk(idx INTEGER PRIMARY KEY, positions BLOB NOT NULL,
                           normals BLOB NOT NULL, indices BLOB NOT NULL);
    """)
    db.execute("INSERT INTO terrain VALUES (1, ?, ?)", (side, 1.0))
    db.execute("INSERT INTO chunk VALUES (0, ?, ?, ?)",
               (pack("f", positions), pack("f", normals), pack("H", indices)))
    db.commit()
    db.execute("VACUUM")
    db.close()


if __name__ == "__main__":
    main()
