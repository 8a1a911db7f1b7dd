# Sourced by the scripts that build a library from Debian's source package into a cache outside the
# repository. The caller sets CACHE (the cache folder) and KEY_FILES (files whose content shapes its
# builds, possibly none). Needs root for apt, and the network for the first download of a source.

SCRIPT=$(basename "$0" .sh)
mkdir -p "$CACHE"

# A cache entry's name: the version and a digest of everything else that shapes the build: the options
# given and the files named in KEY_FILES.
cache_key() {
    local name=$1 version=$2
    shift 2
    local digest
    digest=$(printf '%s\n' "$@" | cat - "${KEY_FILES[@]}" | sha256sum | cut -c1-12)
    echo "$name-${version//:/_}-$digest"
}

# Debian's source packages, through apt with a list of its own, so the system's apt setup stays as it is.
# The deb-src lines are the system's own Debian archives.
source_apt_options() {
    local apt_dir=$CACHE/apt
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$CACHE/src"
    debian_archives() {
        apt-cache policy | awk '
            /^ *[0-9]+ [a-z]+:\/\// { uri = $2; split($3, where, "/"); next }
            /release .*o=Debian,/ && uri != "" { print "deb-src " uri " " where[1] " " where[2]; uri = "" }' |
            sort -u >"$apt_dir/sources.list"
        [ -s "$apt_dir/sources.list" ]
    }
    # apt knows its archives only once it has read their lists.
    debian_archives || { apt-get update -qq >&2 && debian_archives; } ||
        { echo "$SCRIPT: apt names no Debian archive to fetch sources from" >&2; exit 1; }
    APT_SOURCE=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir" -o APT::Sandbox::User=root)
    # The lists are read once a run.
    if [ -z "${SOURCE_LISTS_READ:-}" ]; then
        apt-get "${APT_SOURCE[@]}" -qq update >&2
        SOURCE_LISTS_READ=1
    fi
}

fetch_source() {
    local package=$1 version=$2
    local dsc=$CACHE/src/${package}_${version#*:}.dsc
    [ -f "$dsc" ] && return
    source_apt_options
    (cd "$CACHE/src" && apt-get "${APT_SOURCE[@]}" -qq source --download-only "$package=$version" >&2)
    [ -f "$dsc" ] || { echo "$SCRIPT: could not fetch the source of $package $version" >&2; exit 1; }
}

# The version to build of a library whose exact Debian revision need not match the host's: the preferred
# one when the archives serve it whole, else the newest they do (mirrors drop superseded security
# revisions while their index still names them).
servable_source_version() {
    local package=$1 preferred=$2 version
    [ -f "$CACHE/src/${package}_${preferred#*:}.dsc" ] || source_apt_options
    if (fetch_source "$package" "$preferred"); then
        echo "$preferred"
        return
    fi
    for version in $(apt-cache "${APT_SOURCE[@]}" showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -Vru); do
        [ "$version" = "$preferred" ] && continue
        if (fetch_source "$package" "$version"); then
            echo "$SCRIPT: building $package $version, as the archives do not serve $preferred" >&2
            echo "$version"
            return
        fi
    done
    echo "$SCRIPT: no version of the source of $package can be fetched" >&2
    exit 1
}

# Unpacks a source package (its Debian patches applied) into a fresh folder.
unpack_source() {
    local package=$1 version=$2 into=$3
    rm -rf "$into"
    mkdir -p "$(dirname "$into")"
    # apt has checked the files against the archive's signed lists; the maintainer's key is not here.
    dpkg-source -x "$CACHE/src/${package}_${version#*:}.dsc" "$into" >"$into.log" 2>&1 ||
        { cat "$into.log" >&2; exit 1; }
}

# Builds into a prefix whose name holds the key; a prefix counts only once its build finished.
build_once() {
    local prefix=$1 builder=$2
    [ -f "$prefix/.complete" ] && return
    rm -rf "$prefix"
    local started=$SECONDS
    "$builder" "$prefix"
    touch "$prefix/.complete"
    echo "$SCRIPT: built $(basename "$prefix") in $((SECONDS - started)) s"
}
