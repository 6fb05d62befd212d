#!/usr/bin/env bash
# Checks a downloaded release of grid by making it again from this checkout
# and comparing the two, byte for byte. Run it at the top of a checkout of
# the commit that you trust (the release's tag, or the hash that grid
# announced), on the folder that holds the download:
#
#   cmake/remake.sh DIR
#
# The download is data. Nothing in DIR is run, sourced, unpacked into a
# build or shown raw, and it cannot choose what is checked: the version and
# the names of the files come from the checkout, and every grid-*.tar.gz in
# DIR is checked. Each file is read once, within a bound on its size, into
# a copy in build/remake/download/, which is all that later steps read. Of
# BUILDINFO this takes the commit, the release's command, SOURCE_DATE_EPOCH
# and the package versions, each only in its own strict form. What is shown
# of the download is escaped to printable ASCII, cut and indented, so that
# on a terminal 80 columns wide or more it cannot pass for this script's own
# lines, which begin in the first column. In order, it
#
#   1. names the checkout's commit and copies its source, stopping where
#      tracked files differ from it;
#   2. reads the download: the files a release makes, each a regular file
#      within its bound, naming and leaving unread every other name; it
#      stops where a file is refused, missing or fails its SHA256SUMS, or
#      where BUILDINFO names a commit other than the checkout's;
#   3. compares this machine's Debian packages with BUILDINFO's;
#   4. re-makes the release from the copy of the commit with the release's
#      own command, which runs all of its checks: the whole release where
#      the download holds another machine's tarball, SHA256SUMS lists one
#      or BUILDINFO names the whole release's command, and the build
#      machine's alone where none does;
#   5. compares each file with the re-made one, showing where they differ,
#      with diffoscope where it is installed, bounded in time, disk and
#      output.
#
# It exits 0 only when every tarball and SHA256SUMS came out identical, and
# its last line says so, for which commit, and whether on the toolchain
# that BUILDINFO names. It writes nothing but build/remake/, which it
# empties only where it made all that is in it (and what the release's
# tests write under TMPDIR and remove again).
set -uo pipefail
export LC_ALL=C

# The bounds, in bytes, with room to spare over what a release makes: a
# file of the download over its bound is refused unread, and a tarball that
# unpacks to more than max_unpacked is not handed to diffoscope, which is
# given diffoscope_seconds, writes no file larger than max_unpacked and
# reports in max_report. Of a difference, at most max_rows rows are shown.
max_buildinfo=65536 max_sums=8192 max_tarball=$((8 << 20)) max_entries=100
max_unpacked=$((64 << 20)) max_report=$((1 << 20)) diffoscope_seconds=300 max_rows=300

stop() {
    printf 'remake: %s\n' "$*" >&2
    exit 1
}

# shown: standard input as it may reach a terminal: diffoscope's tree
# redrawn in ASCII, then every byte that is not printable ASCII, a tab
# among them, written as sed's l writes it (\t, \033, a backslash doubled),
# each line cut to three rows and folded into rows of 76 columns indented
# by 4, and at most max_rows rows in all, saying what was cut.
shown() {
    sed -e 's/\xe2\x94\x82/|/g; s/\xe2\x94\x9c/+/g; s/\xe2\x94\x94/`/g; s/\xe2\x94[\x80\x84]/-/g' |
        sed -n 'l 0' |
        awk -v most="$max_rows" -v width=76 '
        {
            sub(/\$$/, "")
            line = $0
            keep = 3 * width - 34
            if (length(line) > 3 * width)
                line = substr(line, 1, keep) sprintf(" [cut: %d more characters]", length(line) - keep)
            do {
                if (++rows > most) { cut++; next }
                print "    " substr(line, 1, width)
                line = substr(line, width + 1)
            } while (line != "")
        }
        END { if (cut) printf "    [cut: %d more lines]\n", cut }'
}

# quoted NAME: NAME as the shell would quote it, escapes and all.
quoted() {
    printf '%q' "$1"
}

# regular FILE: FILE is a regular file, not a link to one.
regular() {
    [ -f "$1" ] && [ ! -L "$1" ]
}

(($# == 1)) && [ -n "$1" ] || {
    echo "usage: cmake/remake.sh DIR, at the top of a checkout of the commit that you trust" >&2
    exit 2
}
# Real paths, through every link; the dot keeps a name's last newline.
download=$(cd -- "$1" 2>/dev/null && pwd -P && echo .) || stop "no folder $(quoted "$1")"
download=${download%$'\n.'}
top=$(cd -- "$(dirname -- "$0")/.." && pwd -P) || stop "cannot find the checkout"
mkdir -p "$top/build" && build=$(cd "$top/build" && pwd -P) || stop "cannot make $top/build"
scratch=$build/remake
case $download/ in "$scratch"/*) stop "the download must not be in $scratch, which this empties" ;; esac
case $scratch/ in "$download"/*) stop "the download must not hold $scratch, which this writes" ;; esac

echo "== 1. The checkout, $top"
# The scratch folder is emptied only where this made all that it holds.
marker=.made-by-remake
if [ -e "$scratch" ] || [ -L "$scratch" ]; then
    { [ -d "$scratch" ] && [ ! -L "$scratch" ] && regular "$scratch/$marker"; } ||
        stop "$scratch is not a folder that this made; move it away"
    others=$(cd "$scratch" && find . -mindepth 1 -maxdepth 1 ! -name "$marker" ! -name grid ! -name home \
        ! -name tmp ! -name download ! -name work ! -name release.log -printf '%P\n') ||
        stop "cannot list $scratch"
    [ -z "$others" ] || stop "$scratch holds what this did not make: $(quoted "$others"); move it away"
    rm -rf "$scratch" || stop "cannot empty $scratch"
fi
mkdir -p "$scratch"/{home,tmp,download,work} || stop "cannot make $scratch"
echo "cmake/remake.sh made this folder, and empties it when it runs again." >"$scratch/$marker"
# The release's own copy of its source: HEAD's tracked files and the record
# of their commit, refused where they differ from it; or, where there is no
# git, all but the build trees. It names the commit that it copied.
tree=$scratch/grid
commit=$(cmake -DSOURCE_DIR="$top" -DSTAGE="$tree" -P "$top/cmake/source.cmake") ||
    stop "the checkout differs from its commit, as above"
git=(git -c safe.directory="$top" -C "$top" --no-optional-locks)
if [ -n "$commit" ]; then
    tags=""
    [ ! -e "$top/.git" ] || tags=$("${git[@]}" tag --points-at HEAD | paste -sd ' ')
    about="commit $commit${tags:+, tagged $tags}"
    echo "$about"
else
    about="no commit known"
    echo "$top is neither a git checkout nor an unpacked source tarball, so it knows no commit,"
    echo "and the source tarball that it makes cannot be a release's"
fi

echo
copy=$scratch/download
echo "== 2. The download, $(quoted "$download"), read into $copy"
# The version, then the files, as the checkout names them, for the whole
# release and for the build machine's alone.
mapfile -t all < <(cmake -DPRESET=release-all -P "$top/cmake/release_files.cmake")
mapfile -t host < <(cmake -DPRESET=release -P "$top/cmake/release_files.cmake")
((${#all[@]} > 3 && ${#host[@]} > 3)) || stop "the checkout cannot say what a release publishes"
version=${all[0]} all=("${all[@]:1}") host=("${host[@]:1}")
declare -A known=() foreign=()
for name in "${all[@]}"; do
    known[$name]=1 foreign[$name]=1
done
for name in "${host[@]}"; do
    unset "foreign[$name]"
done

# Listed, at most max_entries of them: a release is ten files.
find "$download/" -mindepth 1 -maxdepth 1 -printf '%P\0' | head -z -n $((max_entries + 1)) >"$scratch/work/listing"
listed=("${PIPESTATUS[@]}")
entries=$(tr -cd '\0' <"$scratch/work/listing" | wc -c)
((entries <= max_entries)) || stop "the download holds more than $max_entries entries, where a release is ten files"
((listed[0] == 0)) || stop "cannot list the download"
bad=0
while IFS= read -r -d '' name; do
    case $name in
    BUILDINFO) max=$max_buildinfo ;;
    SHA256SUMS) max=$max_sums ;;
    grid-*.tar.gz) max=$max_tarball ;;
    *)
        echo "not read, as a release makes no such file:"
        printf '%s\n' "$name" | shown
        continue ;;
    esac
    if [ -z "${known[$name]:-}" ]; then
        bad=1
        echo "refused, as this commit's release makes no such tarball:"
        printf '%s\n' "$name" | shown
    elif ! regular "$download/$name"; then
        bad=1
        echo "refused, as it is not a regular file: $name"
    elif (($(stat -c %s -- "$download/$name") > max)); then
        bad=1
        echo "refused, as it is larger than a release makes it ($max bytes at most): $name"
    else
        # Without blocking, and no more than the bound, whatever the file
        # has become since it was looked at.
        dd if="$download/$name" of="$copy/$name" bs=64K count=$((max + 1)) iflag=count_bytes,nonblock \
            status=none && (($(stat -c %s -- "$copy/$name") <= max)) || {
            bad=1
            echo "refused, as it could not be read within its bound: $name"
        }
    fi
done <"$scratch/work/listing"
((!bad)) || stop "the download holds what no release of this commit does, as above"
regular "$copy/BUILDINFO" || stop "BUILDINFO is missing; it says how the release was made"
regular "$copy/SHA256SUMS" || stop "SHA256SUMS is missing; it gives the checksums of the tarballs"

# field NAME: the value of NAME in BUILDINFO's first paragraph.
field() {
    sed -n "/^\$/q; s/^$1: //p" "$copy/BUILDINFO"
}
case $(field Build-Command) in
"cmake --workflow --preset release-all") preset=release-all ;;
"cmake --workflow --preset release") preset=release ;;
*) stop "BUILDINFO's Build-Command is not one of the release's" ;;
esac
epoch=$(field Source-Date-Epoch)
[[ $epoch =~ ^[0-9]{0,19}$ ]] || stop "BUILDINFO's Source-Date-Epoch is not a number"
# The whole release where the download holds or lists a tarball of another
# machine, whatever BUILDINFO's command says.
for name in "${!foreign[@]}"; do
    if [ -e "$copy/$name" ] || grep -qE -- "^[0-9a-f]{64}  ${name//./\\.}\$" "$copy/SHA256SUMS"; then
        preset=release-all
    fi
done
published=("${host[@]}")
[ "$preset" = release ] || published=("${all[@]}")
echo "grid $version, made by cmake --workflow --preset $preset${epoch:+ with SOURCE_DATE_EPOCH=$epoch}"
for name in "${published[@]:0:${#published[@]}-2}"; do
    if [ ! -e "$copy/$name" ]; then
        bad=1
        echo "$name: missing"
    elif grep -qxF -- "$(cd "$copy" && sha256sum -- "$name")" "$copy/SHA256SUMS"; then
        echo "$name: OK"
    else
        bad=1
        echo "$name: FAILED, or not in SHA256SUMS"
    fi
done
((!bad)) || stop "the download is damaged or incomplete, as above; download it again"

# The commit that the download claims, against the checkout's.
claimed=$(field Source-Commit)
if ! [[ $claimed =~ ^[0-9a-f]{40}([0-9a-f]{24})?$ ]]; then
    echo "BUILDINFO names no commit, so the release was made from a tree that knew none,"
    echo "and its source tarball cannot be re-made identically from any checkout"
elif [ -z "$commit" ]; then
    echo "BUILDINFO names commit $claimed, which this checkout cannot be compared with"
elif [ "$claimed" != "$commit" ]; then
    echo "BUILDINFO says that the download was made from commit $claimed,"
    echo "and this checkout is commit $commit."
    if [ -e "$top/.git" ] && "${git[@]}" merge-base --is-ancestor "$claimed" HEAD 2>/dev/null; then
        echo "That commit is older than this checkout's: unless it is the release that you"
        echo "meant, the download is a rollback."
    else
        echo "Unless that commit is the release that you meant, the download is not that release."
    fi
    echo "If it is (its tag, or the hash that grid announced), check it out with"
    echo "git checkout $claimed and run this again."
    stop "the download is of another commit than this checkout, as above"
else
    echo "BUILDINFO names this checkout's commit"
fi

echo
echo "== 3. This machine's packages, against BUILDINFO's"
# The toolchain, against BUILDINFO's: same, differs or unknown. One query of
# dpkg for them all, and of apt for the first few that differ, whatever
# their number.
toolchain=same
packages=$(sed -En 's/^ ([a-z0-9][a-z0-9+.-]{0,99}(:[a-z0-9-]{1,30})?) \(= ([A-Za-z0-9.+~:-]{1,100})\),?$/\1 \3/p' \
    "$copy/BUILDINFO" | sort -u)
if ! command -v dpkg-query >/dev/null; then
    toolchain=unknown
    echo "this machine has no dpkg, so its packages cannot be compared with BUILDINFO's"
elif [ -z "$packages" ]; then
    toolchain=unknown
    echo "BUILDINFO names no packages, so they cannot be compared with this machine's"
else
    cut -d' ' -f1 <<<"$packages" | xargs -r dpkg-query --show \
        --showformat='${binary:Package} ${db:Status-Status} ${Version}\n' -- >"$scratch/work/installed" 2>/dev/null
    differing=$(awk -v installed="$scratch/work/installed" '
        BEGIN { while ((getline < installed) > 0) if ($2 == "installed") here[$1] = $3 }
        !($1 in here) { print $1, $2, "not installed"; next }
        here[$1] != $2 { print $1, $2, here[$1] }' <<<"$packages")
    if [ -z "$differing" ]; then
        echo "every package is the version that BUILDINFO names"
    else
        toolchain=differs
        echo "BUILDINFO's packages that differ here, $(wc -l <<<"$differing") in all, as published and here:"
        head -n 20 <<<"$differing" | cut -d' ' -f1 | sed 's/:.*//' | xargs apt-cache madison -- \
            2>/dev/null >"$scratch/work/madison"
        head -n 20 <<<"$differing" | awk -v madison="$scratch/work/madison" '
            BEGIN { while ((getline line < madison) > 0) { split(line, f, " [|] ")
                gsub(/ /, "", f[1]); gsub(/ /, "", f[2]); apt[f[1] " " f[2]] = 1 } }
            { name = $1; sub(/:.*/, "", name); here = $0; sub(/^[^ ]+ [^ ]+ /, "", here)
              print $1 ": published " $2 ", here " here
              if ((name " " $2) in apt) print "  apt-get install " $1 "=" $2 " installs it"
              else print "  apt knows no " $2 " of it; Debian'"'"'s snapshot archive keeps every version" }' |
            shown
        (($(wc -l <<<"$differing") <= 20)) || echo "and $(($(wc -l <<<"$differing") - 20)) more"
    fi
fi

echo
echo "== 4. The release, re-made in $tree"
log=$scratch/release.log
echo "cmake --workflow --preset $preset${epoch:+, with SOURCE_DATE_EPOCH=$epoch}; its log is $log"
# Nothing of the caller's environment but PATH and TMPDIR reaches it, and
# it has a HOME of its own.
if ! (cd "$tree" && env -i PATH="$PATH" HOME="$scratch/home" ${TMPDIR:+TMPDIR="$TMPDIR"} \
    ${epoch:+SOURCE_DATE_EPOCH="$epoch"} cmake --workflow --preset "$preset") >"$log" 2>&1; then
    tail -n 40 "$log" | shown
    stop "the release failed to re-make, as its log says"
fi
remade=$tree/build/release

# tarball_difference NAME: where the tarball NAME differs from the re-made
# one, as diffoscope says within its bounds, or else at which byte. What
# diffoscope says is the download's, and is shown; the rest is this
# script's own.
tarball_difference() {
    local unpacked status
    unpacked=$(gzip -dc -- "$copy/$1" 2>/dev/null | head -c $((max_unpacked + 1)) | wc -c)
    if ((unpacked > max_unpacked)); then
        echo "it unpacks to more than $max_unpacked bytes, far more than a release's, so diffoscope is not run on it"
    elif ! command -v diffoscope >/dev/null; then
        echo "diffoscope (Debian package diffoscope) would show where"
    else
        (ulimit -f $((max_unpacked / 1024)) && cd "$copy" && HOME=$scratch/home TMPDIR=$scratch/tmp \
            timeout "$diffoscope_seconds" diffoscope --text=- --text-color=never --max-text-report-size="$max_report" \
            --max-container-depth=5 -- "$1" "$remade/$1") >"$scratch/work/diffoscope" 2>&1
        status=$?
        rm -rf "${scratch:?}/tmp/"*
        case $status in
        0 | 1) shown <"$scratch/work/diffoscope" && return ;;
        124) echo "diffoscope was stopped after $diffoscope_seconds s" ;;
        *) echo "diffoscope failed, with status $status" ;;
        esac
    fi
    echo "their bytes first differ at byte $(cmp -- "$copy/$1" "$remade/$1" | sed -En 's/.* (char|byte) ([0-9]+),.*/\2/p')"
}

echo
echo "== 5. Each file of the download, against the re-made one"
same=1 buildinfo=same
for name in "${published[@]}"; do
    if cmp -s -- "$copy/$name" "$remade/$name"; then
        echo "identical    $name"
        continue
    fi
    echo "differs      $name"
    case $name in
    BUILDINFO) buildinfo=differs ;;
    *) same=0 ;;
    esac
    case $name in
    *.tar.gz) tarball_difference "$name" ;;
    *) diff -u --label "published $name" --label "re-made $name" -- "$copy/$name" "$remade/$name" | shown ;;
    esac
done
echo "the re-made release is in $remade"

echo
case $toolchain/$buildinfo in
same/same) on="on the toolchain that BUILDINFO names" ;;
same/differs) on="on the toolchain that BUILDINFO names, though BUILDINFO's text differs, as above" ;;
differs/*) on="on a toolchain that differs from BUILDINFO's, in the packages named above" ;;
unknown/*) on="on a toolchain that could not be compared with BUILDINFO's" ;;
esac
if ((same)); then
    echo "grid $version, $about: re-made byte for byte, $on"
else
    echo "grid $version, $about: NOT re-made byte for byte, $on; the files that differ are named above"
    exit 1
fi
