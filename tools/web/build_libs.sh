#!/bin/bash
# Builds SDL2, zlib, libpng and FreeType for the browser with Debian's emscripten, from the
# source trees fetch_sources.sh unpacked into SRC, and installs them into PREFIX (headers,
# static libraries, pkg-config files). Each step's output goes to BUILD/<step>.log; its time
# is printed.
#
# SDL is compiled straight from its sources against its own SDL_config_emscripten.h (no
# configure run: that alone took three minutes), without threads.
# Usage: build_libs.sh SRC PREFIX BUILD [JOBS]
set -euo pipefail
SRC=$(realpath "$1")
PREFIX=$(realpath -m "$2")
BUILD=$(realpath -m "$3")
JOBS=${4:-2}
. "$(dirname "$0")/env.sh"
mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include" "$BUILD"

one() {  # the single source folder matching a pattern
  local d
  d=$(find "$SRC" -maxdepth 1 -type d -name "$1" | sort | tail -1)
  [ -n "$d" ] || { echo "build_libs.sh: no $1 in $SRC" >&2; exit 1; }
  echo "$d"
}
SDL_SRC=$(one 'SDL2-*')
ZLIB_SRC=$(one 'zlib-*')
PNG_SRC=$(one 'libpng-*')
FT_SRC=$(one 'freetype-*')

step() {  # runs a step into its log and prints its time
  local name=$1
  shift
  local s
  s=$(date +%s%N)
  "$@" > "$BUILD/$name.log" 2>&1 || {
    echo "$name FAILED (see $BUILD/$name.log)"
    tail -20 "$BUILD/$name.log"
    exit 1
  }
  local ms=$((($(date +%s%N) - s) / 1000000))
  printf '  %-9s %4d.%d s\n' "$name" $((ms / 1000)) $((ms % 1000 / 100))
}

# Compiles C files in parallel into objects under $1, then archives them into $2.
compile_all() {
  local out=$1 lib=$2
  shift 2
  mkdir -p "$out"
  printf '%s\n' "$@" | xargs -P "$JOBS" -I{} sh -c \
    'o="$0/$(echo "{}" | sed "s|/|_|g; s|\.c$|.o|")"; emcc $CFLAGS -c "{}" -o "$o"' "$out"
  rm -f "$lib"
  emar rcs "$lib" "$out"/*.o
}

sdl() {
  local s=$SDL_SRC/src files=()
  local dirs=(. atomic audio audio/emscripten audio/dummy audio/disk cpuinfo dynapi events file
              filesystem/emscripten haptic haptic/dummy hidapi joystick joystick/emscripten
              joystick/virtual libm loadso/dlopen locale locale/emscripten misc misc/emscripten
              power power/emscripten render render/opengles2 render/software sensor
              sensor/dummy stdlib thread thread/generic timer timer/unix video
              video/emscripten video/yuv2rgb)
  for d in "${dirs[@]}"; do
    for f in "$s/$d"/*.c; do [ -f "$f" ] && files+=("$f"); done
  done
  CFLAGS="-Os -DNDEBUG -I$SDL_SRC/include -I$s" \
    compile_all "$BUILD/sdl2" "$PREFIX/lib/libSDL2.a" "${files[@]}"
  mkdir -p "$PREFIX/include/SDL2"
  cp "$SDL_SRC"/include/*.h "$PREFIX/include/SDL2/"
  local version
  version=$(basename "$SDL_SRC" | sed 's/^SDL2-//')
  cat > "$PREFIX/lib/pkgconfig/sdl2.pc" << EOF
prefix=$PREFIX
Name: sdl2
Description: SDL2 for the browser (no threads)
Version: $version
Libs: -L\${prefix}/lib -lSDL2
Cflags: -I\${prefix}/include/SDL2
EOF
}

zlib() {
  # Debian's tarball lacks win32/, which zlib's CMakeLists needs: the library's files directly.
  local files=()
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    files+=("$ZLIB_SRC/$c.c")
  done
  CFLAGS="-Os -DHAVE_UNISTD_H -DHAVE_STDARG_H" compile_all "$BUILD/zlib" "$PREFIX/lib/libz.a" \
    "${files[@]}"
  cp "$ZLIB_SRC/zlib.h" "$ZLIB_SRC/zconf.h" "$PREFIX/include/"
  cat > "$PREFIX/lib/pkgconfig/zlib.pc" << EOF
prefix=$PREFIX
Name: zlib
Description: zlib for the browser
Version: 1.2
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
EOF
}

common=(-DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX"
        -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DBUILD_SHARED_LIBS=OFF
        -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include")
png() {
  emcmake cmake -S "$PNG_SRC" -B "$BUILD/png" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF &&
    cmake --build "$BUILD/png" -j"$JOBS" && cmake --install "$BUILD/png"
}
freetype() {
  emcmake cmake -S "$FT_SRC" -B "$BUILD/freetype" "${common[@]}" \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_PNG=ON \
    -DFT_REQUIRE_ZLIB=ON &&
    cmake --build "$BUILD/freetype" -j"$JOBS" && cmake --install "$BUILD/freetype"
}
# The header-only libraries the game uses, from Debian's packages, with their CMake files.
headers() {
  mkdir -p "$PREFIX/share/cmake" &&
    cp -r /usr/include/nlohmann /usr/include/CLI "$PREFIX/include/" &&
    cp -r /usr/share/cmake/nlohmann_json /usr/share/cmake/CLI11 "$PREFIX/share/cmake/"
}

for s in ${STEPS:-sdl zlib png freetype headers}; do step "$s" "$s"; done
