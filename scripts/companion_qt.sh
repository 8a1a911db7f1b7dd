#!/usr/bin/env bash
# Builds Qt Core as a static library from Debian's source package of the system's Qt, once, into a cache
# outside the repository, and prints its prefix. The companion links it: loading the shared Qt Core and
# the libraries it pulls in (ICU, GLib and six more) costs a one-photo run more than the work itself.
# Needs root for the package installs, and the network for the first download of the source.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2

CACHE=${VELLMARK_QT_CORE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vellmark-qt-core}
JOBS=${JOBS:-$(nproc)}
KEY_FILES=()
source scripts/debian_source.sh

# The same Debian release as the Qt the viewer links, so both read metadata alike.
QT_VERSION=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
QT_OPTIONS=(
    -static -release -no-gui -no-widgets -no-dbus -no-opengl
    # Qt's own code instead of the system libraries that a shared Qt Core loads at every start.
    -no-icu -no-glib -qt-pcre -qt-zlib -qt-doubleconversion -no-zstd
    -no-feature-sql -no-feature-network -no-feature-testlib -no-feature-concurrent -no-feature-xml
    -nomake tests -nomake examples
)
# The compiler shapes the library as much as the options do.
COMPILER=$(c++ --version | head -1)

build_qt_core() {
    local prefix=$1 work=$CACHE/work/qtbase
    rm -rf "$work"
    fetch_source qt6-base "$QT_VERSION"
    unpack_source qt6-base "$QT_VERSION" "$work/source"
    mkdir -p "$work/build"
    (cd "$work/build" && "$work/source/configure" -prefix "$prefix" "${QT_OPTIONS[@]}" -- -G Ninja) \
        >"$work.log" 2>&1 || { tail -40 "$work.log" >&2; exit 1; }
    cmake --build "$work/build" --parallel "$JOBS" >>"$work.log" 2>&1 || { tail -40 "$work.log" >&2; exit 1; }
    cmake --install "$work/build" >>"$work.log"
    mkdir -p "$prefix/share/licenses"
    cp -r "$work/source/LICENSES" "$prefix/share/licenses/qt"
    rm -rf "$work"
}

QT_PREFIX=$CACHE/$(cache_key qt-core "$QT_VERSION" "${QT_OPTIONS[@]}" "$COMPILER")
build_once "$QT_PREFIX" build_qt_core >&2
# Builds of other versions or options are not used again.
for old in "$CACHE"/qt-core-*; do
    [ "$old" = "$QT_PREFIX" ] || [ ! -d "$old" ] || rm -rf "$old"
done
echo "$QT_PREFIX"
