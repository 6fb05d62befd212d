#!/usr/bin/env bash
# Checks a downloaded release of grid by making it again from this checkout
# and comparing the two, byte for byte. Run it at the top of a checkout of
# the release's commit, on the folder that holds the download:
#
#   cmake/remake.sh DIR
#
# The download is data. Nothing in DIR is run, sourced, unpacked into a
# build or shown raw, and it decides nothing about what runs: the version
# and the names of the files come from the checkout. Of BUILDINFO this takes
# the release's command (one of the two, matched exactly), SOURCE_DATE_EPOCH
# (digits only) and the package versions to compare with this machine's.
# In order, it
#
#   1. names the commit, and stops where tracked files differ from it;
#   2. reads, of DIR, only the files a release makes, and only where they
#      are regular files, naming every other, and checks them against DIR's
#      SHA256SUMS, stopping where one fails;
#   3. compares this machine's Debian packages with BUILDINFO's;
#   4. re-makes the release from a copy of the commit in build/remake/,
#      with the release's own command, which runs all of its checks;
#   5. compares each file with the re-made one, showing where they differ.
#
# It exits 0 only when every tarball and SHA256SUMS came out identical, and
# its last line says so, and whether on the toolchain that BUILDINFO names.
# It writes nothing but build/remake/ (and what the release's tests write
# under TMPDIR and remove again).
set -uo pipefail
export LC_ALL=C

stop() {
    printf 'remake: %s\n' "$*" >&2
    exit 1
}

# shown: standard input with every byte that a terminal could take for a
# command written as \xHH: control characters (but tab and newline), DEL,
# C1 controls and what is not UTF-8. A backslash is doubled, so that no
# text can pass for an escape.
shown() {
    awk 'BEGIN { for (i = 1; i < 256; i++) byte[sprintf("%c", i)] = i }
    $0 !~ /[^\t -~]/ && index($0, "\\") == 0 { print; next }
    {
        out = ""
        for (i = 1; i <= length($0); i++) {
            b = byte[substr($0, i, 1)] + 0
            if (b == 9 || (b >= 32 && b < 127 && b != 92)) { out = out substr($0, i, 1); continue }
            # A UTF-8 sequence of a printable character: its length n and
            # the least its second byte may be, so that none is overlong
            # and no C1 control (U+0080 to U+009F) passes.
            n = 0; least = 128
            if (b == 194) { n = 2; least = 160 } else if (b > 194 && b < 224) n = 2
            else if (b == 224) { n = 3; least = 160 } else if (b > 224 && b < 240) n = 3
            else if (b == 240) { n = 4; least = 144 } else if (b > 240 && b < 245) n = 4
            for (j = 1; j < n; j++) {
                c = byte[substr($0, i + j, 1)] + 0
                if (c < (j == 1 ? least : 128) || c > 191) n = 0
            }
            if (n) { out = out substr($0, i, n); i += n - 1 }
            else if (b == 92) out = out "\\\\"
            else out = out sprintf("\\x%02x", b)
        }
        print out
    }'
}

# quoted NAME: NAME as the shell would quote it, escapes and all.
quoted() {
    printf '%q' "$1"
}

# regular FILE: FILE is a regular file, not a link to one.
regular() {
    [ -f "$1" ] && [ ! -L "$1" ]
}

(($# == 1)) || {
    echo "usage: cmake/remake.sh DIR, at the top of a checkout of the release's commit" >&2
    exit 2
}
download=$(cd -- "$1" 2>/dev/null && pwd) || stop "no folder $(quoted "$1")"
top=$(cd -- "$(dirname -- "$0")/.." && pwd)
scratch=$top/build/remake
case $download/ in "$scratch"/*) stop "the download must not be in $scratch, which this makes anew" ;; esac

echo "== 1. The checkout, $top"
if [ -e "$top/.git" ]; then
    git=(git -c safe.directory="$top" -C "$top" --no-optional-locks)
    commit=$("${git[@]}" rev-parse --verify HEAD) || stop "git cannot read the checkout"
    tags=$("${git[@]}" tag --points-at HEAD | paste -sd ' ')
    about="commit $commit${tags:+, tagged $tags}"
    echo "$about"
else
    about="no commit known"
    echo "$top is not a git checkout, so it knows no commit"
fi
rm -rf "$scratch" && mkdir -p "$scratch/home" || stop "cannot make $scratch"
# The release's own copy of its source: HEAD's tracked files, refused where
# they differ from it, or, where there is no git, all but the build trees.
tree=$scratch/grid
cmake -DSOURCE_DIR="$top" -DSTAGE="$tree" -P "$top/cmake/source.cmake" ||
    stop "the checkout differs from its commit, as above"

echo
echo "== 2. The download, $(quoted "$download")"
regular "$download/BUILDINFO" || stop "BUILDINFO is missing or not a regular file; it says how the release was made"
# field NAME: the value of NAME in BUILDINFO's first paragraph.
field() {
    sed -n "/^\$/q; s/^$1: //p" "$download/BUILDINFO"
}
case $(field Build-Command) in
"cmake --workflow --preset release-all") preset=release-all ;;
"cmake --workflow --preset release") preset=release ;;
*) stop "BUILDINFO's Build-Command is not one of the release's" ;;
esac
epoch=$(field Source-Date-Epoch)
[[ $epoch =~ ^[0-9]*$ ]] || stop "BUILDINFO's Source-Date-Epoch is not a number"
# The version, then the files, as the checkout names them.
mapfile -t published < <(cmake -DPRESET="$preset" -P "$top/cmake/release_files.cmake")
((${#published[@]} > 3)) || stop "the checkout cannot say what a release publishes"
version=${published[0]}
published=("${published[@]:1}")
echo "grid $version, made by cmake --workflow --preset $preset${epoch:+ with SOURCE_DATE_EPOCH=$epoch}"
declare -A expected=()
for name in "${published[@]}"; do
    expected[$name]=1
done
damaged=0
while IFS= read -r -d '' name; do
    if [ -z "${expected[$name]:-}" ]; then
        echo "not read, as a release makes no such file: $(quoted "$name")"
    elif ! regular "$download/$name"; then
        damaged=1
        echo "refused, as it is not a regular file: $name"
    fi
done < <(find "$download" -mindepth 1 -maxdepth 1 -printf '%P\0' | sort -z)
regular "$download/SHA256SUMS" || stop "SHA256SUMS is missing or not a regular file"
for name in "${published[@]:0:${#published[@]}-2}"; do
    if [ ! -e "$download/$name" ] && [ ! -L "$download/$name" ]; then
        echo "$name: missing"
    elif regular "$download/$name"; then
        sum=$(cd "$download" && sha256sum -- "$name")
        if grep -qxF -- "$sum" "$download/SHA256SUMS"; then
            echo "$name: OK"
        else
            damaged=1
            echo "$name: FAILED, or not in SHA256SUMS"
        fi
    fi
done
((!damaged)) || stop "the download is damaged, as above; download it again"

echo
echo "== 3. This machine's packages, against BUILDINFO's"
# The toolchain, against BUILDINFO's: same, differs or unknown.
toolchain=same
packages=$(sed -En 's/^ ([a-z0-9][a-z0-9+.-]*(:[a-z0-9-]+)?) \(= ([A-Za-z0-9.+~:-]+)\),?$/\1 \3/p' \
    "$download/BUILDINFO" | sort -u)
if ! command -v dpkg-query >/dev/null; then
    toolchain=unknown
    echo "this machine has no dpkg, so its packages cannot be compared with BUILDINFO's"
elif [ -z "$packages" ]; then
    toolchain=unknown
    echo "BUILDINFO names no packages, so they cannot be compared with this machine's"
else
    while read -r package version_published; do
        here=$(dpkg-query --show --showformat='${db:Status-Status} ${Version}' "$package" 2>/dev/null)
        case $here in
        "installed $version_published") continue ;;
        installed*) here=${here#installed } ;;
        *) here="not installed" ;;
        esac
        toolchain=differs
        echo "$package: published $version_published, here $here"
        if apt-cache madison "$package" 2>/dev/null | grep -qF " | $version_published | "; then
            echo "    to install it: apt-get install $package=$version_published"
        else
            echo "    apt knows no $version_published of it; Debian's snapshot archive keeps every version"
        fi
    done <<<"$packages"
    [ "$toolchain" = differs ] || echo "every package is the version that BUILDINFO names"
fi

echo
echo "== 4. The release, re-made in $tree"
log=$scratch/release.log
echo "cmake --workflow --preset $preset${epoch:+, with SOURCE_DATE_EPOCH=$epoch}; its log is $log"
# Nothing of the caller's environment but PATH and TMPDIR reaches it, and
# it has a HOME of its own.
if ! (cd "$tree" && env -i PATH="$PATH" HOME="$scratch/home" ${TMPDIR:+TMPDIR="$TMPDIR"} \
    ${epoch:+SOURCE_DATE_EPOCH="$epoch"} cmake --workflow --preset "$preset") >"$log" 2>&1; then
    tail -n 40 "$log"
    stop "the release failed to re-make, as its log says"
fi
remade=$tree/build/release

echo
echo "== 5. Each file of the download, against the re-made one"
same=1
for name in "${published[@]}"; do
    # BUILDINFO and SHA256SUMS were read above, so only a tarball is missing.
    if ! regular "$download/$name"; then
        same=0
        echo "missing      $name"
        continue
    elif cmp -s -- "$download/$name" "$remade/$name"; then
        echo "identical    $name"
        continue
    fi
    echo "differs      $name"
    if [ "$name" = BUILDINFO ]; then
        [ "$toolchain" = unknown ] || toolchain=differs
    else
        same=0
    fi
    case $name in
    *.tar.gz)
        if command -v diffoscope >/dev/null; then
            (cd "$download" && HOME=$scratch/home diffoscope --text=- --text-color=never \
                -- "$name" "$remade/$name")
        else
            cmp -- "$download/$name" "$remade/$name"
            echo "diffoscope (Debian package diffoscope) would show where"
        fi ;;
    *) diff -u --label "published $name" --label "re-made $name" -- "$download/$name" "$remade/$name" ;;
    esac 2>&1 | shown | sed 's/^/    /'
done
echo "the re-made release is in $remade"

echo
case $toolchain in
same) on="on the toolchain that BUILDINFO names" ;;
differs) on="on a toolchain that differs from BUILDINFO's, as above" ;;
unknown) on="on a toolchain that could not be compared with BUILDINFO's" ;;
esac
if ((same)); then
    echo "grid $version, $about: re-made byte for byte, $on"
else
    echo "grid $version, $about: NOT re-made byte for byte, $on; the files that differ are named above"
    exit 1
fi
