#!/bin/bash
# Writes OUT: FONT cut down to the characters the game can draw, for the browser build's
# download. That is every character of its sources' texts (any non-ASCII one is found in the
# sources, written as it is or as an escape, so a new text brings its letters along), all of
# printable ASCII and Latin-1 (what a player may type into a text field) and the common
# typographic marks.
# Usage: subset_font.sh FONT OUT SOURCE_DIR...
set -euo pipefail
font=$1
out=$2
shift 2
command -v pyftsubset > /dev/null || {
  echo "subset_font.sh: pyftsubset is missing (Debian package fonttools)" >&2
  exit 1
}
chars=$(mktemp)
trap 'rm -f "$chars"' EXIT
# The characters the sources name, written as they are or as escapes ("\u2026", "\xE2\x99\xA5").
python3 - "$@" > "$chars" << 'PY'
import pathlib, re, sys
found = set()
for top in sys.argv[1:]:
    for f in pathlib.Path(top).rglob('*'):
        if f.suffix not in ('.cpp', '.h') or not f.is_file():
            continue
        text = f.read_text(encoding='utf-8', errors='replace')
        found.update(c for c in text if ord(c) > 0x7e)
        for m in re.finditer(r'\\u([0-9a-fA-F]{4})|\\U([0-9a-fA-F]{8})', text):
            found.add(chr(int(m.group(1) or m.group(2), 16)))
        for m in re.finditer(r'(?:\\x[0-9a-fA-F]{2})+', text):
            raw = bytes(int(h, 16) for h in re.findall(r'[0-9a-fA-F]{2}', m.group(0)))
            found.update(c for c in raw.decode('utf-8', errors='ignore') if ord(c) > 0x7e)
found.discard('\ufffd')
# Printable ASCII and Latin-1 (what a player may type), and the common typographic marks.
ranges = ['U+0020-007E', 'U+00A0-00FF', 'U+2013-2014', 'U+2018-2019', 'U+201C-201D', 'U+2022',
          'U+2026']
print(','.join(ranges + ['U+%04X' % ord(c) for c in sorted(found)]))
PY
mkdir -p "$(dirname "$out")"
pyftsubset "$font" --unicodes-file="$chars" --output-file="$out.part" --layout-features='kern,liga' \
  --name-IDs='*' --notdef-outline
mv "$out.part" "$out"
