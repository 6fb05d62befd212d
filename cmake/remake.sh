#!/usr/bin/env bash
# Checks a downloaded release of grid by making it again from this checkout
# and comparing the two, byte for byte. Run it at the top of a checkout of
# the commit that you trust (the release's tag, or the hash that grid
# announced), on the folder that holds SHA256SUMS, BUILDINFO and any of the
# release's tarballs:
#
#   cmake/remake.sh DIR
#
# The download is data. Nothing in DIR is run, sourced, unpacked into a
# build or shown raw, and it cannot choose what is checked: the version and
# the names of the files come from the checkout. Each file is read once,
# through no link and within a bound on its size, into a copy that only
# you can read, which is all that later steps read. Of BUILDINFO this takes
# the version, the commit, the release's command, SOURCE_DATE_EPOCH and the
# package versions, each only in its strict form. What it shows of the
# download, and of the checkout's tags, is escaped to printable ASCII and
# indented, so that it cannot pass for this script's own lines, which begin
# in the first column. In order, it
#
#   1. makes a folder of its own in build/remake/, which no other check
#      shares, once it has removed those of earlier checks that hold just
#      what they made; anything else there stops it, named and left;
#   2. names the checkout's version and commit and copies its source as a
#      release packs it, stopping where git refuses the checkout or its
#      tracked files differ from the commit;
#   3. reads BUILDINFO first, and stops where it claims another version or
#      commit, saying which and what to check out;
#   4. reads the release's files that are there, refusing any that is not
#      a regular file, is over its bound or is not this commit's, and names
#      every other name, unread; it stops where a file is refused or a
#      tarball fails its line in SHA256SUMS;
#   5. compares this machine's Debian packages with BUILDINFO's;
#   6. re-makes what SHA256SUMS lists with the release's own command and all
#      its checks: the whole release where SHA256SUMS or the folder holds
#      another machine's tarball, or BUILDINFO names the whole release's
#      command, and this machine's alone where none does;
#   7. compares the re-made SHA256SUMS, BUILDINFO and each tarball that was
#      downloaded, showing where they differ, with diffoscope where it is
#      installed, bounded in time, memory, disk and output.
#
# Its last line is its verdict, as the README lists them. It exits 0 only
# where SHA256SUMS and each tarball downloaded came out identical and the
# folder held nothing else, and it writes nothing but its folder in
# build/remake/, whose copy of the download then holds what it proved.
set -uo pipefail
export LC_ALL=C
umask 077
# Nothing of the caller's shell or hooks leads it elsewhere: no CDPATH, and
# none of the variables that point git at another repository.
unset CDPATH $(git rev-parse --local-env-vars 2>/dev/null)

# The bounds, in bytes, with room to spare over what a release makes: a
# file of the download over its bound is refused unread, and a tarball that
# unpacks to more than max_unpacked is not handed to diffoscope, which has
# diffoscope_seconds for the whole check and max_memory at a time, writes
# no file larger than max_unpacked and reports in max_report. Of a
# difference, at most max_rows rows are shown.
max_buildinfo=65536 max_sums=8192 max_tarball=$((8 << 20)) max_entries=100
max_unpacked=$((64 << 20)) max_report=$((1 << 20)) max_memory=$((2 << 30))
diffoscope_seconds=300 max_rows=300
commit_pattern='^[0-9a-f]{40}([0-9a-f]{24})?$'
no_commit="unknown, as the source was neither a git work tree nor a release's source tarball"

main() {
    (($# == 1)) && [ -n "$1" ] || usage
    locate "$1"
    make_run_folder
    copy_checkout
    read_claims
    read_download
    compare_packages
    remake_release
    compare_files
    verdict
}

stop() { printf 'remake: %s\n' "$*" >&2; exit 1; }
usage() { echo "usage: cmake/remake.sh DIR, at the top of a checkout of the commit that you trust" >&2; exit 2; }

# shown: standard input as it may reach a terminal: diffoscope's tree
# redrawn in ASCII, then every byte that is not printable ASCII, a tab
# among them, written as sed's l writes it (\t, \033, a backslash doubled),
# each line cut to three rows and folded into rows of 76 columns, at a
# space where one is in the row's second half, indented by 4; and at most
# max_rows rows in all, saying what was cut.
shown() {
    sed -e 's/\xe2\x94\x82/|/g; s/\xe2\x94\x9c/+/g; s/\xe2\x94\x94/`/g; s/\xe2\x94[\x80\x84]/-/g' |
        sed -n 'l 0' | awk -v most="$max_rows" -v width=76 '
        {
            sub(/\$$/, "")
            line = $0
            keep = 3 * width - 34
            if (length(line) > 3 * width)
                line = substr(line, 1, keep) sprintf(" [cut: %d more characters]", length(line) - keep)
            do {
                row = substr(line, 1, width)
                if (length(line) > width && match(row, / [^ ]*$/) && RSTART > width / 2)
                    row = substr(row, 1, RSTART)
                if (++rows > most) { cut++; next }
                print "    " row
                line = substr(line, length(row) + 1)
            } while (line != "")
        }
        END { if (cut) printf "    [cut: %d more lines]\n", cut }'
}

# field NAME: each value of NAME in BUILDINFO's first paragraph, a line each.
field() {
    sed -n "/^\$/q; s/^$1: //p" "$copy/BUILDINFO"
}

# locate DIR: the download and the checkout, by their real paths (the dot
# keeps a name's last newline), and build/ in the checkout.
locate() {
    download=$(cd -- "$1" 2>/dev/null && pwd -P && echo .) || stop "no folder $(printf %q "$1")"
    download=${download%$'\n.'}
    top=$(cd -- "$(dirname -- "$0")/.." && pwd -P) || stop "cannot find the checkout"
    mkdir -p "$top/build" && build=$(cd "$top/build" && pwd -P) || stop "cannot make $top/build"
    runs=$build/remake
    case $download/ in "$runs"/*) stop "the download must not be in $runs, which this clears" ;; esac
    case $runs/ in "$download"/*) stop "the download must not hold $runs, which this writes" ;; esac
}

# entries DIR: every entry under DIR but its manifest, one record each,
# NUL-terminated, in order: a folder by its type and name, anything else by
# its size and time too, so that a file changed since is told apart.
entries() {
    (cd "$1" && find . -mindepth 1 ! -path ./manifest \( -type d -printf 'd %P\0' -o \
        -printf '%y %s %T@ %P\0' \)) | sort -z
}

# make_run_folder: step 1. A check's folder is build/remake/run.*, and its
# manifest, written as it ends, lists what it made. An earlier folder that
# holds just that is removed; one with no manifest is another check's that
# is running, or one that was stopped, and is left, named.
make_run_folder() {
    local entry name left=() extra
    echo "== 1. A folder of this check's own, in $runs"
    [ ! -L "$runs" ] && mkdir -p "$runs" || stop "$runs is not a folder; move it away"
    while IFS= read -r -d '' entry; do
        name=${entry#? }
        if [[ $entry != "d run."* ]]; then
            printf '%s\n' "$name" | shown
            stop "$runs holds the above, which no check made; move it away"
        elif [ ! -f "$runs/$name/manifest" ] || [ -L "$runs/$name/manifest" ]; then
            left+=("$name")
        elif extra=$(entries "$runs/$name" | LC_ALL=C comm -z -13 "$runs/$name/manifest" - | tr '\0' '\n') &&
            [ -n "$extra" ]; then
            sed -E 's/^d //; t; s/^[^ ]+ [^ ]+ [^ ]+ //' <<<"$extra" | sed "s|^|$name/|" | shown
            stop "$runs/$name holds the above, which the check that made it did not; move it away"
        else
            rm -rf -- "${runs:?}/$name" || stop "cannot remove $runs/$name"
        fi
    done < <(find "$runs" -mindepth 1 -maxdepth 1 -printf '%y %P\0')
    ((${#left[@]} == 0)) || echo "left, as checks that are running or were stopped made them: ${left[*]}"
    run=$(mktemp -d "$runs/run.XXXXXX") || stop "cannot make a folder in $runs"
    trap 'entries "$run" >"$run/manifest"' EXIT
    copy=$run/download tree=$run/grid work=$run/work
    mkdir "$copy" "$run/home" "$run/tmp" "$work" || stop "cannot make $run"
    echo "$run"
}

# copy_checkout: step 2. The release's own copy of its source: HEAD's
# tracked files and the record of their commit, or, where there is no git,
# all but the build trees; then the version and the files that a release
# of it publishes, whole and for this machine alone.
copy_checkout() {
    local error tags
    echo
    echo "== 2. The checkout, $top"
    if [ -e "$top/.git" ] && ! error=$(git -C "$top" rev-parse --verify HEAD 2>&1 >/dev/null); then
        [[ $error != *"dubious ownership"* ]] || stop "git refuses to read $top, as another user owns" \
            "it; if you trust it, mark it safe with git config --global --add safe.directory '$top' and run this again"
        stop "git cannot read $top: ${error%%$'\n'*}"
    fi
    commit=$(cmake -DSOURCE_DIR="$top" -DSTAGE="$tree" -P "$top/cmake/source.cmake") ||
        stop "the checkout cannot be copied as a release packs it, as above"
    mapfile -t all < <(cmake -DPRESET=release-all -P "$tree/cmake/release_files.cmake")
    mapfile -t host < <(cmake -DPRESET=release -P "$tree/cmake/release_files.cmake")
    ((${#all[@]} > 3 && ${#host[@]} > 3)) || stop "the checkout cannot say what a release publishes"
    version=${all[0]} all=("${all[@]:1}") host=("${host[@]:1}")
    if [ -z "$commit" ]; then
        about="no commit known"
        echo "grid $version; this tree is neither a git checkout nor an unpacked source tarball, so it"
        echo "knows no commit, and the source tarball that it makes can be no release's"
        return
    fi
    about="commit $commit"
    if [ -e "$top/.git" ]; then
        tags=$(git -C "$top" tag --points-at HEAD | sed -n 'l 0' | sed 's/\$$//' | paste -sd ' ')
        [ -z "$tags" ] || about+=", tagged $tags"
    fi
    echo "grid $version, $about"
}

# listing: the download's entries, NUL-terminated, at most max_entries of
# them (a release is ten files), in $work/listing.
listing() {
    local status count
    find "$download/" -mindepth 1 -maxdepth 1 -printf '%y %P\0' | head -z -n $((max_entries + 1)) >"$work/listing"
    status=("${PIPESTATUS[@]}")
    count=$(tr -cd '\0' <"$work/listing" | wc -c)
    ((count <= max_entries)) || stop "the download holds more than $max_entries entries, where a release is ten files"
    ((status[0] == 0)) || stop "cannot list the download"
}

# take NAME: copies NAME, one of the release's files that the listing
# holds, from the download, where it is a regular file within its bound,
# and says why where it cannot.
take() {
    local max
    case $1 in BUILDINFO) max=$max_buildinfo ;; SHA256SUMS) max=$max_sums ;; *) max=$max_tarball ;; esac
    if ! grep -qzxF -- "f $1" "$work/listing"; then
        echo "refused, as it is not a regular file: $1"
    elif (($(stat -c %s -- "$download/$1") > max)); then
        echo "refused, as it is larger than a release makes it ($max bytes at most): $1"
    # Through no link, without blocking and no further than the bound,
    # whatever the name has become since it was listed.
    elif ! dd if="$download/$1" of="$copy/$1" bs=64K count=$((max + 1)) status=none \
        iflag=count_bytes,nonblock,nofollow 2>/dev/null || (($(stat -c %s -- "$copy/$1") > max)); then
        rm -f -- "$copy/$1"
        echo "refused, as it could not be read within its bound: $1"
    else
        return 0
    fi
    return 1
}

# read_claims: step 3. What BUILDINFO says the download is, against what
# the checkout makes, before anything else is read. Where BUILDINFO cannot
# be read, step 4 says why.
read_claims() {
    local claimed_version claimed_commit made newer
    echo
    echo "== 3. What the download claims, $(printf %q "$download")/BUILDINFO"
    listing
    # Read once: where it is refused, step 4 says so among the rest.
    grep -qzxE -- '. BUILDINFO' "$work/listing" || return 0
    buildinfo_refused=$(take BUILDINFO) || { echo "BUILDINFO cannot be read, as step 4 says"; return 0; }
    claimed_version=$(field Version) claimed_commit=$(field Source-Commit)
    [[ $claimed_version =~ ^[0-9]+(\.[0-9]+)*$ ]] ||
        stop "BUILDINFO's Version is not a version, so it names no release to check; nothing was built"
    [[ $claimed_commit =~ $commit_pattern || $claimed_commit == "$no_commit" ]] ||
        stop "BUILDINFO's Source-Commit is not a full commit hash in lower case, nor the" \
            "line of a release that knew none, so it names no commit to check; nothing was built"
    made="commit $claimed_commit"
    [ "$claimed_commit" != "$no_commit" ] || made="a tree that knew no commit"
    echo "BUILDINFO says that the download is grid $claimed_version, made from $made,"
    if [ "$claimed_version" != "$version" ] ||
        [[ -n $commit && $claimed_commit =~ $commit_pattern && $claimed_commit != "$commit" ]]; then
        echo "and this checkout makes grid $version, ${about/commit/from commit}."
        if [ "$claimed_version" = "$version" ]; then
            echo "A version names one commit: unless that commit is the release that you meant,"
            echo "the download is not that release."
        elif [ "$(printf '%s\n' "$claimed_version" "$version" | sort -V | head -n 1)" = "$claimed_version" ]; then
            echo "That version is older than this checkout's: unless it is the release that you"
            echo "meant, the download is a rollback."
        else
            echo "That version is newer than this checkout's: the checkout may be the wrong tag."
        fi
        if [[ $claimed_commit =~ $commit_pattern ]]; then
            echo "If it is the release that you meant (its tag, or the hash that grid announced),"
            echo "check it out with git checkout $claimed_commit and run this again."
        fi
        stop "the download claims another version or commit than this checkout makes, as above; nothing was built"
    fi
    [ -n "$commit" ] && echo "which is what this checkout makes" ||
        echo "which this checkout cannot compare with its own commit, as it knows none"
    [ "$claimed_commit" != "$no_commit" ] || echo "so its source tarball, if BUILDINFO is true, records no commit and differs"
    # A newer version's tag, where the download is an older release: a
    # freeze is otherwise silent.
    if [ -e "$top/.git" ]; then
        newer=$(git -C "$top" tag --list | sed -En 's/^v([0-9]+(\.[0-9]+)*)$/\1/p' | sort -V | tail -n 1)
        if [ -n "$newer" ] && [ "$(printf '%s\n' "$version" "$newer" | sort -uV | tail -n 1)" != "$version" ]; then
            echo "This checkout holds the tag of a newer version than the download's:"
            printf 'v%s\n' "$newer" | shown
            echo "Unless you meant this older release, whoever gave it to you may be holding newer ones back."
        fi
    fi
}

# read_download: step 4. Each of the release's files that is there, and
# what SHA256SUMS says of each tarball.
read_download() {
    local entry name bad=0 known=" ${all[*]} " foreign=" ${all[*]} " listed
    echo
    echo "== 4. The download, $(printf %q "$download"), read into $copy"
    for name in "${host[@]}"; do foreign=${foreign/" $name "/ }; done
    extra=()
    while IFS= read -r -d '' entry; do
        name=${entry#? }
        case $name in
        BUILDINFO) [ -e "$copy/BUILDINFO" ] || { echo "$buildinfo_refused"; bad=1; } ;;
        SHA256SUMS) take SHA256SUMS || bad=1 ;;
        grid-*.tar.gz)
            if [[ $known != *" $name "* ]]; then
                bad=1
                echo "refused, as this commit's release makes no such tarball:"
                printf '%s\n' "$name" | shown
            else
                take "$name" || bad=1
            fi ;;
        *) extra+=("$name") ;;
        esac
    done <"$work/listing"
    if ((${#extra[@]})); then
        echo "not read, as a release makes no such file:"
        printf '%s\n' "${extra[@]}" | shown
    fi
    ((!bad)) || stop "the download holds what no release of this commit does, as above"
    for name in BUILDINFO SHA256SUMS; do
        [ -e "$copy/$name" ] || stop "$name is missing; a download is SHA256SUMS, BUILDINFO and any of the release's tarballs"
    done

    # The whole release where the download holds or lists another machine's
    # tarball, or BUILDINFO names its command; BUILDINFO cannot narrow it.
    preset=release
    [ "$(field Build-Command)" != "cmake --workflow --preset release-all" ] || preset=release-all
    listed=$(sed -En 's/^[0-9a-f]{64}  (grid-[^ /]*\.tar\.gz)$/\1/p' "$copy/SHA256SUMS")
    for name in $foreign; do
        [ ! -e "$copy/$name" ] && ! grep -qxF -- "$name" <<<"$listed" || preset=release-all
    done
    published=("${host[@]}")
    [ "$preset" = release ] || published=("${all[@]}")
    epoch=$(field Source-Date-Epoch)
    [[ $epoch =~ ^[0-9]{0,19}$ ]] || stop "BUILDINFO's Source-Date-Epoch is not a number"
    tarballs=() missing=()
    for name in "${published[@]}"; do
        [[ $name == *.tar.gz ]] || continue
        if [ ! -e "$copy/$name" ]; then
            missing+=("$name")
        elif grep -qxF -- "$(cd "$copy" && sha256sum -- "$name")" "$copy/SHA256SUMS"; then
            tarballs+=("$name")
            echo "$name: OK"
        else
            bad=1
            echo "$name: FAILED, or not in SHA256SUMS"
        fi
    done
    ((!bad)) || stop "the download is damaged, as above; download it again"
}

# compare_packages: step 5. The toolchain against BUILDINFO's: same,
# differs or unknown; one query of dpkg for them all, whatever their number.
compare_packages() {
    local packages differing
    echo
    echo "== 5. This machine's packages, against BUILDINFO's"
    packages=$(sed -En 's/^ ([a-z0-9][a-z0-9+.-]{0,99}(:[a-z0-9-]{1,30})?) \(= ([A-Za-z0-9.+~:-]{1,100})\),?$/\1 \3/p' \
        "$copy/BUILDINFO" | sort -u)
    toolchain=unknown
    command -v dpkg-query >/dev/null || { echo "this machine has no dpkg, so its packages cannot be compared"; return; }
    [ -n "$packages" ] || { echo "BUILDINFO names no packages, so they cannot be compared with this machine's"; return; }
    cut -d' ' -f1 <<<"$packages" | xargs -r dpkg-query --show \
        --showformat='${binary:Package} ${db:Status-Status} ${Version}\n' -- >"$work/installed" 2>/dev/null
    differing=$(awk -v installed="$work/installed" '
        BEGIN { while ((getline < installed) > 0) if ($2 == "installed") here[$1] = $3 }
        !($1 in here) { print $1 ": " $2 " in BUILDINFO, not installed here"; next }
        here[$1] != $2 { print $1 ": " $2 " in BUILDINFO, " here[$1] " here" }' <<<"$packages")
    toolchain=same
    [ -n "$differing" ] || { echo "every package is the version that BUILDINFO names"; return; }
    toolchain=differs
    echo "BUILDINFO's packages that differ here, $(wc -l <<<"$differing") in all:"
    head -n 20 <<<"$differing" | shown
    (($(wc -l <<<"$differing") <= 20)) || echo "and $(($(wc -l <<<"$differing") - 20)) more"
    echo "To tell a forged file from one that these changed, run this again where BUILDINFO's"
    echo "versions are installed: in a throwaway root (a container or a chroot), never on the"
    echo "machine that you work on; Debian's snapshot archive keeps every version."
}

# remake_release: step 6. Nothing of the caller's environment but PATH
# reaches the release, which has a HOME and a TMPDIR of its own.
remake_release() {
    log=$run/release.log
    echo
    echo "== 6. The release, re-made in $tree"
    echo "cmake --workflow --preset $preset${epoch:+, with SOURCE_DATE_EPOCH=$epoch}; its log is $log"
    if ! (cd "$tree" && env -i PATH="$PATH" HOME="$run/home" TMPDIR="$run/tmp" \
        ${epoch:+SOURCE_DATE_EPOCH="$epoch"} cmake --workflow --preset "$preset") >"$log" 2>&1; then
        tail -n 40 "$log" | shown
        stop "the release failed to re-make, as its log says"
    fi
    remade=$tree/build/release
}

# first_difference NAME: the byte at which the download's NAME and the
# re-made one first differ, whichever is the shorter.
first_difference() {
    local said
    said=$(cmp -- "$copy/$1" "$remade/$1" 2>&1)
    if [[ $said =~ (byte|char)\ ([0-9]+), ]]; then
        echo "their bytes first differ at byte ${BASH_REMATCH[2]}"
    elif [[ $said =~ EOF\ on\ .*\ after\ byte\ ([0-9]+) ]]; then
        echo "one is the other's first ${BASH_REMATCH[1]} bytes, so their bytes first differ at byte $((BASH_REMATCH[1] + 1))"
    elif [[ $said == *EOF* ]]; then
        echo "one of them is empty, so their bytes first differ at byte 1"
    fi
}

# tarball_difference NAME: where the tarball NAME differs from the re-made
# one, as diffoscope says within its bounds, or else at which byte. What
# diffoscope says is the download's, and is shown; the rest is this
# script's own.
tarball_difference() {
    local unpacked status budget=$((diffoscope_seconds - SECONDS + diffoscope_start))
    unpacked=$(gzip -dc -- "$copy/$1" 2>/dev/null | head -c $((max_unpacked + 1)) | wc -c)
    if ((unpacked > max_unpacked)); then
        echo "it unpacks to more than $max_unpacked bytes, far more than a release's, so diffoscope is not run on it"
    elif ! command -v diffoscope >/dev/null; then
        echo "diffoscope (Debian package diffoscope) would show where"
    elif ((budget <= 0)); then
        echo "diffoscope's $diffoscope_seconds s for this check are spent, so it is not run on it"
    else
        (ulimit -f $((max_unpacked / 1024)) -v $((max_memory / 1024)) && cd "$copy" &&
            HOME=$run/home TMPDIR=$run/tmp timeout "$budget" diffoscope --text=- --text-color=never \
            --max-text-report-size="$max_report" --max-container-depth=5 -- "$1" "$remade/$1") \
            >"$work/diffoscope" 2>&1
        status=$?
        rm -rf "${run:?}/tmp/"*
        case $status in
        0 | 1) shown <"$work/diffoscope" && return ;;
        124) echo "diffoscope was stopped at the end of its $diffoscope_seconds s for this check" ;;
        *) grep -q MemoryError "$work/diffoscope" && echo "diffoscope ran out of its $max_memory bytes of memory" ||
            echo "diffoscope failed, with status $status" ;;
        esac
    fi
    first_difference "$1"
}

# compare_files: step 7. SHA256SUMS, BUILDINFO and each tarball that was
# downloaded, against the re-made ones.
compare_files() {
    local name
    echo
    echo "== 7. Each file downloaded, against the re-made one"
    proven=1 buildinfo=same diffoscope_start=$SECONDS
    for name in SHA256SUMS BUILDINFO "${tarballs[@]}"; do
        if cmp -s -- "$copy/$name" "$remade/$name"; then
            echo "identical    $name"
            continue
        fi
        echo "differs      $name"
        case $name in
        BUILDINFO) buildinfo=differs ;;
        *) proven=0 ;;
        esac
        case $name in
        *.tar.gz) tarball_difference "$name" ;;
        *) diff -u --label "published $name" --label "re-made $name" -- "$copy/$name" "$remade/$name" | shown ;;
        esac
    done
    ((${#missing[@]} == 0)) || printf 'not downloaded %s\n' "${missing[@]}"
    echo "the re-made release is in $remade"
}

# verdict: the last lines, and the exit status.
verdict() {
    local on
    echo
    case $toolchain in
    same) on="on the toolchain that BUILDINFO names" ;;
    differs) on="on a toolchain that differs from BUILDINFO's, as above" ;;
    unknown) on="on a toolchain that could not be compared with BUILDINFO's" ;;
    esac
    [ "$buildinfo" = same ] || echo "BUILDINFO's text differs from the re-made one's, as above, and it proves nothing."
    if ((!proven)); then
        echo "grid $version, $about: NOT proven: the files named above differ, $on"
        exit 1
    fi
    echo "What it proved is in $copy, beside BUILDINFO, and nothing else is there."
    if ((${#extra[@]})); then
        echo "grid $version, $about: proven, re-made byte for byte $on; but the folder holds what this did not read, named above"
        exit 1
    fi
    echo "grid $version, $about: proven, re-made byte for byte $on"
}

main "$@"
