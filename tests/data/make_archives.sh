#!/bin/sh
# Remakes the small snack archives the tests read, with the archivers Windows users' archives came
# from: LZH by jLHA (Debian's jlha-utils: lh5, names in Shift-JIS, header levels 2 and 0), checked
# with lhasa; ZIP by Info-ZIP
# zip with Shift-JIS names and no UTF-8 flag; ZIP with UTF-8 names and the UTF-8 flag by Python's
# zipfile (Debian's Info-ZIP zip 3.0 stores UTF-8 names as they are and never sets the flag).
# The snack files come from tastrell-cli's own template.
#   tests/data/make_archives.sh build/tastrell-cli
set -eu
cli=$(realpath "${1:?usage: make_archives.sh PATH/TO/tastrell-cli}")
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 TZ=UTC

# The snacks, named in UTF-8 first: ケーキ, ソーダ (its "ソ" is 83 5C in Shift-JIS, a backslash byte)
# and, in a sub-folder おやつ, プリン; beside them a text file that is no snack.
mkdir -p "$work/utf8/おやつ"
"$cli" new "$work/utf8/ケーキ.pac" >/dev/null
"$cli" set "$work/utf8/ケーキ.pac" --name 'ケーキ' --calories 300 >/dev/null
"$cli" new "$work/utf8/ソーダ.pac" >/dev/null
"$cli" set "$work/utf8/ソーダ.pac" --name 'ソーダ' --calories 120 >/dev/null
"$cli" new "$work/utf8/おやつ/プリン.pac" >/dev/null
"$cli" set "$work/utf8/おやつ/プリン.pac" --name 'プリン' --calories 200 >/dev/null
printf 'read me\r\n' >"$work/utf8/readme.txt"
touch -d '2001-02-03 04:05:06' "$work/utf8"/* "$work/utf8/おやつ"/*

# The same tree with every name in Shift-JIS bytes, as a Windows disk holds it.
python3 - "$work/utf8" "$work/sjis" <<'PY'
import os, shutil, sys
src, dst = sys.argv[1].encode(), sys.argv[2].encode()
for root, dirs, files in os.walk(src):
    rel = os.path.relpath(root, src)
    target = dst if rel == b"." else os.path.join(dst, rel.decode().encode("cp932"))
    os.makedirs(target, exist_ok=True)
    for name in files:
        shutil.copy2(os.path.join(root, name), os.path.join(target, name.decode().encode("cp932")))
PY
find "$work/sjis" -exec touch -h -d '2001-02-03 04:05:06' {} +

rm -f "$out/snacks.lzh" "$out/snacks-level0.lzh" "$out/snacks-sjis.zip" "$out/snacks-utf8.zip"
# jLHA stores names as Java sees them; "y" converts them to Shift-JIS, "o5" packs with lh5.
(cd "$work/utf8" && lha ao5yq "$out/snacks.lzh" ケーキ.pac ソーダ.pac おやつ/プリン.pac readme.txt >/dev/null)
# Header level 0, as old MS-DOS and Windows LHA wrote it: folders after a backslash, which is also the
# second byte of "ソ".
(cd "$work/utf8" && lha ao5y0q "$out/snacks-level0.lzh" ケーキ.pac ソーダ.pac おやつ/プリン.pac readme.txt >/dev/null)
lhasa t "$out/snacks.lzh" >/dev/null
lhasa t "$out/snacks-level0.lzh" >/dev/null
(cd "$work/sjis" && LC_ALL=C zip -q -X -r "$out/snacks-sjis.zip" .)
python3 - "$work/utf8" "$out/snacks-utf8.zip" <<'PY'
import os, sys, zipfile
src, target = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in sorted(os.walk(src)):
        for name in sorted(files):
            path = os.path.join(root, name)
            z.write(path, os.path.relpath(path, src))
PY
unzip -tq "$out/snacks-sjis.zip" >/dev/null
unzip -tq "$out/snacks-utf8.zip" >/dev/null
ls -l "$out"/snacks*
