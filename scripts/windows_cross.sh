#!/usr/bin/env bash
# The Windows build, made on Linux: Qt for Windows from the cache (scripts/windows-qt.sh
# builds it the first time), the program cross-built with mingw-w64, the folder a Windows
# user runs, and its ZIP.
#
#   bash scripts/windows_cross.sh           build-windows/tessarine-<version>-windows-x64.zip
#                                           and .msi (scripts/windows_msi.sh), both stripped;
#                                           the debug information in ...-windows-x64-debug.zip
#   bash scripts/windows_cross.sh --tests   also the tests, cross-built and run under Wine
#
#   WINDOWS_BUILD_DIR       the program's build folder (default build-windows); the tests
#                           build in <WINDOWS_BUILD_DIR>-tests
#   TESSARINE_QT_WIN_CACHE  where Qt for Windows is kept (see scripts/windows-qt.sh)
#   TESSARINE_QT_WIN_JOBS   parallel jobs for Qt and the program (default: nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=${WINDOWS_BUILD_DIR:-build-windows}
case "$build" in /*) ;; *) build=$repo/$build ;; esac
jobs=${TESSARINE_QT_WIN_JOBS:-$(nproc)}
with_tests=0
for arg in "$@"; do
  case "$arg" in
    --tests) with_tests=1 ;;
    *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
  esac
done
log() { printf 'windows_cross: %s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }

bash scripts/setup.sh --windows
qt=$(bash scripts/windows-qt.sh)
[ -x "$qt/bin/qt-cmake" ] || die "no qt-cmake in $qt"

# nlohmann_json is header-only; the cross build gets a copy of its headers and CMake files,
# since /usr/include on its include path would bring glibc's headers into a mingw build.
deps=$build/deps
json_cmake=$(dirname "$(dpkg -L nlohmann-json3-dev | grep -m1 '/nlohmann_jsonConfig.cmake$')")
[ -d /usr/include/nlohmann ] && [ -d "$json_cmake" ] || die "nlohmann-json3-dev is not installed"
rm -rf "$deps"
mkdir -p "$deps/include" "$deps/share/cmake"
cp -r /usr/include/nlohmann "$deps/include/"
cp -r "$json_cmake" "$deps/share/cmake/nlohmann_json"

# configure DIR ARGS...: the program's sources for Windows with the cached Qt.
configure() {
  local dir=$1
  shift
  "$qt/bin/qt-cmake" -S "$repo" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -Dnlohmann_json_DIR="$deps/share/cmake/nlohmann_json" -DTESSARINE_BUILD_BENCH=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >"$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log" >&2; die "configuring $dir failed"; }
}

log "building the program"
mkdir -p "$build"
# With debug information (-g), which the stripping below moves out into the -debug files.
configure "$build" -DTESSARINE_PACKAGED=ON -DTESSARINE_BUILD_TESTS=OFF -DCMAKE_INSTALL_BINDIR=. \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g"
cmake --build "$build" --parallel "$jobs"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || die "no project version in $build/CMakeCache.txt"

# The folder a Windows user unpacks (and the installer installs): the program and its icons
# (its own install rules), the DLLs it and its plugins load, the plugins, Qt's Japanese
# texts, and the licence texts.
name=tessarine-$version-windows-x64
stage=$build/$name
rm -rf "$stage" "$build/$name.zip"
cmake --install "$build" --prefix "$stage" >/dev/null
[ -f "$stage/tessarine.exe" ] || die "the install left no tessarine.exe in $stage"
for plugin in platforms/qwindows styles/qwindowsvistastyle imageformats/qico tls/qschannelbackend; do
  [ -f "$qt/plugins/$plugin.dll" ] || die "Qt in $qt has no plugin $plugin"
  mkdir -p "$stage/$(dirname "$plugin")"
  cp "$qt/plugins/$plugin.dll" "$stage/$plugin.dll"
done

# Every DLL the executables import that Qt or the compiler brings, followed through the
# DLLs themselves; what neither has is Windows' own.
runtime_dirs=("$qt/bin"
              "$(dirname "$(readlink -f "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")")"
              "$(dirname "$(readlink -f "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")")")
find_dll() {
  local d
  for d in "${runtime_dirs[@]}"; do
    [ -f "$d/$1" ] && { echo "$d/$1"; return 0; }
  done
  return 1
}
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
queue=("$stage/tessarine.exe")
while IFS= read -r -d '' plugin; do queue+=("$plugin"); done \
  < <(find "$stage" -mindepth 2 -name '*.dll' -print0)
declare -A seen=()
runtime_files=()
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while IFS= read -r dll; do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    if path=$(find_dll "$dll"); then
      cp "$path" "$stage/$dll"
      runtime_files+=("$path")
      queue+=("$stage/$dll")
    fi
  done < <(imports "$file")
done
for dll in Qt6Core.dll libstdc++-6.dll libwinpthread-1.dll libgcc_s_seh-1.dll; do
  [ -f "$stage/$dll" ] || die "$dll did not come along with tessarine.exe"
done

# Qt's own texts (colour dialog, context menus) in Japanese; the program loads them from
# translations/ beside it. Debian's catalogue is that of the Qt version built here.
qm=/usr/share/qt6/translations/qtbase_ja.qm
[ -f "$qm" ] || die "no $qm (qt6-translations-l10n)"
mkdir -p "$stage/translations"
cp "$qm" "$stage/translations/"

licenses=$stage/licenses
mkdir -p "$licenses/Qt" "$licenses/mingw-w64-runtime"
[ -f "$repo/LICENSE" ] && cp "$repo/LICENSE" "$stage/LICENSE.txt"
cp -r "$qt/LICENSES/." "$licenses/Qt/"
# The Qt DLLs are a modified library: its patches, the exact source they apply to and how to
# rebuild it go along with them (LGPL-3.0 section 4).
qt_source_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
[ -n "$qt_source_version" ] || die "cannot tell the qt6-base source version"
mkdir -p "$licenses/Qt/patches"
cp "$repo"/scripts/qt-patches/*.patch "$licenses/Qt/patches/"
patch_list=$(cd "$repo/scripts/qt-patches" && for p in *.patch; do echo "    patches/$p"; done)
qt_version=$(basename "$qt" | cut -d- -f1)
# CR LF, as Notepad shows it.
sed 's/$/\r/' >"$licenses/Qt/SOURCE.txt" <<EOF
Qt in Tessarine $version for Windows
------------------------------------

The Qt libraries and plugins beside tessarine.exe (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll,
Qt6Network.dll and the folders platforms, styles, imageformats, tls) are Qt $qt_version's
qtbase module, licensed under the GNU Lesser General Public License version 3
(LGPL-3.0-only.txt and GPL-3.0-only.txt in this folder). They were built with mingw-w64 from
Debian's source package

    qt6-base $qt_source_version

(Qt's source with Debian's own patches, which the package carries), with these changes of
ours applied on top, in this order:

$patch_list

Where the source is
-------------------
- Debian's source package qt6-base $qt_source_version: on Debian 12 (bookworm)
  "apt-get source qt6-base=$qt_source_version" (with a deb-src entry), or the files
  qt6-base_$qt_source_version.dsc, the .orig.tar.xz and the .debian.tar.xz from
  https://snapshot.debian.org/package/qt6-base/$qt_source_version/
- Our changes: the folder patches/ beside this file; the same files are in Tessarine's own
  source, in scripts/qt-patches/.
- The build options: scripts/windows-qt.sh in Tessarine's source.

How to rebuild it
-----------------
On Debian 12 with Tessarine's source:

    bash scripts/windows-qt.sh

fetches that source package (the version of the installed qt6-base-dev), applies
scripts/qt-patches/*.patch, configures and builds qtbase for 64-bit Windows with mingw-w64
and prints the folder it installed into. Then

    bash scripts/windows_cross.sh

builds tessarine.exe against it and lays out this folder, the ZIP and the installer.

tessarine.exe loads the Qt DLLs from its own folder, so a Qt of the same version built by you,
with or without changes of your own, replaces them there.
EOF
# The runtime DLLs' copyright files, from the Debian packages that hold them.
for path in "${runtime_files[@]}"; do
  case "$path" in "$qt"/*) continue ;; esac
  package=$(dpkg -S "$path" 2>/dev/null | cut -d: -f1 | head -1)
  [ -n "$package" ] || die "no package holds $path"
  copyright=$(readlink -f "/usr/share/doc/$package/copyright")
  [ -f "$copyright" ] || die "no copyright file for $package"
  cp "$copyright" "$licenses/mingw-w64-runtime/$package.txt"
done

# Stripped for the user; the debug information stays in the build folder, one .debug file
# per binary (its name in the binary's .gnu_debuglink), and packed as <name>-debug.zip, so
# that a crash address from a user's machine can still be read (gdb finds the file beside
# the binary or through `set debug-file-directory`).
debug=$build/$name-debug
rm -rf "$debug" "$build/$name-debug.zip"
unstripped=$(du -sb "$stage" | cut -f1)
while IFS= read -r -d '' binary; do
  rel=${binary#"$stage"/}
  mkdir -p "$debug/$(dirname "$rel")"
  x86_64-w64-mingw32-objcopy --only-keep-debug "$binary" "$debug/$rel.debug"
  x86_64-w64-mingw32-strip --strip-unneeded "$binary"
  x86_64-w64-mingw32-objcopy --add-gnu-debuglink="$debug/$rel.debug" "$binary"
done < <(find "$stage" -type f \( -name '*.exe' -o -name '*.dll' \) -print0)
(cd "$build" && zip -qr9 "$name-debug.zip" "$name-debug")
log "stripped $stage: $((unstripped / 1000000)) MB -> $(( $(du -sb "$stage" | cut -f1) / 1000000 )) MB"

(cd "$build" && zip -qr9 "$name.zip" "$name")
log "made $build/$name.zip ($(du -h "$build/$name.zip" | cut -f1))"
bash scripts/windows_msi.sh "$stage" "$version" "$build/$name.msi"
log "made $build/$name.msi ($(du -h "$build/$name.msi" | cut -f1))"

if [ "$with_tests" = 1 ]; then
  tests=$build-tests
  log "building the tests"
  mkdir -p "$tests"
  configure "$tests" -DTESSARINE_BUILD_TESTS=ON
  cmake --build "$tests" --parallel "$jobs"
  log "running the tests under Wine"
  (cd "$tests" && ctest -L windows --output-on-failure -j"$jobs")
fi
