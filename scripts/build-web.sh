#!/bin/sh
# Builds the game for the browser into build-web/page/.
#   build-web.sh           libraries (once, cached), then the game and its page
#   build-web.sh --deps    only the libraries
#   build-web.sh --test    all of it, then the browser test in headless Chromium
# scripts/serve-web.py serves the page on 127.0.0.1.
# The libraries are Debian's own source packages built with emscripten into
# $BOTTLE_WEB_CACHE (default ~/.cache/bottle-shooter-web); later builds reuse them.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/install-deps.sh --web

# Debian's emscripten runs its tools with the system's Node.js.
export NODE_PATH=/usr/share/nodejs
cache=${BOTTLE_WEB_CACHE:-$HOME/.cache/bottle-shooter-web}
src="$cache/src"
sysroot="$cache/sysroot"
jobs=${JOBS:-$(nproc)}
mkdir -p "$src" "$sysroot/include" "$sysroot/lib"
# Emscripten's own library cache is read-only in the package; ours lives beside the libraries.
export EM_CACHE="$cache/emcache"
if [ ! -d "$EM_CACHE" ]; then
  cp -r /usr/share/emscripten/cache "$EM_CACHE.tmp"
  rm -f "$EM_CACHE.tmp/cache.lock"
  mv "$EM_CACHE.tmp" "$EM_CACHE"
fi

# Unpacks a Debian source package once; prints its folder. The security
# archive may list a version whose source it no longer serves: then the
# release's own version is taken.
fetch() {
  pkg=$1
  dir=$(find "$src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -n 1)
  if [ -z "$dir" ]; then
    (
      cd "$src"
      apt-get source --download-only -qq "$pkg" >/dev/null 2>&1 ||
        apt-get source --download-only -qq "$pkg/$(. /etc/os-release && echo "$VERSION_CODENAME")" >/dev/null
      dsc=$(ls "$pkg"_*.dsc | head -n 1)
      dpkg-source --no-check -x "$dsc" >/dev/null
    )
    dir=$(find "$src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -n 1)
  fi
  echo "$dir"
}

# Configures, builds and installs one CMake project into the sysroot, unless
# its stamp says this version, with these options, is already there.
cmake_lib() {
  name=$1
  dir=$2
  shift 2
  stamp="$sysroot/.built-$(basename "$dir")-$(echo "$@" | md5sum | cut -c1-8)"
  [ -f "$stamp" ] && return 0
  echo "build-web: building $(basename "$dir")"
  rm -rf "$cache/build/$name" && mkdir -p "$cache/build"
  emcmake cmake -S "$dir" -B "$cache/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$sysroot" -DCMAKE_PREFIX_PATH="$sysroot" -DCMAKE_FIND_ROOT_PATH="$sysroot" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$cache/build/$name.log" 2>&1 ||
    { tail -n 30 "$cache/build/$name.log"; exit 1; }
  cmake --build "$cache/build/$name" --parallel "$jobs" >>"$cache/build/$name.log" 2>&1 ||
    { tail -n 30 "$cache/build/$name.log"; exit 1; }
  cmake --install "$cache/build/$name" >>"$cache/build/$name.log" 2>&1 || { tail -n 30 "$cache/build/$name.log"; exit 1; }
  touch "$stamp"
}

build_deps() {
  # zlib: its sixteen C files (Debian's source has no Windows resources for its CMake file).
  zlib=$(fetch zlib)
  if [ ! -f "$sysroot/.built-$(basename "$zlib")" ]; then
    echo "build-web: building $(basename "$zlib")"
    rm -rf "$cache/build/zlib" && mkdir -p "$cache/build/zlib"
    (
      cd "$cache/build/zlib"
      for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
        uncompr zutil; do
        emcc -O2 -DHAVE_UNISTD_H -DHAVE_STDARG_H -c "$zlib/$f.c" -o "$f.o"
      done
      emar rcs "$sysroot/lib/libz.a" ./*.o
    )
    cp "$zlib/zlib.h" "$zlib/zconf.h" "$sysroot/include/"
    touch "$sysroot/.built-$(basename "$zlib")"
  fi

  png=$(fetch libpng1.6)
  cmake_lib libpng "$png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include"

  sdl=$(fetch libsdl2)
  cmake_lib sdl2 "$sdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF

  # Ogg Vorbis through stb_vorbis, which comes in SDL2_mixer's own source.
  mixer=$(fetch libsdl2-mixer)
  cmake_lib sdl2_mixer "$mixer" -DSDL2_DIR="$sysroot/lib/cmake/SDL2" -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_WAVE=ON

  freetype=$(fetch freetype)
  cmake_lib freetype "$freetype" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include"

  ttf=$(fetch libsdl2-ttf)
  cmake_lib sdl2_ttf "$ttf" -DSDL2_DIR="$sysroot/lib/cmake/SDL2" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF \
    -DSDL2TTF_HARFBUZZ=OFF -DFREETYPE_LIBRARY="$sysroot/lib/libfreetype.a" \
    -DFREETYPE_INCLUDE_DIRS="$sysroot/include/freetype2"

  # Bullet: the collision, dynamics and linear-math libraries alone, with a
  # pkg-config file that names just those.
  bullet=$(fetch bullet)
  if [ ! -f "$sysroot/.built-$(basename "$bullet")" ]; then
    echo "build-web: building $(basename "$bullet")"
    log="$cache/build/bullet.log"
    rm -rf "$cache/build/bullet" && mkdir -p "$cache/build"
    {
      emcmake cmake -S "$bullet" -B "$cache/build/bullet" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF \
        -DBUILD_EXTRAS=OFF -DBUILD_PYBULLET=OFF -DBUILD_BULLET3=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF &&
        cmake --build "$cache/build/bullet" --parallel "$jobs" --target LinearMath BulletCollision BulletDynamics
    } >"$log" 2>&1 || { tail -n 30 "$log"; exit 1; }
    for lib in LinearMath BulletCollision BulletDynamics; do
      cp "$(find "$cache/build/bullet" -name "lib$lib.a" | head -n 1)" "$sysroot/lib/"
    done
    mkdir -p "$sysroot/include/bullet" "$sysroot/lib/pkgconfig"
    (cd "$bullet/src" && find . -name '*.h' -exec cp --parents {} "$sysroot/include/bullet/" \;)
    printf '%s\n' "prefix=$sysroot" "Name: bullet" "Description: Bullet's collision, dynamics and linear-math libraries" \
      "Version: ${bullet##*/bullet-}" 'Libs: -L${prefix}/lib -lBulletDynamics -lBulletCollision -lLinearMath' \
      'Cflags: -I${prefix}/include/bullet' >"$sysroot/lib/pkgconfig/bullet.pc"
    touch "$sysroot/.built-$(basename "$bullet")"
  fi

  # SQLite: its source tree makes the single-file form with tclsh; no threads in a page.
  sqlite=$(fetch sqlite3)
  if [ ! -f "$sysroot/.built-$(basename "$sqlite")" ]; then
    echo "build-web: building $(basename "$sqlite")"
    rm -rf "$cache/build/sqlite" && mkdir -p "$cache/build/sqlite"
    (
      cd "$cache/build/sqlite"
      "$sqlite/configure" --disable-tcl >configure.log 2>&1
      make -j"$jobs" sqlite3.c >make.log 2>&1
      emcc -O2 -c sqlite3.c -o sqlite3.o -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
        -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_OMIT_DEPRECATED
      emar rcs "$sysroot/lib/libsqlite3.a" sqlite3.o
      cp sqlite3.h "$sysroot/include/"
    )
    touch "$sysroot/.built-$(basename "$sqlite")"
  fi

  # The header-only libraries, and the OpenGL declarations the renderer loads
  # its functions by, in a folder of their own (never the host's whole include folder).
  headers="$cache/headers"
  rm -rf "$headers" && mkdir -p "$headers/GL" "$headers/KHR"
  cp -r /usr/include/nlohmann /usr/include/glm "$headers/"
  cp /usr/include/GL/glcorearb.h "$headers/GL/"
  cp /usr/include/KHR/khrplatform.h "$headers/KHR/"
}

build_deps
[ "${1:-}" = "--deps" ] && exit 0

# The game: the same sources as the desktop build, through emscripten's CMake
# wrapper, with every library answered from the cache.
build=${WEB_BUILD_DIR:-build-web}
if [ ! -f "$build/CMakeCache.txt" ]; then
  emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAME_TESTS=OFF -DGAME_BENCH=OFF \
    -DCMAKE_PROJECT_TOP_LEVEL_INCLUDES="$root/cmake/web-deps.cmake" -DWEB_DEPS_ROOT="$cache"
fi
cmake --build "$build" --parallel "$jobs" --target game

page="$build/page"
/usr/bin/python3 scripts/web-page.py "$root" "$build/app" "$page"
# What a first visit moves: each file as served, its smallest compressed copy where the browser takes it.
plain=0
gz=0
br=0
for f in "$page"/*; do
  case "$f" in *.gz | *.br) continue ;; esac
  size=$(wc -c <"$f")
  plain=$((plain + size))
  if [ -f "$f.gz" ]; then gz=$((gz + $(wc -c <"$f.gz"))); else gz=$((gz + size)); fi
  if [ -f "$f.br" ]; then br=$((br + $(wc -c <"$f.br"))); elif [ -f "$f.gz" ]; then br=$((br + $(wc -c <"$f.gz"))); else br=$((br + size)); fi
done
echo "build-web: $page is ready, $plain bytes; $gz bytes served gzipped, $br with brotli"

if [ "${1:-}" = "--test" ]; then
  /usr/bin/python3 tests/web/browser_test.py "$page" "$build/screenshots"
fi
