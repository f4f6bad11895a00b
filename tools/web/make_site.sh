#!/bin/bash
# Puts the browser build together into SITE: index.html (the page), hexfuse.js, .wasm and .data,
# manifest.webmanifest, sw.js (stamped with this build's version, so browsers fetch a new one)
# and the icons drawn by the native icon tool.
# Usage: make_site.sh GAME_BUILD_DIR ICON_TOOL SITE
set -euo pipefail
game=$1
icons_tool=$2
site=$3
web=$(dirname "$0")
rm -rf "$site.part"
mkdir -p "$site.part/icons"
for f in hexfuse.js hexfuse.wasm hexfuse.data; do cp "$game/$f" "$site.part/"; done
wasm_bytes=$(stat -c %s "$game/hexfuse.wasm")
sed "s|0 /\* wasm bytes \*/|$wasm_bytes|" "$game/hexfuse.html" > "$site.part/index.html"
grep -q "hexfuseWasmBytes: $wasm_bytes" "$site.part/index.html"
cp "$web/manifest.webmanifest" "$site.part/"
# The icons, drawn at their sizes by the game's own icon tool.
drawn=$(mktemp -d)
trap 'rm -rf "$drawn"' EXIT
"$icons_tool" "$drawn" hexfuse > /dev/null
for size in 256 512; do
  cp "$drawn/hicolor/${size}x${size}/apps/hexfuse.png" "$site.part/icons/hexfuse-$size.png"
done
# The service worker: this build's files and a version made of their contents.
files=(./ index.html hexfuse.js hexfuse.wasm hexfuse.data manifest.webmanifest
       icons/hexfuse-256.png icons/hexfuse-512.png)
version=$(cd "$site.part" && cat index.html hexfuse.js hexfuse.wasm hexfuse.data manifest.webmanifest |
          sha256sum | cut -c1-16)
list=$(printf "'%s', " "${files[@]}")
sed -e "s|HEXFUSE_BUILD_VERSION|$version|" -e "s|HEXFUSE_SITE_FILES|${list%, }|" "$web/sw.js" \
  > "$site.part/sw.js"
rm -rf "$site"
mv "$site.part" "$site"
echo "site: $site (build $version)"
