#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_dbf into tests/fuzz/corpus/dbf: small valid tables of each level.

One input is the .dbf's size as 4 little-endian bytes, the .dbf, then the .dbt (if any). The files
are laid out here byte by byte, independently of our writer."""
import pathlib
import struct


def table(version, fields, records, properties=b""):
    level7 = version & 0x07 == 4
    header_size, descriptor_size = (68, 48) if level7 else (32, 32)
    record_length = 1 + sum(length for _, _, length, _ in fields)
    header_length = header_size + len(fields) * descriptor_size + 1 + len(properties)
    out = bytearray(header_size)
    out[0:4] = bytes([version, 124, 3, 15])  # 2024-03-15
    out[4:12] = struct.pack("<IHH", len(records), header_length, record_length)
    out[29] = 0x57
    if level7:
        out[32:40] = b"DBWINES0"
    for name, kind, length, decimals in fields:
        d = bytearray(descriptor_size)
        d[0:len(name)] = name
        type_at = 32 if level7 else 11
        length_at = 33 if level7 else 16
        d[type_at], d[length_at], d[length_at + 1] = ord(kind), length, decimals
        out += d
    out += b"\x0d" + properties
    for r in records:
        assert len(r) == record_length, (r, record_length)
        out += r
    return bytes(out + b"\x1a")


def dbase3_memo(texts):
    out = bytearray(512)
    out[16] = 3
    for text in texts:
        block = text + b"\x1a\x1a"
        out += block + bytes(-len(block) % 512)
    out[0:4] = struct.pack("<I", len(out) // 512)
    return bytes(out)


def dbase4_memo(block_size, texts):
    out = bytearray(block_size)
    out[8:16] = b"SEED    "
    out[20:22] = struct.pack("<H", block_size)
    for text in texts:
        block = b"\xff\xff\x08\x00" + struct.pack("<I", len(text) + 8) + text
        out += block + bytes(-len(block) % block_size)
    out[0:4] = struct.pack("<I", len(out) // block_size)
    return bytes(out)


def text(s, width):
    return s.encode("cp1252").ljust(width)


def number(s, width):
    return s.encode("ascii").rjust(width)


def seed(dbf, dbt=b""):
    return struct.pack("<I", len(dbf)) + dbf + dbt


def main():
    folder = pathlib.Path(__file__).resolve().parent / "corpus" / "dbf"
    folder.mkdir(parents=True, exist_ok=True)
    seeds = {}

    students = [(b"NOMBRE", "C", 12, 0), (b"NOTA", "N", 5, 2), (b"FALTAS", "N", 3, 0),
                (b"NACIDO", "D", 8, 0), (b"APTO", "L", 1, 0)]
    seeds["level3"] = seed(table(0x03, students, [
        b" " + text("Núñez", 12) + number("8.50", 5) + number("12", 3) + b"20100704T",
        b"*" + text("Borrado", 12) + number("1.00", 5) + number("1", 3) + b"20100101F",
        b" " + text("€ y º", 12) + b" " * 8 + b"        ?",
    ]))

    memo_fields = [(b"NOMBRE", "C", 8, 0), (b"OBS", "M", 10, 0)]
    seeds["level3-memo"] = seed(
        table(0x83, memo_fields, [b" " + text("Ana", 8) + number("1", 10), b" " + text("Luis", 8) + b" " * 10]),
        dbase3_memo([text("Primera línea\r\nSegunda", 0)]))
    seeds["level4-memo"] = seed(
        table(0x8B, memo_fields, [b" " + text("Ana", 8) + b"0000000001", b" " + text("Eva", 8) + number("2", 10)]),
        dbase4_memo(64, [text("Observación corta", 0), b"y" * 100]))

    level7_fields = [(b"APELLIDOS_Y_NOMBRE", "C", 20, 0), (b"NOTA_MEDIA", "N", 5, 2), (b"NUMERO_DE_ORDEN", "I", 4, 0),
                     (b"PESO", "O", 8, 0), (b"MODIFICADO", "@", 8, 0), (b"CONTADOR", "+", 4, 0),
                     (b"OBSERVACIONES_LARGAS", "M", 10, 0), (b"NACIMIENTO", "D", 8, 0), (b"REPETIDOR", "L", 1, 0)]
    seeds["level7"] = seed(table(0x8C, level7_fields, [
        b" " + text("Peña Ruiz, María", 20) + number("7.25", 5)
        + bytes.fromhex("8000002A C022000000000000 42CC418BA99A0000 80000001") + number("1", 10) + b"20080229F",
        b" " + text("Sin datos", 20) + b" " * 5 + bytes(20) + bytes.fromhex("80000002") + b" " * 19,
        b" " + text("Negativos", 20) + number("-1.50", 5)
        + bytes.fromhex("7FFFFFFF 3FAD5FFFFFFFFFFF 42CCF9BDCAA9D000 80000003") + b" " * 10 + b"19991231T",
    ], properties=bytes(10)), dbase4_memo(512, [text("Texto con € y º", 0)]))

    for name, data in seeds.items():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
