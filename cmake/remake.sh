#!/usr/bin/env bash
# Re-makes a published release of grid and checks it against the download.
# Run it in the folder that holds the release as downloaded: its tarballs,
# SHA256SUMS and BUILDINFO. It
#
#   1. checks every tarball against SHA256SUMS, before anything else;
#   2. compares this machine's Debian packages with those BUILDINFO names;
#   3. re-makes the release from the published source tarball, in remake/,
#      by the release's own command, which runs all of its checks;
#   4. compares each re-made file with the published one, and where a
#      tarball differs, shows where with diffoscope;
#   5. exits 0 only when every tarball and SHA256SUMS were re-made byte for
#      byte, and 1 otherwise.
#
# It writes nothing outside remake/. It runs nothing that the download says:
# of BUILDINFO it reads package versions, the preset (release or
# release-all) and SOURCE_DATE_EPOCH, and nothing of the caller's
# environment but PATH, HOME and TMPDIR reaches the build.
set -uo pipefail
export LC_ALL=C

stop() {
    printf 'remake: %s\n' "$*" >&2
    exit 1
}

# field NAME: the value of NAME in BUILDINFO's first paragraph.
field() {
    sed -n "/^\$/q; s/^$1: //p" BUILDINFO
}

[ -f SHA256SUMS ] && [ -f BUILDINFO ] ||
    stop "run this in the folder that holds a release: its tarballs, SHA256SUMS and BUILDINFO"

echo "== 1. The download, against SHA256SUMS"
sha256sum --strict --check SHA256SUMS || stop "the download does not match SHA256SUMS; download it again"

version=$(field Version)
command=$(field Build-Command)
case $command in
"cmake --workflow --preset release-all") preset=release-all ;;
"cmake --workflow --preset release") preset=release ;;
*) stop "BUILDINFO's Build-Command is not a release's: $command" ;;
esac
epoch=$(field Source-Date-Epoch)
[[ $version =~ ^[0-9][0-9A-Za-z.+~-]*$ ]] || stop "BUILDINFO's Version is not a version: $version"
[[ $epoch =~ ^[0-9]*$ ]] || stop "BUILDINFO's Source-Date-Epoch is not a number: $epoch"
source=grid-$version.tar.gz
cut -c 67- SHA256SUMS | grep -qxF "$source" || stop "SHA256SUMS lists no source tarball $source"

echo
echo "== 2. This machine's packages, against BUILDINFO's"
# The toolchain, against BUILDINFO's: same, differs or unknown.
toolchain=same
if grep -q '^Packages: unknown' BUILDINFO; then
    toolchain=unknown
    echo "BUILDINFO names no packages: the machine that made the release had no dpkg"
elif ! command -v dpkg-query >/dev/null; then
    toolchain=unknown
    echo "this machine has no dpkg, so its packages cannot be compared with BUILDINFO's"
else
    # Each " name (= version)" line, of every paragraph, once; a name is
    # Debian's, so none is taken for an option.
    while read -r package published; do
        here=$(dpkg-query --show --showformat='${db:Status-Status} ${Version}' "$package" 2>/dev/null)
        case $here in
        "installed $published") continue ;;
        installed*) here=${here#installed } ;;
        *) here="not installed" ;;
        esac
        toolchain=differs
        printf '%s: published %s, here %s\n' "$package" "$published" "$here"
        if apt-cache madison "$package" 2>/dev/null | grep -q " | $published | "; then
            printf '    to install it: apt-get install %s=%s\n' "$package" "$published"
        else
            printf "    apt knows no %s of it; Debian's snapshot archive keeps every version\n" "$published"
        fi
    done < <(sed -n 's/^ \([a-z0-9][a-z0-9+.:-]*\) (= \([^) ]*\)),\{0,1\}$/\1 \2/p' BUILDINFO | sort -u)
    [ "$toolchain" = differs ] || echo "every package is the version that BUILDINFO names"
fi

echo
echo "== 3. The release, re-made from $source"
tree=remake/grid-$version
log=remake/release.log
rm -rf remake && mkdir remake && tar -xzf "$source" -C remake || stop "cannot unpack $source"
echo "cmake --workflow --preset $preset in $tree${epoch:+, with SOURCE_DATE_EPOCH=$epoch}; its log is $log"
if ! (cd "$tree" && env -i PATH="$PATH" HOME="${HOME:-/}" ${TMPDIR:+TMPDIR="$TMPDIR"} \
    ${epoch:+SOURCE_DATE_EPOCH="$epoch"} cmake --workflow --preset "$preset") >"$log" 2>&1; then
    tail -n 40 "$log"
    stop "the release failed to re-make, as its log says"
fi

echo
echo "== 4. Each re-made file, against the published one"
remade=$tree/build/release
same=1
while read -r _ name; do
    if [ ! -f "$remade/$name" ]; then
        same=0
        echo "not re-made  $name"
    elif cmp -s "$name" "$remade/$name"; then
        echo "identical    $name"
    else
        same=0
        echo "differs      $name"
        if [ "$name" = SHA256SUMS ]; then
            diff SHA256SUMS "$remade/SHA256SUMS" | sed 's/^/    /'
        elif command -v diffoscope >/dev/null; then
            diffoscope --text=- "$name" "$remade/$name" | sed 's/^/    /'
        else
            echo "    diffoscope (Debian package diffoscope) would show where"
        fi
    fi
done < <(cat SHA256SUMS; echo "- SHA256SUMS")
if cmp -s BUILDINFO "$remade/BUILDINFO"; then
    echo "identical    BUILDINFO"
else
    [ "$toolchain" = unknown ] || toolchain=differs
    echo "differs      BUILDINFO"
    diff BUILDINFO "$remade/BUILDINFO" | sed 's/^/    /'
fi
echo "the re-made release is in $remade"

echo
if ((same)); then
    case $toolchain in
    same) echo "grid $version: re-made byte for byte, on the toolchain that BUILDINFO names" ;;
    differs) echo "grid $version: re-made byte for byte, on a toolchain that differs from BUILDINFO's, as above" ;;
    unknown) echo "grid $version: re-made byte for byte, on a toolchain that could not be compared with BUILDINFO's" ;;
    esac
else
    echo "grid $version: NOT re-made byte for byte; the files that differ are named above"
    exit 1
fi
