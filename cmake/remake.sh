#!/usr/bin/env bash
# Checks a downloaded release of grid by making it again from this checkout
# and comparing the two by their bytes. Run it at the top of a checkout of
# the commit that you trust (the release's tag, or the hash that grid
# announced), on the folder that holds SHA256SUMS, BUILDINFO and any of
# the release's tarballs:
#
#   cmake/remake.sh DIR
#
# The download is data: nothing in DIR is run, unpacked or shown raw, and
# the names of its files and the version come from the checkout. DIR is
# entered once, and each file read once by its name, through no link and
# within its bound, into a copy that only you can read. In order, it
#
#   1. makes a folder of its own in build/remake/, and writes nowhere else;
#   2. copies HEAD's tree from git's objects, and names its commit;
#   3. reads BUILDINFO, and stops where it claims another version or commit;
#   4. reads the release's files that are there, names all else, and stops
#      where SHA256SUMS is damaged or a tarball fails its line;
#   5. re-makes what SHA256SUMS lists (the whole release where it lists
#      another machine's tarball, this machine's alone where not), with
#      BUILDINFO's SOURCE_DATE_EPOCH: the download chooses both;
#   6. compares SHA256SUMS and each tarball downloaded with the re-made
#      ones, byte for byte;
#   7. compares the packages of the two BUILDINFOs, and gives its verdict.
#
# Between the steps pass: top, run and copy, the checkout, this check's
# folder and its copy of the download; version, commit and about, the
# checkout's; all and host, the files of a whole and a host release;
# bound, their bounds in bytes; listing, the download's entries; preset
# and published, what is re-made; tarballs, those downloaded; extra, the
# other entries; epoch, BUILDINFO's SOURCE_DATE_EPOCH; build, the re-make's
# process group while it runs; remade, the re-made release; differ, what
# differs.
#
# Its last line, on standard output, is its verdict or why it stopped, as
# the README lists them. It exits 0 only where all it compared came out
# identical and the folder held nothing else, whatever the toolchain.
set -uo pipefail
export LC_ALL=C
umask 077
# It runs in the download's folder, so PATH keeps only absolute entries,
# and nothing there is run by its name.
IFS=: read -r -a path <<<"$PATH"
PATH=$(for dir in "${path[@]}"; do [[ $dir != /* ]] || printf '%s:' "$dir"; done)
PATH=${PATH%:}
# Nothing of the caller's shell or hooks leads it elsewhere: no CDPATH, and
# none of the variables that point git at another repository.
mapfile -t git_variables < <(git rev-parse --local-env-vars 2>/dev/null)
unset CDPATH "${git_variables[@]}"

main() {
    if (($# != 1)) || [ -z "$1" ]; then
        echo "usage: cmake/remake.sh DIR, at the top of a checkout"
        exit 2
    fi
    # Every signal that would end it ends the re-make too, at once.
    trap signalled "${signals[@]}"
    top=$(cd -- "$(dirname -- "$0")/.." && pwd -P) || stop "cannot find the checkout"
    # Entered once: every later read is of a name in it.
    cd -P -- "$1" 2>/dev/null || stop "no folder $(q "$1")"
    make_run_folder
    read_checkout
    read_claims
    read_download
    remake_release
    compare_files
    verdict
}

stop() { printf 'remake: %s\n' "$*"; exit 1; }
# q STRING: STRING quoted for the shell, which a terminal shows as it is.
q() { printf %q "$1"; }

# signalled: ends the re-make's process group, if it runs, then this check.
signals=(HUP INT QUIT PIPE ALRM TERM USR1 USR2 VTALRM PROF XCPU XFSZ)
signalled() {
    trap '' "${signals[@]}"
    if [ -n "${build:-}" ]; then
        kill -TERM -- "-$build" 2>/dev/null
        for _ in {1..10}; do kill -0 -- "-$build" 2>/dev/null && sleep 0.1; done
        kill -KILL -- "-$build" 2>/dev/null
    fi
    stop "stopped by a signal, so it says nothing of the download"
}

# shown [-z]: standard input's lines (with -z, its NUL-ended records, a
# line each) as printable ASCII, as sed's l writes them (\t, \n, \033, a
# backslash doubled), in at most 40 rows of 76 columns, indented.
shown() {
    sed "$@" -n 'l 76' | tr '\0' '\n' | sed 's/\$$//' |
        awk 'NR <= 40 { print "    " $0 } END { if (NR > 40) print "    [cut:", NR - 40, "more]" }'
}

# inline BOUND: standard input's lines as shown escapes them, cut at BOUND
# bytes, in one line.
inline() { head -c "$1" | sed -n 'l 0' | sed 's/\$$//' | paste -sd ' '; }

# fact NAME [PRESET]: what the checkout's copy says of NAME.
fact() { cmake -DFACT="$1" -DPRESET="${2:-}" -P "$run/grid/cmake/scripts/facts.cmake"; }
# field NAME: its value in the first paragraph of the copy of BUILDINFO.
field() { sed -n "/^\$/q; s/^$1: //p" "$copy/BUILDINFO" | head -n 1; }

# make_run_folder: step 1. Every folder from / down to build/remake/ must
# be this user's or root's, build/ and build/remake/ this user's, and none
# writable by another but where sticky, or another could swap what is
# proved, as OpenSSH checks the path to authorized_keys.
make_run_folder() {
    local dir folder
    echo "== 1. A folder of this check's own, in $(q "$top/build/remake")"
    mkdir -p "$top/build/remake" || stop "cannot make $(q "$top/build/remake")"
    dir=$(cd "$top/build/remake" && pwd -P) || stop "cannot enter $(q "$top/build/remake")"
    for folder in "$dir" "${dir%/*}"; do [ -O "$folder" ] || unsafe "$folder"; done
    folder=$dir
    while :; do
        safe "${folder:-/}" || unsafe "${folder:-/}"
        [ -n "$folder" ] || break
        folder=${folder%/*}
    done
    [[ $PWD/ != "$dir"/* ]] || stop "the download must not be in $(q "$dir"), where this writes"
    run=$(mktemp -d "$dir/run.XXXXXX") || stop "cannot make a folder in $(q "$dir")"
    copy=$run/download
    mkdir "$copy" "$run/home" "$run/tmp" || stop "cannot make $(q "$run")"
    printf '%q\n' "$run"
}

unsafe() { stop "$(q "$1") is another user's, or others can write it; make it yours alone"; }

# safe DIR: DIR is this user's or root's, and no one else may write it but
# where it is sticky, or its group is the user's private one.
safe() {
    local owner group mode
    read -r owner group mode < <(stat -L -c '%u %g %a' -- "$1" 2>/dev/null) || return 1
    mode=$((8#$mode))
    ((owner == EUID || owner == 0)) && ((mode & 01000 || !(mode & 02))) || return 1
    ((mode & 01000 || !(mode & 020))) || private "$group"
}

# private GID: the group GID has this user alone, by name or as their own,
# as the private group has that umask 0002 lets write.
private() {
    local members
    members=$({ getent group "$1" | cut -d: -f4 | tr , '\n'
        getent passwd | awk -F: -v g="$1" '$4 == g { print $1 }'; } | sort -u | grep .)
    [ "$members" = "$(id -un)" ]
}

# held COMMIT FORMAT: the clone holds COMMIT, of git's object FORMAT, as a
# repository of this check's own that borrows the clone's objects says: so
# nothing is fetched and nothing written into the clone.
held() {
    local objects=$run/objects.git
    [ -d "$objects" ] || { git init -q --bare --template= --object-format="$2" "$objects" &&
        mkdir -p "$objects/objects/info" && git -C "$top" rev-parse --path-format=absolute \
        --git-path objects >"$objects/objects/info/alternates"; } ||
        stop "cannot make $(q "$objects")"
    git --git-dir="$objects" cat-file -e "$1^{commit}" 2>/dev/null
}

# read_checkout: step 2. The release's own copy of the source: HEAD's
# tracked files and the record of their commit, or, in an unpacked source
# tarball, all but its build trees.
read_checkout() {
    local tags name size
    printf '\n%s\n' "== 2. The checkout, $(q "$top")"
    # Where git refuses the checkout, the copy says why, and what to do.
    commit=$(cmake -DSOURCE_DIR="$top" -DSTAGE="$run/grid" \
        -P "$top/cmake/scripts/stage_source.cmake") ||
        stop "the checkout cannot be copied as a release packs it, as above"
    [ -n "$commit" ] || stop "this tree is neither a git checkout nor an unpacked source tarball," \
        "so it knows no commit to check a download against; check it from a clone of grid's" \
        "repository at the commit that you trust, or from the unpacked source tarball"
    version=$(fact version)
    mapfile -t all < <(fact release-files release-all)
    mapfile -t host < <(fact release-files release)
    ((${#all[@]} > 3 && ${#host[@]} > 3)) || stop "the checkout cannot say what a release publishes"
    # The files that this commit's release makes, whole and for this machine.
    declare -gA bound=() made=() hosted=()
    while read -r name size; do bound[$name]=$size; done < <(fact bounds)
    for name in "${all[@]}"; do made[$name]=1; done
    for name in "${host[@]}"; do hosted[$name]=1; done
    about="commit $commit"
    if [ -e "$top/.git" ]; then
        tags=$(git -C "$top" tag --points-at HEAD | inline 900)
        [ -z "$tags" ] || about+=", tagged $tags"
    fi
    echo "grid $version, $about"
}

# list FILE: the download's entries, each "TYPE NAME", NUL-terminated and
# at most 100 (a release is ten files), in FILE.
list() {
    local status
    find . -mindepth 1 -maxdepth 1 -printf '%y %P\0' | head -z -n 101 | sort -z >"$1"
    status=("${PIPESTATUS[@]}")
    (($(tr -cd '\0' <"$1" | wc -c) <= 100)) || stop "the download holds over 100 entries"
    ((status[0] == 0)) || stop "cannot list the download"
}

# take NAME: copies NAME, an entry of the listing, where it is a regular
# file within its bound, or says why not.
take() {
    local max=${bound[$1]:-${bound[grid-*.tar.gz]}}
    if ! grep -qzxF -- "f $1" "$listing"; then
        echo "refused, as it is not a regular file: $1"
    elif (($(stat -c %s -- "$1") > max)); then
        echo "refused, as it is larger than a release makes it ($max bytes at most): $1"
    # Through no link, without blocking, and no further than the bound,
    # whatever the name has become since it was listed.
    elif ! dd if="$1" of="$copy/$1" bs=64K count=$((max + 1)) status=none 2>/dev/null \
        iflag=count_bytes,nonblock,nofollow || (($(stat -c %s -- "$copy/$1") > max)); then
        rm -f -- "$copy/$1"
        echo "refused, as it could not be read within its bound: $1"
    else
        return 0
    fi
    return 1
}

# read_claims: step 3. What BUILDINFO says the download is, against what
# the checkout makes, before anything else is read.
read_claims() {
    local claimed claimed_commit pattern digits newer tagged tags format named
    printf '\n%s\n' "== 3. What the download claims, in $(q "$PWD")/BUILDINFO"
    listing=$run/listing
    list "$listing"
    grep -qzE -- '^. BUILDINFO$' "$listing" || stop "BUILDINFO is missing; a download is" \
        "SHA256SUMS, BUILDINFO and any of the release's tarballs"
    take BUILDINFO || stop "BUILDINFO is unusable, as above; download it again"
    # Its fields are read as text: printable ASCII and newlines alone.
    (($(sed '/^$/q' "$copy/BUILDINFO" | tr -d '\n -~' | wc -c) == 0)) || stop "BUILDINFO's first" \
        "paragraph holds bytes that are not printable ASCII, so it is damaged; download it again"
    claimed=$(field Version) claimed_commit=$(field Source-Commit) pattern=$(fact version-pattern)
    if ((${#claimed} > 99)) || [[ ! $claimed =~ ^$pattern$ ]]; then
        head -c 200 <<<"$claimed" | shown
        stop "BUILDINFO's Version, above, is not a version, so it names no release to check"
    elif [[ ! $claimed_commit =~ $(fact commit-pattern) ]]; then
        head -c 200 <<<"$claimed_commit" | shown
        stop "BUILDINFO's Source-Commit, above, is not a full commit hash, so it names no commit"
    fi
    echo "BUILDINFO says that the download is grid $claimed, made from commit $claimed_commit,"
    if [ "$claimed_commit" = "$commit" ]; then
        [ "$claimed" = "$version" ] || stop "which is grid $version, not $claimed: BUILDINFO" \
            "contradicts itself, so it is no release of grid"
        echo "which is what this checkout makes"
        # A newer version's tag: whoever gave it may be holding newer ones back.
        # Of the checkout's own repository, not one that holds it.
        newer=
        [ ! -e "$top/.git" ] || newer=$(git -C "$top" tag -l 'v[0-9]*' |
            grep -xE "v$pattern" | cut -c 2- | sort -V)
        [ "$(printf '%s\n' "$version" "$newer" | sort -V | tail -n 1)" = "$version" ] ||
            echo "This checkout holds the tag of a newer version, v${newer##*$'\n'}: unless you" \
                "meant this older one, whoever gave it may be holding newer releases back."
        return
    fi
    echo "and this checkout makes grid $version, from $about."
    [ -e "$top/.git" ] || stop "the download claims another commit; check it from a clone of grid"
    tagged=$(git -C "$top" rev-parse -q --verify "refs/tags/v$claimed^{commit}")
    format=$(git -C "$top" rev-parse --show-object-format) digits=40
    [ "$format" != sha256 ] || digits=64
    if [ -n "$tagged" ] && [ "$tagged" != "$claimed_commit" ]; then
        echo "This clone's tag v$claimed names commit $tagged, so the download is not that release."
    elif ((${#claimed_commit} != digits)); then
        echo "That is no hash of this clone's kind, of $digits digits, so it names no commit here."
    else
        tags=''
        if held "$claimed_commit" "$format"; then
            tags=$(git -C "$top" tag --points-at "$claimed_commit" 2>/dev/null | inline 300)
        else
            echo "This clone does not hold that commit: fetch it from grid's own repository first."
        fi
        named=$(git -C "$top" for-each-ref --format='%(refname)' | grep -E "/$claimed_commit\$" |
            inline 300)
        [ -z "$named" ] || echo "Refs of this clone are named by that hash, which git checkout of" \
            "the hash alone would take for it: $named"
        if [ "$claimed" = "$version" ]; then
            echo "A version names one commit, so the download is not this checkout's release."
        elif [ "$(printf '%s\n' "$claimed" "$version" | sort -V | head -n 1)" = "$claimed" ]; then
            echo "That version is older than this checkout's: unless meant, it is a rollback."
        else
            echo "That version is newer than this checkout's: the checkout may be the wrong tag."
        fi
        [ -z "$tags" ] || echo "In this clone, that commit is tagged $tags."
        echo "Only if it is the release that you meant (the commit of its tag, or the hash that"
        echo "grid announced), check it out with git checkout --detach '$claimed_commit^{commit}',"
        echo "which no branch or tag can stand for, and run this again."
    fi
    stop "the download claims another version or commit than this checkout makes, as above"
}

# read_download: step 4. Each of the release's files that is there, and
# SHA256SUMS against them.
read_download() {
    local entry name refused=0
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
    [ -e "$copy/SHA256SUMS" ] || stop "SHA256SUMS is missing; a download is SHA256SUMS," \
        "BUILDINFO and any of the release's tarballs"
    check_sums
    tarballs=()
    for name in "${published[@]}"; do
        if [[ $name != *.tar.gz ]]; then
            continue
        elif [ ! -e "$copy/$name" ]; then
            echo "not downloaded: $name"
        elif grep -qxF -- "$(cd "$copy" && sha256sum -- "$name")" "$copy/SHA256SUMS"; then
            echo "$name: its sum is SHA256SUMS's"
            tarballs+=("$name")
        else
            echo "$name: its sum is not SHA256SUMS's"
            refused=1
        fi
    done
    ((!refused)) || stop "the download is damaged, as above; download the tarballs named again"
    epoch=$(field Source-Date-Epoch)
    [[ $epoch =~ ^[0-9]{0,19}$ ]] || stop "BUILDINFO's Source-Date-Epoch is not a number"
}

# check_sums: each line of SHA256SUMS is a sum and a name of this commit's
# release, each name once, each line ended; and it lists each tarball of
# the release that it implies, and each downloaded.
check_sums() {
    local line name n=0
    local -A listed=()
    preset=release
    while IFS= read -r line || [ -n "$line" ]; do
        n=$((n + 1)) name=${line#*  }
        if ! [[ $line =~ ^[0-9a-f]{64}\ \ grid- && -n ${made[$name]:-} ]]; then
            head -c 300 <<<"$line" | shown
            stop "SHA256SUMS is damaged: its line $n, above, is not the sum and the name of a" \
                "file of this commit's release; download SHA256SUMS again"
        fi
        [ -z "${listed[$name]:-}" ] || stop "SHA256SUMS is damaged: its line $n names $name" \
            "again; download SHA256SUMS again"
        listed[$name]=1
        [ -n "${hosted[$name]:-}" ] || preset=release-all
    done <"$copy/SHA256SUMS"
    [ "$(tail -c 1 "$copy/SHA256SUMS" | od -An -c | tr -d ' ')" = '\n' ] ||
        stop "SHA256SUMS is damaged: its last line has no end; download SHA256SUMS again"
    published=("${host[@]}")
    [ "$preset" = release ] || published=("${all[@]}")
    for name in "${all[@]}"; do
        [[ $name == *.tar.gz && -z ${listed[$name]:-} ]] || continue
        if [ "$preset" = release-all ] || [ -n "${hosted[$name]:-}" ] || [ -e "$copy/$name" ]; then
            stop "SHA256SUMS is damaged: it lacks the line of $name, which the release that it" \
                "lists publishes, or the download holds; download SHA256SUMS again"
        fi
    done
}

# remake_release: step 5. Nothing of the caller's environment but PATH
# reaches the release, which has a HOME and a TMPDIR of its own, and a
# process group of its own, which a signal to this check ends.
remake_release() {
    local log=$run/release.log name status
    printf '\n%s\n' "== 5. The release, re-made in $(q "$run/grid")"
    echo "cmake --workflow --preset $preset${epoch:+, with SOURCE_DATE_EPOCH=$epoch}, as the" \
        "download chooses; its log is $(q "$log")"
    set -m
    (cd "$run/grid" && exec env -i PATH="$PATH" HOME="$run/home" TMPDIR="$run/tmp" \
        ${epoch:+SOURCE_DATE_EPOCH="$epoch"} cmake --workflow --preset "$preset") \
        </dev/null >"$log" 2>&1 &
    build=$!
    set +m
    wait "$build"
    status=$? build=
    if ((status)); then
        tail -n 20 "$log" | shown
        stop "the release failed to re-make, as its log says, so this says nothing of it"
    fi
    remade=$run/grid/$(fact release-folder)
    for name in "${published[@]}"; do
        [ -f "$remade/$name" ] || stop "the re-made release lacks $name, so this says nothing"
    done
}

# compare_files: step 6. SHA256SUMS and each tarball downloaded, by their
# bytes; BUILDINFO's text is shown where it differs, as it proves nothing.
compare_files() {
    local name said at
    printf '\n%s\n' "== 6. Each file downloaded, against the re-made one"
    differ=()
    for name in SHA256SUMS "${tarballs[@]}"; do
        if cmp -s -- "$copy/$name" "$remade/$name"; then
            echo "identical    $name"
            continue
        fi
        differ+=("$name")
        # cmp says at which byte, or after which one the shorter ends.
        said=$(cmp -- "$copy/$name" "$remade/$name" 2>&1) at=1
        [[ ! $said =~ (byte|char)\ ([0-9]+), ]] || at=${BASH_REMATCH[2]}
        [[ ! $said =~ after\ byte\ ([0-9]+) ]] || at=$((BASH_REMATCH[1] + 1))
        echo "differs      $name, from byte $at"
        echo "to see how: diffoscope $(q "$copy/$name") $(q "$remade/$name")"
    done
    if ! cmp -s -- "$copy/BUILDINFO" "$remade/BUILDINFO"; then
        echo "BUILDINFO's text differs from the re-made one's, and it proves nothing:"
        diff -u --label "downloaded BUILDINFO" --label "re-made BUILDINFO" -- "$copy/BUILDINFO" \
            "$remade/BUILDINFO" | shown
    fi
    echo "the re-made release is in $(q "$remade")"
}

# packages FILE: BUILDINFO's packages, each "name version", a line each.
packages() {
    sed -En 's/^ ([a-z0-9][a-z0-9+.:-]{0,99}) \(= ([A-Za-z0-9.+~:-]{1,99})\),?$/\1 \2/p' "$1" |
        sort -u
}

# verdict: step 7. The packages of the two BUILDINFOs, either way, then
# the last lines and the exit status.
verdict() {
    local on="on a toolchain that could not be compared with BUILDINFO's" differing came=()
    local claimed here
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
        echo "To tell a forged file from one that these changed, re-make it where BUILDINFO's"
        echo "versions are: in a container or virtual machine with user namespaces, not a chroot,"
        echo "never on the machine that you work on, as RELEASING.md's \"A throwaway root\" says."
    else
        on="on the toolchain that BUILDINFO names"
        echo "every package is the version that BUILDINFO names"
    fi
    # What came into the folder since it was read keeps it from a plain proof.
    list "$run/listing.end"
    mapfile -t -d '' came < <(comm -z -13 "$listing" "$run/listing.end")
    came=("${came[@]#? }")
    if ((${#came[@]})); then
        echo "came into the folder while this ran, and not read:"
        printf '%s\0' "${came[@]}" | shown -z
        extra+=("${came[@]}")
    fi
    echo
    if ((${#differ[@]})); then
        echo "grid $version, $about: NOT proven: the files named above differ, $on"
        exit 1
    fi
    echo "What it proved is in $(q "$copy"), and nothing else is there."
    if ((${#extra[@]})); then
        echo "grid $version, $about: proven, re-made byte for byte $on; but the folder" \
            "holds what this did not read, named above"
        exit 1
    fi
    echo "grid $version, $about: proven, re-made byte for byte $on"
}

main "$@"
