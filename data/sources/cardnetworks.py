#!/usr/bin/env python3
"""Writes data/cardnetworks.csv, the card networks' published prefix ranges and number lengths, from the
npm package credit-card-type (dist/lib/card-types.js, read through node so that the module's own
object is what is taken). Run by `refresh`; the build reads the CSV, never the package.

Columns: Type (the package's key), Network (its name for people), Prefixes (space-separated; a range
"lo-hi" covers every prefix of that many digits between them), Lengths (space-separated digit counts).
Rows keep the package's order, which is the order it matches in."""
import argparse
import csv
import json
import os
import subprocess
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--package", required=True, help="the unpacked credit-card-type folder (its package/)")
    ap.add_argument("--out", required=True, help="the CSV to write")
    args = ap.parse_args()
    module = os.path.abspath(os.path.join(args.package, "dist", "lib", "card-types.js"))
    types = json.loads(subprocess.run(
        ["node", "-e", "process.stdout.write(JSON.stringify(require(process.argv[1])))", module],
        check=True, capture_output=True, text=True).stdout)
    rows = []
    for key, t in types.items():
        prefixes = []
        for p in t["patterns"]:
            if isinstance(p, list):
                lo, hi = str(p[0]), str(p[1])
                if len(lo) != len(hi) or int(lo) > int(hi):
                    sys.exit(f"{key}: range {lo}-{hi} is not two prefixes of one length in order")
                prefixes.append(f"{lo}-{hi}")
            else:
                prefixes.append(str(p))
        rows.append([key, t["niceType"], " ".join(prefixes), " ".join(str(n) for n in t["lengths"])])
    with open(args.out, "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["Type", "Network", "Prefixes", "Lengths"])
        w.writerows(rows)
    print(f"{args.out}: {len(rows)} networks, {sum(len(r[2].split()) for r in rows)} prefixes or ranges")


if __name__ == "__main__":
    main()
