#!/usr/bin/env bash
# Builds Qt's qtbase for 64-bit Windows with mingw-w64 from Debian's own qt6-base source,
# once, into a cache outside the clone; later runs reuse it. Prints the Qt prefix on stdout.
#
#   TESSARINE_QT_WIN_CACHE  the cache folder (default /var/cache/tessarine/qt-windows); each
#                           build sits in <qt version>-<hash of options and toolchain>
#   TESSARINE_QT_WIN_JOBS   parallel compile jobs (default: nproc)
# With --print-prefix it only prints where that Qt is (or would be) kept.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

cache_root=${TESSARINE_QT_WIN_CACHE:-/var/cache/tessarine/qt-windows}
jobs=${TESSARINE_QT_WIN_JOBS:-$(nproc)}
log() { printf 'windows-qt: %s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }

print_only=0
case "${1:-}" in
  --print-prefix) print_only=1 ;;
  "") ;;
  *) die "usage: $0 [--print-prefix]" ;;
esac
[ "$print_only" = 1 ] || bash scripts/setup.sh --windows >&2

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/[+~-].*//')
[ -n "$qt_version" ] || die "cannot tell the version of qt6-base-dev"

# Only what the program and its tests use, so a two-core machine builds it in budget.
# Debian's source lacks wintab.h (tablet events); the Windows platform plugin of this Qt does
# not compile without OpenGL, so OpenGL stays on and is loaded at run time.
options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF -DQT_BUILD_MANUAL_TESTS=OFF
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DFEATURE_tabletevent=OFF -DFEATURE_opengl=ON -DINPUT_opengl=desktop
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
  -DFEATURE_xml=OFF -DFEATURE_schannel=ON -DFEATURE_openssl=OFF
  # Image formats and input plugins the program never loads. (Direct2D stays: without it
  # this Qt's Windows plugin misses the DirectWrite font database at link time.)
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_tuiotouch=OFF
)

toolchain_text() {
  cat <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}
compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
# Our fixes to Qt's source (scripts/qt-patches) are part of what is built.
patches=("$repo"/scripts/qt-patches/*.patch)
key=$( { printf '%s\n' "${options[@]}" "$compiler_version"; toolchain_text; cat "${patches[@]}"; } \
       | sha256sum | cut -c1-10)
prefix=$cache_root/$qt_version-$key
stamp=$prefix/.tessarine-complete
if [ "$print_only" = 1 ]; then
  echo "$prefix"
  exit 0
fi

if [ -f "$stamp" ]; then
  log "reusing $prefix"
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root" || die "cannot create $cache_root (set TESSARINE_QT_WIN_CACHE)"
work=$cache_root/work-$qt_version-$key
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/parts" "$work/src"

# A private apt configuration whose deb-src entry is the machine's own deb entry, so the
# system's sources stay as they are and no archive address lives in the project.
src_list=$work/apt/sources.list
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  awk 'BEGIN { RS=""; ORS="\n\n" }
       /Types:[^\n]*deb/ {
         sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
    /etc/apt/sources.list.d/debian.sources >"$work/apt/parts/src.sources"
fi
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$src_list"
else
  : >"$src_list"
fi
[ -s "$src_list" ] || [ -s "$work/apt/parts/src.sources" ] \
  || die "no deb entry in /etc/apt/sources.list(.d) to derive a deb-src entry from"
apt_opts=(-o Dir::Etc::SourceList="$src_list" -o Dir::Etc::SourceParts="$work/apt/parts"
          -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache"
          -o APT::Sandbox::User=root)
mkdir -p "$work/apt/cache/archives/partial"
log "fetching the qt6-base source"
apt-get "${apt_opts[@]}" -qq update >&2
(cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "qt6-base=$(
  dpkg-query -W -f='${Version}' qt6-base-dev)" >&2)
(cd "$work/src" && dpkg-source --no-check -x qt6-base_*.dsc qtbase >&2)
src=$work/src/qtbase
[ -f "$src/CMakeLists.txt" ] || die "unpacking the qt6-base source failed"
for patch in "${patches[@]}"; do
  log "applying $(basename "$patch")"
  patch -d "$src" -p1 --forward --batch <"$patch" >&2 || die "cannot apply $patch"
done

# Qt's own toolchain file (bin/qt-cmake) loads this one, so it lives with the Qt it built.
mkdir -p "$prefix"
toolchain_text >"$prefix/toolchain.cmake"
log "configuring Qt $qt_version for Windows (log: $work/build.log)"
cmake -S "$src" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
  "${options[@]}" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; die "configure failed"; }
log "building with $jobs jobs"
start=$(date +%s)
cmake --build "$work/build" --parallel "$jobs" >>"$work/build.log" 2>&1 \
  || { tail -60 "$work/build.log" >&2; die "build failed"; }
cmake --install "$work/build" >>"$work/build.log" 2>&1 \
  || { tail -40 "$work/build.log" >&2; die "install failed"; }
# Qt's licence texts go along with the libraries.
cp -r "$src/LICENSES" "$prefix/LICENSES"
echo "built in $(( $(date +%s) - start )) s with $jobs jobs" >"$prefix/.tessarine-build-time"
touch "$stamp"
log "done: $prefix ($(cat "$prefix/.tessarine-build-time"))"
rm -rf "$work"
echo "$prefix"
