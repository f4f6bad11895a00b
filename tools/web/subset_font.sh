#!/bin/bash
# Writes OUT: FONT cut down to the characters the game can draw, for the browser build's
# download. That is every character of its sources' texts (any non-ASCII one is found in the
# sources, so a new text brings its letters along), all of printable ASCII and Latin-1 (what a
# player may type into a text field) and the common typographic marks.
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
{
  # U+0020-007E and U+00A0-00FF, and the marks.
  printf '%s' "U+0020-007E,U+00A0-00FF,U+2013,U+2014,U+2018,U+2019,U+201C,U+201D,U+2022,U+2026,U+2190-2193,U+00D7"
  { grep -rhoP '[^\x00-\x7F]' --include='*.cpp' --include='*.h' "$@" 2> /dev/null || true; } | sort -u |
    while IFS= read -r c; do printf ',U+%04X' "'$c"; done
} > "$chars"
mkdir -p "$(dirname "$out")"
pyftsubset "$font" --unicodes-file="$chars" --output-file="$out.part" --layout-features='kern,liga' \
  --name-IDs='*' --notdef-outline
mv "$out.part" "$out"
