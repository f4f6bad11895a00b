#!/usr/bin/env bash
# Checks the install tree of a build: dist/check-install.sh BUILD-FOLDER
# Installs into a temporary prefix (with --prefix, and with DESTDIR as packagers do), checks
# that every file is in its standard place, runs the validators of the desktop entry and the
# AppStream data, checks the icons, the manual page and the bash completion, and plays a
# level with the installed program from another folder after moving the install tree.
set -euo pipefail

build=${1:-build}
id=com.zorvek.hexfuse
root=$(mktemp -d "${TMPDIR:-/tmp}/hexfuse-install.XXXXXX")
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

# Both ways of installing give the same tree.
cmake --install "$build" --prefix "$root/prefix" >/dev/null
DESTDIR="$root/dest" cmake --install "$build" --prefix /usr >/dev/null
a=$(cd "$root/prefix" && find . | sort)
b=$(cd "$root/dest/usr" && find . | sort)
if [ "$a" = "$b" ]; then ok "--prefix and DESTDIR installs match"; else fail "--prefix and DESTDIR installs differ"; fi
p=$root/prefix

expect() {
  for f in "$@"; do
    if [ -f "$p/$f" ]; then ok "$f"; else fail "missing $f"; fi
  done
}
expect bin/hexfuse share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/man/man6/hexfuse.6.gz share/bash-completion/completions/hexfuse \
  share/doc/hexfuse/copyright share/doc/hexfuse/changelog.gz \
  share/icons/hicolor/scalable/apps/$id.svg
[ -x "$p/bin/hexfuse" ] || fail "bin/hexfuse is not executable"
levels_src=$(find "$(dirname "$0")/../assets/Levels" -type f | wc -l)
levels_inst=$(find "$p/share/hexfuse/Levels" -type f | wc -l)
if [ "$levels_src" -gt 0 ] && [ "$levels_src" = "$levels_inst" ]; then
  ok "share/hexfuse/Levels: $levels_inst levels"
else
  fail "share/hexfuse/Levels holds $levels_inst of $levels_src levels"
fi
unexpected=$(cd "$p" && find . -type f | grep -v -E '^\./(bin/hexfuse|share/(hexfuse/Levels/[0-9]+|applications/'$id'\.desktop|metainfo/'$id'\.metainfo\.xml|icons/hicolor/[^/]+/apps/'$id'\.(png|svg)|man/man6/hexfuse\.6\.gz|bash-completion/completions/hexfuse|doc/hexfuse/(copyright|changelog\.gz)))$' || true)
[ -z "$unexpected" ] || fail "files outside the standard places: $unexpected"

# Icons: each PNG is the size its folder names (width and height from the PNG header).
for size in 16 22 24 32 48 64 128 256 512; do
  f=$p/share/icons/hicolor/${size}x${size}/apps/$id.png
  if [ ! -f "$f" ]; then
    fail "missing icon $size"
    continue
  fi
  read -r w h < <(od -An -tu1 -j16 -N8 "$f" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  magic=$(od -An -c -j1 -N3 "$f" | tr -d ' ')
  if [ "$magic" = PNG ] && [ "$w" = "$size" ] && [ "$h" = "$size" ]; then ok "icon ${size}x${size}"; else fail "icon $size is ${w}x${h} ($magic)"; fi
done
grep -q '<svg' "$p/share/icons/hicolor/scalable/apps/$id.svg" || fail "scalable icon is not SVG"

# Validators.
if desktop-file-validate "$p/share/applications/$id.desktop"; then ok desktop-file-validate; else fail desktop-file-validate; fi
if appstreamcli validate --no-net --explain "$p/share/metainfo/$id.metainfo.xml"; then ok "appstreamcli validate"; else fail "appstreamcli validate"; fi
grep -q "^Icon=$id\$" "$p/share/applications/$id.desktop" || fail "desktop entry names another icon"

# The manual page renders without warnings and lists every option --help lists; the
# completion offers every one of them too.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$p/share/man/man6/hexfuse.6.gz" 2>&1 >/dev/null || true)
[ -z "$warnings" ] && ok "manual page renders cleanly" || fail "manual page: $warnings"
manual=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$p/share/man/man6/hexfuse.6.gz" 2>/dev/null | sed "s/.\x08//g")
completion=$p/share/bash-completion/completions/hexfuse
options=$("$p/bin/hexfuse" --help | grep -o -E '(^| |,)--?[a-z][a-z-]*' | sed 's/^[ ,]//' | sort -u)
[ -n "$options" ] || fail "no options in --help"
for o in $options; do
  grep -q -e "$o" <<<"$manual" || fail "manual page lacks $o"
  grep -q -e " $o\\b" "$completion" || grep -q -e "'$o " "$completion" || fail "completion lacks $o"
done
ok "manual page and completion list: $(echo $options)"

bash -n "$completion" || fail "completion script does not parse"
complete_words() { # complete_words WORD... : what TAB offers after the words (last may be partial)
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$0"
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _hexfuse hexfuse "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@"
}
mkdir -p "$root/cwd/levels-here"
touch "$root/cwd/shot.png"
got=$(cd "$root/cwd" && complete_words hexfuse --hea)
[ "$got" = "--headless" ] && ok "completion: --hea -> --headless" || fail "completion of --hea gave: $got"
got=$(cd "$root/cwd" && complete_words hexfuse --assets "")
grep -qx "levels-here" <<<"$got" && ! grep -qx "shot.png" <<<"$got" && ok "completion: --assets offers folders" || fail "completion of --assets gave: $got"
got=$(cd "$root/cwd" && complete_words hexfuse --screenshot sh)
grep -qx "shot.png" <<<"$got" && ok "completion: --screenshot offers files" || fail "completion of --screenshot gave: $got"

# The installed program, moved elsewhere, plays a level from another working folder with
# the levels of its own tree.
mv "$p" "$root/moved"
p=$root/moved
mkdir -p "$root/home" "$root/elsewhere"
run() { (cd "$root/elsewhere" && env -i HOME="$root/home" PATH=/usr/bin:/bin "$p/bin/hexfuse" "$@"); }
out=$(run --headless --level 1 --autoplay --seed 3 2>&1) || true
if grep -q '^result level=1 ' <<<"$out"; then ok "installed program plays level 1: $(grep '^result' <<<"$out")"; else fail "installed program did not play: $out"; fi
[ -f "$root/home/.local/share/zorvek/hexfuse/prefs.json" ] && ok "progress saved in the home folder" || fail "no progress saved under HOME"
[ -z "$(ls -A "$root/elsewhere")" ] || fail "the program wrote into its working folder: $(ls -A "$root/elsewhere")"
# A broken level in the installed tree shows that tree is the one read.
printf 'not a level\n' >"$p/share/hexfuse/Levels/1"
out=$(run --headless --level 1 --autoplay --seed 3 --frames 600 2>&1) || true
if grep -q 'Invalid level file' <<<"$out"; then ok "levels read from the installed tree"; else fail "installed levels not used: $out"; fi
# --assets still chooses another folder.
out=$(run --headless --level 1 --autoplay --seed 3 --assets "$(cd "$(dirname "$0")/../assets" && pwd)" 2>&1) || true
grep -q '^result level=1 ' <<<"$out" && ok "--assets overrides the installed levels" || fail "--assets did not override: $out"

if [ "$failures" -gt 0 ]; then
  echo "check-install: $failures failures" >&2
  exit 1
fi
echo "check-install: all good"
