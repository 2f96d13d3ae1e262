#!/usr/bin/env bash
# clang-tidy (the checks in .clang-tidy) over our own sources, read from the clang build's compile
# database (./build, or the folder given). Each file is checked once: the fuzz targets compile the engine a
# second time, and generated moc files are not ours. Two files at a time; any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=$(realpath "${1:-build}")
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: build with scripts/build.sh first" >&2; exit 2; }
db=$build/tidy
mkdir -p "$db"
python3 - "$build/compile_commands.json" "$db/compile_commands.json" "$src" <<'PY'
import json, os, sys
entries, seen, out = json.load(open(sys.argv[1])), set(), []
# The fuzz targets' second compile of the engine comes last, so each file keeps its ordinary command.
entries.sort(key=lambda e: "-fsanitize=fuzzer" in e.get("command", ""))
src = sys.argv[3] + "/"
for e in entries:
    f = os.path.normpath(os.path.join(e["directory"], e["file"]))
    ours = f.startswith(src) and not f.startswith(src + "build")
    if not ours or f in seen:
        continue
    seen.add(f)
    out.append(dict(e, file=f))
json.dump(out, open(sys.argv[2], "w"), indent=1)
PY
python3 -c 'import json,sys; print("\n".join(e["file"] for e in json.load(open(sys.argv[1]))))' \
  "$db/compile_commands.json" >"$db/files"
echo "clang-tidy: $(wc -l <"$db/files") files"
# --quiet drops the "N warnings generated" lines of system headers; a finding still prints and fails.
if xargs -P2 -n4 clang-tidy -p "$db" --quiet <"$db/files" >"$db/log" 2>&1; then
  status=0
else
  status=1
fi
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter=|^Error while processing' "$db/log" || true
exit $status
