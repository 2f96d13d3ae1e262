#!/usr/bin/env python3
"""Writes the seed images of the loader fuzzer into corpus/loader (small valid and damaged images)."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "loader")


def desc(*entries):
    return b"".join(b"XXX." + e + b"\x12" for e in entries) + b"\x14"


def image(records, fields, description, body=b"", marker=b"S"):
    head = marker + struct.pack("<iii", records, fields, len(description)) + description + body
    return struct.pack("<I", len(head) + 4) + head


def text(s):
    return struct.pack("<i", len(s)) + s


def main():
    os.makedirs(OUT, exist_ok=True)
    all_types = desc(b"Small l", b"Int i", b"Large e", b"Flag b", b"Real f", b"Money c", b"Day d",
                     b"Clock v", b"Stamp t", b"Seq a", b"Code 5", b"Name s40~dflt~extra", b"Bin o",
                     b"Note m", b"Rich r", b"Pic g")
    full = (bytes([2, 4, 8, 2, 8, 8, 4, 4, 8, 4, 3, 4, 4, 4, 4, 4])
            + struct.pack("<hiqhddiidi", -5, 70000, 1 << 40, -1, 2.5, 0.25, 738000, 3600000, 1.5e12, 7)
            + b"ABC" + text(b"First National Bank") + text(b"\x00\x01\x02") + text(b"memo")
            + text(b"{\\rtf1}") + text(b"GIF"))
    partial = bytes([1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 0, 0, 0]) + b"\x09" + struct.pack("<i", 3) + text(b"")
    comment = b"*" + struct.pack("<h", 7) + b"comment"
    seeds = {
        "all_types": image(2, 16, all_types, comment + full + partial),
        "empty_table": image(0, 2, desc(b"A i", b"B s")),
        "comment_only": image(0, 1, desc(b"A 9"), comment),
        "aba_like": image(2, 3, desc(b"ABANumber 9", b"BankName s100", b"BankState 2"),
                          bytes([9, 4, 2]) + b"021000021" + text(b"FIRST NATIONAL BANK OF TEXAS") + b"TX"
                          + bytes([9, 0, 0]) + b"011000015"),
        "truncated_record": image(2, 2, desc(b"N i", b"S s50"), bytes([4, 4]) + struct.pack("<i", 1) + text(b"abcdef")[:7]),
        "wrong_entry": image(1, 1, desc(b"N i"), bytes([5]) + b"12345"),
        "bad_description": image(0, 2, b"XXX.A i\x12XXX.B s1x\x12\x14"),
        "error_image": struct.pack("<I", 20) + b"E" + b"Table is locked\x00",
        "protected": struct.pack("<I", 60) + b"P" + bytes(40) + struct.pack("<iii", 0, 1, 6) + b"A i\x12\x14",
        "missing_record": image(3, 1, desc(b"A a"), bytes([4]) + struct.pack("<i", 2)),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
