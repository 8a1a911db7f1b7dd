#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64: Qt, libjpeg-turbo, PCRE2 and expat from Debian's source packages,
# built once into a cache outside the repository (rebuilt when their version or options change), then
# vellmark.exe, vellmark-meta.exe and the tests into build-win/, packed as dist/vellmark-<version>-win64.zip.
# Needs root for the package installs, and the network for the first download of the sources.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/setup.sh run windows

CACHE=${VELLMARK_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vellmark-win}
BUILD=${BUILD_DIR:-build-win}
JOBS=${JOBS:-$(nproc)}
TOOLCHAIN=$ROOT/cmake/mingw-w64.cmake
TRIPLE=x86_64-w64-mingw32
KEY_FILES=("$TOOLCHAIN")
source scripts/debian_source.sh

# Qt's code generators (moc, uic, rcc) come from the host's Qt, so the cross-built Qt must be the same
# Debian release of it; libjpeg-turbo follows the host's too, so both programs decode alike.
QT_VERSION=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
JPEG_VERSION=$(dpkg-query -W -f='${source:Version}' libjpeg62-turbo-dev)
RAPIDJSON_VERSION=$(dpkg-query -W -f='${Version}' rapidjson-dev)
# PCRE2 and expat are linked into the programs alone; the nearest revision the archives serve will do.
PCRE2_VERSION=$(servable_source_version pcre2 "$(dpkg-query -W -f='${source:Version}' libpcre2-dev)")
EXPAT_VERSION=$(servable_source_version expat "$(dpkg-query -W -f='${source:Version}' libexpat1-dev)")

QT_OPTIONS=(
    -release -shared -opengl desktop -no-dbus
    # Debian's repacked source lacks the wintab headers the tablet support needs; we have no tablet use.
    -no-feature-tabletevent
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -no-zstd -no-icu -no-openssl
    # What neither the program nor its tests use, left out to keep the build short.
    -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-concurrent -no-feature-xml
    -no-feature-vulkan -no-feature-gif -no-feature-ico
    -no-feature-textodfwriter -no-feature-textmarkdownreader -no-feature-textmarkdownwriter
    -nomake tests -nomake examples
    # Built with mingw-w64, the regular expression JIT's thread_local stack pointer reads as garbage in its
    # destructor: every worker thread that had matched a pattern crashed as it ended.
    -D PCRE2_DISABLE_JIT
)
JPEG_OPTIONS=(-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON)

# Builds and installs the CMake project of Debian's source package PACKAGE at VERSION into PREFIX, and
# copies its licence files into PREFIX/share/licenses:
#   cmake_library PREFIX PACKAGE VERSION SUBFOLDER "FILE=NAME ..." CMAKE_OPTIONS...
# SUBFOLDER is where the project's CMakeLists.txt is in the source ("" for its top); PREPARE, when set,
# names a function run on the unpacked source first.
cmake_library() {
    local prefix=$1 package=$2 version=$3 subfolder=$4 licences=$5
    shift 5
    local work=$CACHE/work/$package licence
    rm -rf "$work"
    fetch_source "$package" "$version"
    unpack_source "$package" "$version" "$work/source"
    [ -z "${PREPARE:-}" ] || "$PREPARE" "$work/source"
    cmake -S "$work/source$subfolder" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" -Wno-dev >"$work.log" 2>&1
    cmake --build "$work/build" -j"$JOBS" >>"$work.log"
    cmake --install "$work/build" >>"$work.log"
    mkdir -p "$prefix/share/licenses"
    for licence in $licences; do
        cp "$work/source/${licence%%=*}" "$prefix/share/licenses/${licence#*=}"
    done
    rm -rf "$work"
}

build_jpeg() {
    cmake_library "$1" libjpeg-turbo "$JPEG_VERSION" "" \
        "LICENSE.md=libjpeg-turbo-LICENSE.md README.ijg=libjpeg-turbo-README.ijg" "${JPEG_OPTIONS[@]}"
}

PCRE2_OPTIONS=(-DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF
    -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_BUILD_PCRE2GREP=OFF
    -DPCRE2_BUILD_TESTS=OFF)

build_pcre2() {
    cmake_library "$1" pcre2 "$PCRE2_VERSION" "" "LICENCE=pcre2-LICENCE.txt" "${PCRE2_OPTIONS[@]}"
}

EXPAT_OPTIONS=(-DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF
    -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF)

# Debian's security patches test `XML_DTD == 1`, as its autotools build defines it; expat's own CMake build
# defines it empty.
expat_dtd_test() {
    sed -i 's/^\(# *\)if XML_DTD == 1$/\1if defined(XML_DTD)/' "$1/expat/lib/xmlparse.c"
}

build_expat() {
    PREPARE=expat_dtd_test cmake_library "$1" expat "$EXPAT_VERSION" /expat "expat/COPYING=expat-COPYING.txt" \
        "${EXPAT_OPTIONS[@]}"
}

build_qt() {
    local prefix=$1 work=$CACHE/work/qtbase
    # A build folder left by an earlier attempt would keep that attempt's configuration.
    rm -rf "$work"
    fetch_source qt6-base "$QT_VERSION"
    unpack_source qt6-base "$QT_VERSION" "$work/source"
    mkdir -p "$work/build"
    (cd "$work/build" && "$work/source/configure" -prefix "$prefix" -xplatform win32-g++ -qt-host-path /usr \
        "${QT_OPTIONS[@]}" -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) >"$work.log" 2>&1 ||
        { tail -40 "$work.log" >&2; exit 1; }
    cmake --build "$work/build" --parallel "$JOBS" >>"$work.log" 2>&1 || { tail -40 "$work.log" >&2; exit 1; }
    cmake --install "$work/build" >>"$work.log"
    mkdir -p "$prefix/share/licenses"
    cp -r "$work/source/LICENSES" "$prefix/share/licenses/qt"
    rm -rf "$work"
}

# RapidJSON is headers only: Debian's serve as they are.
copy_rapidjson() {
    mkdir -p "$1/include"
    cp -r /usr/include/rapidjson "$1/include/"
}

QT_PREFIX=$CACHE/$(cache_key qt "$QT_VERSION" "${QT_OPTIONS[@]}")
JPEG_PREFIX=$CACHE/$(cache_key libjpeg-turbo "$JPEG_VERSION" "${JPEG_OPTIONS[@]}")
RAPIDJSON_PREFIX=$CACHE/$(cache_key rapidjson "$RAPIDJSON_VERSION")
PCRE2_PREFIX=$CACHE/$(cache_key pcre2 "$PCRE2_VERSION" "${PCRE2_OPTIONS[@]}")
EXPAT_PREFIX=$CACHE/$(cache_key expat "$EXPAT_VERSION" "${EXPAT_OPTIONS[@]}")
build_once "$RAPIDJSON_PREFIX" copy_rapidjson
build_once "$JPEG_PREFIX" build_jpeg
build_once "$PCRE2_PREFIX" build_pcre2
build_once "$EXPAT_PREFIX" build_expat
build_once "$QT_PREFIX" build_qt
PREFIXES="$QT_PREFIX;$JPEG_PREFIX;$PCRE2_PREFIX;$EXPAT_PREFIX;$RAPIDJSON_PREFIX"
# Builds of other versions or options are not used again.
for old in "$CACHE"/qt-* "$CACHE"/libjpeg-turbo-* "$CACHE"/pcre2-* "$CACHE"/expat-* "$CACHE"/rapidjson-*; do
    case ";$PREFIXES;" in *";$old;"*) ;; *) [ -d "$old" ] && rm -rf "$old" ;; esac
done

# CMake keeps what it found in the cache: new prefixes need a fresh configuration.
if [ "$(cat "$BUILD/.vellmark-prefixes" 2>/dev/null)" != "$PREFIXES" ]; then
    rm -f "$BUILD/CMakeCache.txt"
fi
started=$SECONDS
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DVELLMARK_WIN_PREFIX="$PREFIXES" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DVELLMARK_BENCH=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/scripts/wine.sh" >/dev/null
echo "$PREFIXES" >"$BUILD/.vellmark-prefixes"
cmake --build "$BUILD" -j"$JOBS"
echo "windows: built the program and its tests in $((SECONDS - started)) s"

RUNTIME_DIRS=("$QT_PREFIX/bin" "$(dirname "$($TRIPLE-g++-posix -print-file-name=libstdc++-6.dll)")"
    "/usr/$TRIPLE/lib")

# Copies into `folder` every DLL that the given binaries import from Qt or the compiler's runtime, and
# what those import in turn; the system's own DLLs are left to Windows.
deploy_dlls() {
    local folder=$1
    shift
    local pending=("$@") seen=" "
    while [ ${#pending[@]} -gt 0 ]; do
        local binary=${pending[0]}
        pending=("${pending[@]:1}")
        local name
        for name in $($TRIPLE-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'); do
            case "$seen" in *" ${name,,} "*) continue ;; esac
            seen="$seen${name,,} "
            local dir
            for dir in "${RUNTIME_DIRS[@]}"; do
                if [ -f "$dir/$name" ]; then
                    cp -u "$dir/$name" "$folder/"
                    pending+=("$dir/$name")
                    break
                fi
            done
        done
    done
}

# The tests run from the build folder, so it gets the same DLLs and plugins as the package, and Qt's
# JPEG plugin, which tests use to make their photos.
mkdir -p "$BUILD/plugins"
cp -r "$QT_PREFIX/plugins/platforms" "$QT_PREFIX/plugins/styles" "$QT_PREFIX/plugins/imageformats" "$BUILD/plugins/"
printf '[Paths]\nPrefix = .\n' >"$BUILD/qt.conf"
deploy_dlls "$BUILD" "$BUILD"/*.exe "$BUILD"/plugins/*/*.dll

VERSION=$(sed -n 's/^project(Vellmark VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
NAME=vellmark-$VERSION-win64
STAGE=dist/$NAME
rm -rf "$STAGE" "dist/$NAME.zip" "dist/$NAME.msi" "dist/$NAME-source.tar"
mkdir -p "$STAGE/plugins/platforms" "$STAGE/plugins/styles" "$STAGE/translations" "$STAGE/licenses"
cp "$BUILD/vellmark.exe" "$BUILD/vellmark-meta.exe" "$STAGE/"
cp "$QT_PREFIX/plugins/platforms/qwindows.dll" "$STAGE/plugins/platforms/"
cp "$QT_PREFIX/plugins/styles/qwindowsvistastyle.dll" "$STAGE/plugins/styles/"
deploy_dlls "$STAGE" "$STAGE"/*.exe "$STAGE"/plugins/*/*.dll
# Qt looks for its plugins and translations under the prefix that qt.conf names: the program's folder.
printf '[Paths]\nPrefix = .\n' >"$STAGE/qt.conf"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$STAGE/translations/"
(cd "$BUILD" && cp -r --parents resources shaders "$ROOT/$STAGE/")
cp -r "$QT_PREFIX/share/licenses/qt" "$STAGE/licenses/qt"
cp "$JPEG_PREFIX"/share/licenses/* "$STAGE/licenses/"
cp "$PCRE2_PREFIX"/share/licenses/* "$STAGE/licenses/"
cp "$EXPAT_PREFIX"/share/licenses/* "$STAGE/licenses/"
cp resources/fonts/LICENSE-OFL.txt "$STAGE/licenses/vellmark-symbols-OFL.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$STAGE/licenses/gcc-runtime-copyright.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$STAGE/licenses/mingw-w64-winpthreads-copyright.txt"
cp LICENSE "$STAGE/licenses/LICENSE.txt"
# Text for Windows editors: CR LF line ends.
sed 's/$/\r/' packaging/windows/README.txt >"$STAGE/README.txt"
sed -e "s|@VERSION@|$VERSION|g" -e "s|@QT_VERSION@|$QT_VERSION|g" -e "s|@JPEG_VERSION@|$JPEG_VERSION|g" \
    -e "s|@QT_OPTIONS@|${QT_OPTIONS[*]}|" -e "s|@JPEG_OPTIONS@|${JPEG_OPTIONS[*]}|" \
    -e "s|@PCRE2_VERSION@|$PCRE2_VERSION|g" -e "s|@PCRE2_OPTIONS@|${PCRE2_OPTIONS[*]}|" \
    -e "s|@EXPAT_VERSION@|$EXPAT_VERSION|g" -e "s|@EXPAT_OPTIONS@|${EXPAT_OPTIONS[*]}|" \
    packaging/windows/SOURCE.txt.in | sed 's/$/\r/' >"$STAGE/licenses/SOURCE.txt"
find "$STAGE" -name '*.exe' -o -name '*.dll' | xargs $TRIPLE-strip --strip-unneeded
(cd dist && zip -qrX9 "$NAME.zip" "$NAME")
echo "windows: dist/$NAME.zip ($(du -k "dist/$NAME.zip" | cut -f1) KiB)"
bash scripts/make_msi.sh "$STAGE" "$VERSION" "dist/$NAME.msi"
echo "windows: dist/$NAME.msi ($(du -k "dist/$NAME.msi" | cut -f1) KiB)"

# The corresponding source of the libraries the programs carry, as the licences ask: Debian's source
# packages exactly as built, and the scripts that build them.
sources=$(mktemp -d)
mkdir -p "$sources/$NAME-source/debian-sources"
for package in "qt6-base ${QT_VERSION#*:}" "libjpeg-turbo ${JPEG_VERSION#*:}" "pcre2 ${PCRE2_VERSION#*:}" "expat ${EXPAT_VERSION#*:}"; do
    read -r source_name source_version <<<"$package"
    dsc=$CACHE/src/${source_name}_$source_version.dsc
    cp "$dsc" "$sources/$NAME-source/debian-sources/"
    for part in $(awk '/^Files:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $3 }' "$dsc"); do
        cp "$CACHE/src/$part" "$sources/$NAME-source/debian-sources/"
    done
done
cp --parents scripts/windows.sh scripts/debian_source.sh cmake/mingw-w64.cmake "$sources/$NAME-source/"
cp "$STAGE/licenses/SOURCE.txt" "$sources/$NAME-source/"
tar -C "$sources" -cf "dist/$NAME-source.tar" "$NAME-source"
rm -rf "$sources"
echo "windows: dist/$NAME-source.tar ($(du -k "dist/$NAME-source.tar" | cut -f1) KiB)"
