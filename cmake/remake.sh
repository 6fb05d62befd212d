#!/usr/bin/env bash
# Checks a downloaded release of grid by making it again from this clone,
# as every release is made, and comparing the two by their bytes. Run at
# the top of a clone of grid at the commit that you trust, on the folder
# DIR that holds SHA256SUMS, BUILDINFO and any of the release's tarballs:
#
#   cmake/remake.sh DIR
#
# The download is data: nothing in DIR is run, unpacked or shown raw,
# nothing runs in it, the names of its files and the version come from the
# clone, and each file is read once, through no link and within its bound,
# into a copy that only you can read. Every program is the system's. It
#
#   1. makes a folder of its own in build/remake/, and writes nowhere else;
#   2. names the clone's commit, and the release that it makes;
#   3. reads BUILDINFO, and stops where it claims another version or commit;
#   4. reads the release's files that are there, names all else, and stops
#      where SHA256SUMS is damaged or a tarball fails its line;
#   5. re-makes what SHA256SUMS lists (the whole release where it lists
#      another machine's tarball) with BUILDINFO's SOURCE_DATE_EPOCH, as
#      cmake/release.cmake makes every release: from the commit's objects,
#      hashed back to it, with nothing of the caller's environment;
#   6. compares SHA256SUMS and each tarball downloaded with the re-made ones;
#   7. compares the packages of the two BUILDINFOs, and gives its verdict in
#      its last line, which the README explains: it exits 0 only where all
#      that it compared is identical and the folder held nothing else.
set -uo pipefail
export LC_ALL=C
umask 077
# The system's own PATH, as a release has it (cmake/manifest.cmake), and
# nothing of the caller's shell or hooks that leads it elsewhere.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
mapfile -t git_variables < <(git rev-parse --local-env-vars 2>/dev/null)
unset CDPATH "${git_variables[@]}"

main() {
    if (($# != 1)) || [ -z "$1" ]; then
        echo "usage: cmake/remake.sh DIR, at the top of a clone of grid"
        exit 2
    fi
    # A signal that would end it ends the re-make too, at once.
    trap signalled HUP INT QUIT TERM
    top=$(cd -- "$(dirname -- "$0")/.." && pwd -P) || stop "cannot find the clone"
    download=$(realpath -e -- "$1" 2>/dev/null)
    [ -d "$download" ] || stop "no folder $(q "$1")"
    cd "$top" || stop "cannot enter $(q "$top")"
    unshare --map-root-user true 2>/dev/null || stop "a re-make runs each binary in an empty root" \
        "of a user namespace, and this machine gives none; check it in a container or a virtual" \
        "machine that gives them, not in a chroot"
    make_run_folder
    read_clone
    read_claims
    read_download
    remake_release
    verdict
}

stop() { printf 'remake: %s\n' "$*"; exit 1; }
# q STRING: STRING quoted for the shell, which a terminal shows as it is.
q() { printf %q "$1"; }

signalled() {
    trap '' HUP INT QUIT TERM
    [ -z "${build:-}" ] || kill -KILL -- "-$build" 2>/dev/null
    stop "stopped by a signal, so it says nothing of the download"
}

# shown [-z]: standard input's lines (with -z, its NUL-ended records, a
# line each) as printable ASCII, as sed's l writes them (\t, \n, \033, a
# backslash doubled), in at most 40 rows of 76 columns, indented.
shown() {
    sed "$@" -n 'l 76' | tr '\0' '\n' | sed 's/\$$//' |
        awk 'NR <= 40 { print "    " $0 } END { if (NR > 40) print "    [cut:", NR - 40, "more]" }'
}

# fact NAME [PRESET]: what the clone says of NAME.
fact() { cmake -DFACT="$1" -DPRESET="${2:-}" -P "$top/cmake/scripts/facts.cmake"; }
# field NAME: its value in the first paragraph of the copy of BUILDINFO.
field() { sed -n "/^\$/q; s/^$1: //p" "$copy/BUILDINFO" | head -n 1; }

# make_run_folder: step 1, in run, with the copy and the listing in copy
# and listing. Every folder from / down to the clone and to build/remake/,
# wherever build/ leads, is safe, and build/ and build/remake/ are this
# user's, or another could swap what is proved, as OpenSSH checks them.
make_run_folder() {
    local dir folder
    echo "== 1. A folder of this check's own, in $(q "$top/build/remake")"
    walk "$top"
    dir=$(mkdir -p "$top/build/remake" && cd "$top/build/remake" && pwd -P) ||
        stop "cannot make $(q "$top/build/remake")"
    for folder in "$dir" "${dir%/*}"; do [ -O "$folder" ] || unsafe "$folder"; done
    walk "$dir"
    run=$(mktemp -d "$dir/run.XXXXXX") || stop "cannot make a folder in $(q "$dir")"
    copy=$run/download listing=$run/listing
    mkdir "$copy" "$run/home" "$run/tmp" || stop "cannot make $(q "$run")"
}

# walk DIR: DIR and every folder above it are safe: this user's or root's,
# with no ACL (ls marks one with a +), and written by no other but where
# sticky.
walk() {
    local folder=$1/ owner mode
    while [ -n "$folder" ]; do
        folder=${folder%/*}
        read -r owner mode < <(stat -L -c '%u %a' -- "${folder:-/}" 2>/dev/null)
        mode=$((8#${mode:-2}))
        { [[ $(ls -ldL -- "${folder:-/}") != ??????????+* ]] && ((${owner:--1} == EUID ||
            ${owner:--1} == 0)) && ((mode & 01000 || !(mode & 022))); } || unsafe "${folder:-/}"
    done
}

unsafe() { stop "$(q "$1") is another user's, or others can write it; make it yours alone"; }

# read_clone: step 2: its commit, in commit and about, and its release:
# the version, the tarballs of a whole release (all) and of this machine's
# (host), all that a release makes (made), and their bounds in bytes.
read_clone() {
    local tags name size
    printf '\n%s\n' "== 2. The clone, $(q "$top")"
    [ -e "$top/.git" ] || stop "this is no clone of grid, and an unpacked source tarball's record" \
        "proves no commit: check from a clone of grid's repository at the commit that you trust"
    commit=$(git rev-parse --verify HEAD) || stop "git cannot read the clone, as above"
    version=$(fact version)
    mapfile -t all < <(fact release-files release-all | grep -x 'grid-.*\.tar\.gz')
    mapfile -t host < <(fact release-files release | grep -x 'grid-.*\.tar\.gz')
    ((${#all[@]} > 2 && ${#host[@]} > 1)) || stop "the clone cannot say what a release publishes"
    declare -gA bound=() made=([SHA256SUMS]=1 [BUILDINFO]=1)
    while read -r name size; do bound[$name]=$size; done < <(fact bounds)
    for name in "${all[@]}"; do made[$name]=1; done
    # Escaped as shown escapes them, in one line.
    tags=$(git tag --points-at HEAD | head -c 900 | sed -n 'l 0' | sed 's/\$$//' | paste -sd ' ')
    about="commit $commit${tags:+, tagged $tags}"
    echo "grid $version, $about"
}

# take NAME: copies NAME, an entry of the listing, where it is a regular
# file, through no link, without blocking, and no further than its bound,
# whatever the name has become since it was listed; or says why not.
take() {
    local max=${bound[$1]:-${bound[grid-*.tar.gz]}}
    grep -qzxF -- "f $1" "$listing" && dd if="$download/$1" of="$copy/$1" bs=64K \
        count=$((max + 1)) iflag=count_bytes,nonblock,nofollow status=none 2>/dev/null &&
        (($(stat -c %s -- "$copy/$1") <= max)) && return
    rm -f -- "$copy/$1"
    echo "refused, as it is no regular file of at most $max bytes, as a release makes it: $1"
    return 1
}

# read_claims: step 3, after the download's entries, each "TYPE NAME",
# NUL-ended, in listing.
read_claims() {
    local claimed claimed_commit pattern
    printf '\n%s\n' "== 3. What the download claims, in $(q "$download")/BUILDINFO"
    find "$download" -mindepth 1 -maxdepth 1 -printf '%y %P\0' | sort -z >"$listing" ||
        stop "cannot list the download"
    take BUILDINFO || stop "BUILDINFO is missing or unusable, as above; a download is" \
        "SHA256SUMS, BUILDINFO and any of the release's tarballs"
    # Its fields are read as text: printable ASCII and newlines alone.
    (($(sed '/^$/q' "$copy/BUILDINFO" | tr -d '\n -~' | wc -c) == 0)) || stop "BUILDINFO's first" \
        "paragraph holds bytes that are not printable ASCII, so it is damaged; download it again"
    claimed=$(field Version) claimed_commit=$(field Source-Commit) pattern=$(fact version-pattern)
    if ((${#claimed} > 99)) || [[ ! $claimed =~ ^$pattern$ ]] ||
        [[ ! $claimed_commit =~ $(fact commit-pattern) ]]; then
        printf '%s\n' "Version: ${claimed:0:200}" "Source-Commit: ${claimed_commit:0:200}" | shown
        stop "BUILDINFO's Version or Source-Commit, above, is damaged; download it again"
    fi
    echo "BUILDINFO says that the download is grid $claimed, made from commit $claimed_commit,"
    if [ "$claimed_commit" = "$commit" ]; then
        [ "$claimed" = "$version" ] || stop "which is grid $version: BUILDINFO contradicts itself"
        echo "which is what this clone makes"
        return
    fi
    echo "and this clone makes grid $version, from $about."
    stop "the download claims another version or commit than this clone makes, as above"
}

# read_download: step 4: the entries that a release does not make in extra,
# and SHA256SUMS's release: its preset, its tarballs (published), and those
# downloaded (tarballs).
read_download() {
    local entry name sums pattern refused=0
    printf '\n%s\n' "== 4. The download, read into $(q "$copy")"
    extra=()
    while IFS= read -r -d '' entry; do
        name=${entry#? }
        if [ "$name" = BUILDINFO ]; then
            continue
        elif [ -n "${made[$name]:-}" ]; then
            take "$name" || refused=1
        else
            extra+=("$name")
        fi
    done <"$listing"
    if ((${#extra[@]})); then
        echo "not read, as this commit's release makes no such file:"
        printf '%s\0' "${extra[@]}" | shown -z
    fi
    ((!refused)) || stop "the download holds files that a release does not make so, as above"
    # As a release writes it: the sum and the name of each tarball of this
    # machine's release, or of the whole one, a line each in order.
    sums=$(cat "$copy/SHA256SUMS" 2>/dev/null && echo x)
    for preset in release release-all ''; do
        published=("${all[@]}")
        [ "$preset" != release ] || published=("${host[@]}")
        pattern=$(printf '[0-9a-f]{64}  %s\n' "${published[@]//./\\.}" && echo x)
        [[ $sums =~ ^$pattern$ ]] && break
    done
    if [ -z "$preset" ]; then
        head -c 300 "$copy/SHA256SUMS" 2>/dev/null | shown
        stop "SHA256SUMS, above, is missing or damaged: it is not the sums of the tarballs of" \
            "this commit's release, a line each; download SHA256SUMS again"
    fi
    tarballs=()
    for name in "${all[@]}"; do
        [ -e "$copy/$name" ] || continue
        [[ " ${published[*]} " == *" $name "* ]] || stop "SHA256SUMS lacks the line of $name," \
            "which the download holds; download SHA256SUMS again"
        tarballs+=("$name")
    done
    ((${#tarballs[@]} == 0)) || (cd "$copy" && sha256sum --check --ignore-missing SHA256SUMS) ||
        stop "the download is damaged, as above; download the tarballs named again"
    # Which the release refuses where it is no time.
    epoch=$(field Source-Date-Epoch)
}

# remake_release: step 5: the release's configure preset and tests, in a
# tree and a release folder (remade) of this check's own, and a session of
# its own (build, as it runs), which a signal to this check ends.
remake_release() {
    local log=$run/release.log status
    printf '\n%s\n' "== 5. The release, re-made in $(q "$run/tree")"
    echo "cmake --workflow --preset $preset${epoch:+, with SOURCE_DATE_EPOCH=$epoch}, as the" \
        "download chooses; its log is $(q "$log")"
    setsid env -i PATH="$PATH" HOME="$run/home" TMPDIR="$run/tmp" \
        ${epoch:+SOURCE_DATE_EPOCH="$epoch"} bash -c 'cmake --preset "$1" -B "$2/tree" \
            -DGRID_RELEASE_DIR="$2/release" && ctest --test-dir "$2/tree" --output-on-failure \
            --parallel "$(nproc)"' remake "$preset" "$run" </dev/null >"$log" 2>&1 &
    build=$!
    wait "$build"
    status=$? build=
    if ((status)); then
        tail -n 20 "$log" | shown
        stop "the release failed to re-make, as its log says, so this says nothing of it"
    fi
    remade=$run/release
    grep -qxF "Source-Commit: $commit" "$remade/BUILDINFO" || stop "the re-made release is not of" \
        "commit $commit, as the clone's HEAD moved while this ran, so this says nothing"
}

# packages FILE: BUILDINFO's packages, each "name version", a line each.
packages() {
    sed -En 's/^ ([a-z0-9][a-z0-9+.:-]{0,99}) \(= ([A-Za-z0-9.+~:-]{1,99})\),?$/\1 \2/p' "$1" |
        sort -u
}

# verdict: steps 6 and 7, and the last lines and the exit status.
# BUILDINFO proves nothing, and is compared by its packages alone.
verdict() {
    local on="on a toolchain that could not be compared with BUILDINFO's" differing claimed here
    local name differ=()
    printf '\n%s\n' "== 6. Each file downloaded, against the re-made one"
    for name in SHA256SUMS "${tarballs[@]}"; do
        if cmp -s -- "$copy/$name" "$remade/$name"; then
            echo "identical    $name"
        else
            differ+=("$name")
            echo "differs      $name"
            echo "to see how: diffoscope $(q "$copy/$name") $(q "$remade/$name")"
        fi
    done
    printf '\n%s\n' "== 7. The packages of BUILDINFO, and this machine's that made the re-made one"
    claimed=$(packages "$copy/BUILDINFO") here=$(packages "$remade/BUILDINFO")
    # Versions compared as strings; "(none)" is no version.
    differing=$(join -a 1 -a 2 -e '(none)' -o 0,1.2,2.2 <(printf '%s\n' "$claimed") \
        <(printf '%s\n' "$here") | awk '$2 "" != $3 "" { sub(/^\(none\)$/, "not", $2)
            sub(/^\(none\)$/, "not", $3); print $1 ":", $2, "in BUILDINFO,", $3, "here" }')
    if [ -z "$claimed" ] || [ -z "$here" ]; then
        echo "one of the two names no packages, so they cannot be compared"
    elif [ -n "$differing" ]; then
        on="on a toolchain that differs from BUILDINFO's, as above"
        echo "the packages that differ, $(wc -l <<<"$differing") in all:"
        shown <<<"$differing"
        echo "To tell a forgery from what these changed, re-make it where BUILDINFO's versions are,"
        echo "as RELEASING.md's \"A throwaway root\" says."
    else
        on="on the toolchain that BUILDINFO names"
        echo "every package is the version that BUILDINFO names"
    fi
    echo
    if ((${#differ[@]})); then
        echo "grid $version, $about: NOT proven: the files named above differ, $on"
        exit 1
    fi
    echo "What it proved is in $(q "$copy"), and nothing else is there."
    ((${#extra[@]} == 0)) || on+="; but the folder holds what this did not read, named above"
    echo "grid $version, $about: proven, re-made byte for byte $on"
    ((${#extra[@]} == 0))
}

main "$@"
