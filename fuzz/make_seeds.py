#!/usr/bin/env python3
"""Writes the seed images of the loader fuzzer into corpus/loader (small valid and damaged images)."""
import os
import struct

# The password of the protected seeds; the fuzz target answers every password prompt with it.
FUZZ_PASSWORD = b"fuzz password"


class Sapphire:
    """The stream cipher of protected images (so protected seeds can be written here)."""

    def __init__(self, key):
        if not key:
            self.cards = [255 - i for i in range(256)]
            self.rotor, self.ratchet, self.avalanche, self.last_plain, self.last_cipher = 1, 3, 5, 7, 11
            return
        self.cards = list(range(256))
        rsum, pos = 0, 0
        for i in range(255, -1, -1):
            other, rsum, pos = self._keyrand(i, key, rsum, pos)
            self.cards[i], self.cards[other] = self.cards[other], self.cards[i]
        c = self.cards
        self.rotor, self.ratchet, self.avalanche, self.last_plain, self.last_cipher = c[1], c[3], c[5], c[7], c[rsum]

    def _keyrand(self, limit, key, rsum, pos):
        if limit == 0:
            return 0, rsum, pos
        mask = 1
        while mask < limit:
            mask = (mask << 1) + 1
        retries = 0
        while True:
            rsum = (self.cards[rsum] + key[pos]) & 0xFF
            pos += 1
            if pos >= len(key):
                pos = 0
                rsum = (rsum + len(key)) & 0xFF
            u = mask & rsum
            retries += 1
            if retries > 11:
                u %= limit
            if u <= limit:
                return u, rsum, pos

    def encrypt(self, data):
        out = bytearray()
        c = self.cards
        for b in data:
            self.ratchet = (self.ratchet + c[self.rotor]) & 0xFF
            self.rotor = (self.rotor + 1) & 0xFF
            t = c[self.last_cipher]
            c[self.last_cipher] = c[self.ratchet]
            c[self.ratchet] = c[self.last_plain]
            c[self.last_plain] = c[self.rotor]
            c[self.rotor] = t
            self.avalanche = (self.avalanche + c[t]) & 0xFF
            k = c[(c[self.ratchet] + c[self.rotor]) & 0xFF] ^ c[c[(c[self.last_plain] + c[self.last_cipher] + c[self.avalanche]) & 0xFF]]
            self.last_cipher = b ^ k
            self.last_plain = b
            out.append(self.last_cipher)
        return bytes(out)


def crc16_modbus(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def protect(plain_image, image_key=b"{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0}"):
    """The plain image turned into a protected one: key block after the marker, record area enciphered."""
    head, rest = plain_image[:5], plain_image[5:]
    desc_len = struct.unpack("<i", rest[8:12])[0]
    counts_and_desc, area = rest[:12 + desc_len], rest[12 + desc_len:]
    block = Sapphire(FUZZ_PASSWORD).encrypt(image_key) + struct.pack("<H", crc16_modbus(image_key))
    body = b"P" + block + counts_and_desc + Sapphire(image_key).encrypt(area)
    return struct.pack("<I", len(body) + 4) + body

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
    # Protected forms of a few of them, opened with FUZZ_PASSWORD.
    for name in ("all_types", "aba_like", "comment_only", "truncated_record"):
        seeds["protected_" + name] = protect(seeds[name])
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
