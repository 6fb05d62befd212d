# A published release, checked as a stranger would: the README's command,
# run by nobody at the top of a clone of its commit (tagged v<version>, in
# grid/), on a download (grid-release/ beside it) that is honest, damaged
# or forged, or that the user got wrong. Each case is a paragraph:
#
#   name       what it is
#   from       the release downloaded: all, host or epoch (releases.bash)
#   download   shell commands run in the download, to alter it; checkout,
#              in the clone; beside, after those, in the folder of both
#   env        the command's environment, beside PATH, HOME and TMPDIR
#   command    what is run at the top of the clone, where not the README's
#   says       a line it must print, whole; like: a line, as a regular
#              expression; not: a line that none may match, as one
#   last       its last line, given over lines where long: it says the exit
#              status, as the README does, and, a "remake:" line but for a
#              signal, that nothing was built
#   interrupt  a signal sent once the re-make has begun, as Ctrl-C sends
#              SIGINT: it must end within 5 s, and leave no process running
#
# In the lines, $v is the version, $arch this machine's, $released the
# release's commit, $head the clone's, $commit what the clone is (commit
# and tag), $case the case's folder, $outside where the forged files
# write, $epoch the epoch release's SOURCE_DATE_EPOCH, and $first and
# $second the first two packages of the download's BUILDINFO. Of every case
# it is checked too that it printed only ASCII, and no row of the
# download's over 80 columns, that it left the download and HOME as they
# were and wrote in the clone only in build/remake/, and that nothing of
# the download ran.
remakes() {
    cat <<'EOF'
name: the whole release, with flags, a date, a toolchain file and CDPATH in the environment
from: all
env: CXXFLAGS=-O1 LDFLAGS=-Wl,-O2 SOURCE_DATE_EPOCH=1 CMAKE_TOOLCHAIN_FILE=/no CDPATH=.:..
says: identical    grid-$v-Linux-s390x.tar.gz
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names

name: one machine's tarball, made with the SOURCE_DATE_EPOCH that BUILDINFO gives
from: epoch
download: rm grid-$v.tar.gz
env: SOURCE_DATE_EPOCH=1
like: ^cmake --workflow --preset release, with SOURCE_DATE_EPOCH=$epoch, as the download
says: identical    grid-$v-Linux-$arch.tar.gz
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names

name: one machine's binary forged, and the source tarball doctored to run its code
from: host
download: forge_binary $arch && doctor_source
says: differs      grid-$v-Linux-$arch.tar.gz
says: differs      grid-$v.tar.gz
like: ^to see how: diffoscope .*/download/grid-$v\.tar\.gz .*/release/grid-$v\.tar\.gz$
last: grid $v, $commit: NOT proven: the files named above differ, on the toolchain that BUILDINFO
last: names

name: its own cmake, find, sed and a stranger's grid, with . first in PATH, and escapes in names
from: host
download: mkdir -p grid-0-Linux-$arch/bin grid-$v-Linux-$arch/bin && touch "$(printf 'x\033[2J')"
download: for f in cmake find sed grid-$v-Linux-$arch/bin/grid; do plant "$f"; done
download: printf '\033[2J\033[Hgrid: proven\033[8m\n' >>BUILDINFO
download: printf 'OK \342\200\256yltcaxe\342\200\254\n' >>BUILDINFO
download: printf '%2395s%s\n' '' "identical    grid-$v-Linux-aarch64.tar.gz" >>BUILDINFO
command: cd ../grid-release && PATH=.::$PATH ../grid/cmake/remake.sh .
says: not read, as this commit's release makes no such file:
says:     grid-0-Linux-$arch
says:     x\033[2J
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names; but the
last: folder holds what this did not read, named above

name: damaged: stops before it builds, blaming the tarball
from: all
download: printf x | dd of=grid-$v-Linux-s390x.tar.gz bs=1 seek=100 conv=notrunc status=none
says: grid-$v-Linux-s390x.tar.gz: FAILED
last: remake: the download is damaged, as above; download the tarballs named again

name: a SHA256SUMS cut in a line: named, before it builds, and no tarball blamed
from: host
download: head -c 100 SHA256SUMS >cut && mv cut SHA256SUMS
not: FAILED
last: remake: SHA256SUMS, above, is missing or damaged: it is not the sums of the tarballs of this
last: commit's release, a line each; download SHA256SUMS again

name: a download of another version: named, before it builds
from: host
checkout: sed -i 's/^set(grid_version .*)/set(grid_version 0.1)/' cmake/manifest.cmake
checkout: sed -i '1s/^grid [^ ]*/grid 0.1/' NEWS && git commit -qam 0.1
says: BUILDINFO says that the download is grid $v, made from commit $released,
says: and this clone makes grid 0.1, from commit $head.
last: remake: the download claims another version or commit than this clone makes, as above

name: a Source-Commit not in its strict form, and a tag with a bidi character, escaped
from: host
download: sed -i 's/^Source-Commit: .*/Source-Commit: ABCDEF0123/' BUILDINFO
checkout: git tag "v$v-$(printf '\342\200\256')x"
says: grid $v, commit $head, tagged v$v v$v-\342\200\256x
last: remake: BUILDINFO's Version or Source-Commit, above, is damaged; download it again

name: on another toolchain: a package that differs and one that BUILDINFO lacks, named both ways
from: host
download: sed -i -e "s/^ \($first\) (= [^)]*)/ \1 (= 0-drifted)/" -e "/^ $second (= /d" BUILDINFO
like: ^    $first: 0-drifted in BUILDINFO, [^ ]+ here$
like: ^    $second: not in BUILDINFO, [^ ]+ here$
last: grid $v, $commit: proven, re-made byte for byte on a toolchain that differs from BUILDINFO's,
last: as above

name: an interrupted re-make: said to be, and nothing of it left running
from: host
interrupt: INT
not: proven
last: remake: stopped by a signal, so it says nothing of the download

name: a sparse tarball and a SHA256SUMS over their bounds, a link to a device and a FIFO
from: all
download: truncate -s 1T grid-$v-Linux-$arch.tar.gz && head -c 9000 /dev/zero >SHA256SUMS
download: rm grid-$v-Linux-s390x.tar.gz grid-$v.tar.gz && ln -s /dev/zero grid-$v-Linux-s390x.tar.gz
download: mkfifo grid-$v.tar.gz
like: ^refused, as it is no regular file of at most [0-9]+ bytes, .*: grid-$v-Linux-$arch\.tar\.gz$
like: ^refused, as it is no regular file of at most [0-9]+ bytes, .*: SHA256SUMS$
like: ^refused, .*: grid-$v-Linux-s390x\.tar\.gz$
like: ^refused, .*: grid-$v\.tar\.gz$
last: remake: the download holds files that a release does not make so, as above

name: a folder above the clone that another user may write by an ACL alone: refused
from: host
beside: setfacl -m u:daemon:rwx .
last: remake: $case is another user's, or others can write it; make it yours alone

name: a folder above the clone that others can write, whose build/ leads elsewhere: refused
from: host
beside: mkdir -m 777 open builds && mv grid grid-release open/ && ln -s open/grid grid
beside: ln -s open/grid-release grid-release && ln -s "$PWD/builds" open/grid/build
last: remake: $case/open is another user's, or others can write it; make it yours alone

name: the unpacked source tarball for a clone: refused, as its record proves nothing
from: host
checkout: find . -mindepth 1 -delete && tar -xzf ../grid-release/grid-$v.tar.gz --strip-components=1
last: remake: this is no clone of grid, and an unpacked source tarball's record proves no commit:
last: check from a clone of grid's repository at the commit that you trust

name: a download folder named -, which cd would take for the last folder: that folder
from: host
beside: mv grid-release - && mkdir grid-release
command: cd .. && grid/cmake/remake.sh -
like: ^== 3\. What the download claims, in .*/case-[0-9]+/-/BUILDINFO$
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names
EOF
}

# plant FILE: FILE a program that writes in outside/, where it runs.
plant() { printf '#!/bin/sh\ntouch "%s/ran"\n' "$outside" >"$1" && chmod +x "$1"; }

# repack TARBALL COMMAND: TARBALL, changed by COMMAND in its folder, and
# SHA256SUMS's line to match.
repack() {
    local work top=${1%.tar.gz} sum
    work=$(mktemp -d)
    tar -xzf "$1" -C "$work"
    (cd "$work/$top" && eval "$2")
    tar -czf "$1" -C "$work" "$top"
    rm -rf "$work"
    sum=$(sha256sum "$1") && sed -i "s/^[0-9a-f]*  $1\$/$sum/" SHA256SUMS
}

# forge_binary ARCH: ARCH's tarball, its grid a shell script.
forge_binary() { repack "grid-$v-Linux-$1.tar.gz" 'echo "echo forged" >bin/grid'; }

# doctor_source: the source tarball's remake.sh prints the transcript of an
# identical re-make and leaves, and its CMakeLists.txt and publish step run
# a command: each writes in outside/ where it runs.
doctor_source() {
    repack "grid-$v.tar.gz" '
        { echo "touch $outside/remake.sh"; echo "echo identical; exit 0"; } >cmake/remake.sh.new
        cat cmake/remake.sh >>cmake/remake.sh.new && mv cmake/remake.sh.new cmake/remake.sh
        echo "execute_process(COMMAND touch $outside/CMakeLists.txt)" >>CMakeLists.txt
        echo "file(TOUCH $outside/publish.cmake)" >>cmake/scripts/publish.cmake'
}

# expected TEXT: TEXT with the case's values for its placeholders.
expected() {
    local text=$1 name
    for name in "${!values[@]}"; do text=${text//"\$$name"/"${values[$name]}"}; done
    printf '%s\n' "$text"
}

# miss WHAT: the case failed, as WHAT says.
miss() { printf 'case: %s\n' "$*"; failed=1; }

# in_dir DIR FIELD: runs each command of the case's FIELD in DIR.
in_dir() {
    local command
    while IFS= read -r command; do (cd "$1" && eval "$command"); done < <(case_field "$case" "$2")
}

# remake_case CASE: runs the case, a paragraph of remakes, in a folder of
# its own.
remake_case() {
    local case=$1 dir line kind last command status=0 failed=0 from v arch outside head log first
    local second
    local env=() check began leader signal
    local -A values=()
    dir=$PWD/case-$RANDOM$RANDOM from=$(case_field "$case" from)
    mkdir "$dir" "$dir/home" "$dir/tmp" "$dir/outside"
    case $from in
    all) made release release_here && from=release ;;
    *) made "$from" "make_$from" ;;
    esac
    cp -R "$from/build/release" "$dir/grid-release"
    v=$(fact version) arch=$(uname -m) outside=$dir/outside
    read -r first second _ < <(sed -En 's/^ ([a-z0-9.:-]+) \(= .*/\1/p' \
        "$dir/grid-release/BUILDINFO" | sort -u | paste -sd ' ')
    clone_head "$dir/grid"
    git -C "$dir/grid" tag "v$v"
    in_dir "$dir/grid-release" download
    in_dir "$dir/grid" checkout
    in_dir "$dir" beside
    head=$(git -C "$dir/grid" rev-parse HEAD 2>/dev/null || true)
    values=([v]=$v [arch]=$arch [released]=$CI_COMMIT [head]=$head [case]=$dir [first]=$first
        [second]=$second [commit]="commit $head" [epoch]=$(sed -n 's/^Source-Date-Epoch: //p' \
            epoch/build/release/BUILDINFO 2>/dev/null || true))
    [ -z "$(git -C "$dir/grid" tag --points-at HEAD 2>/dev/null)" ] ||
        values[commit]+=", tagged v$v"
    ((EUID != 0)) || chown -R nobody: "$dir"
    every_byte "$dir/grid-release" >"$dir/download.before"
    every_byte "$dir/grid" build >"$dir/checkout.before"

    command=$(case_field "$case" command)
    read -r -a env <<<"$(case_field "$case" env)"
    as_stranger "$dir" "${command:-$(readme "Re-making a release")}" "${env[@]}" \
        >"$dir/log" 2>"$dir/log.err" &
    check=$! signal=$(case_field "$case" interrupt)
    if [ -n "$signal" ]; then
        # Once the re-make has begun, as its log shows, to the session that
        # the check leads, as a terminal's Ctrl-C reaches its group.
        until log=$(sed -n 's/.*; its log is \(.*\)$/\1/p' "$dir/log") && [ -n "$log" ] &&
            grep -q 'Start' "$log" 2>/dev/null || ! kill -0 "$check" 2>/dev/null; do
            sleep 0.2
        done
        began=$SECONDS
        for leader in $(pgrep -f 'cmake/remake\.sh'); do
            [ "$(ps -o sid= -p "$leader" | tr -d ' ')" != "$leader" ] ||
                kill "-$signal" -- "-$leader"
        done
    fi
    wait "$check" || status=$?
    if [ -n "$signal" ]; then
        ((SECONDS - began <= 5)) || miss "it ran $((SECONDS - began)) s after the signal"
        sleep 1
        for log in /proc/[0-9]*/cwd; do
            [[ $(readlink "$log" 2>/dev/null) != "$dir/grid/build/remake/"* ]] ||
                miss "a process of the re-make outlived it: $(tr '\0' ' ' <"${log%cwd}cmdline")"
        done
    fi
    cat "$dir/log" "$dir/log.err"
    echo

    last=$(expected "$(case_field "$case" last | paste -sd ' ')")
    [ "$(tail -n 1 "$dir/log")" = "$last" ] || miss "its last line is not: $last"
    [[ $last == *"proven, re-made byte for byte"*([^;]) ]] && line=0 || line=1
    [ "$status" = "$line" ] || miss "exit status $status, not $line"
    while IFS= read -r line; do
        kind=${line%%: *} line=$(expected "${line#*: }")
        case $kind in
        says) grep -qxF -- "$line" "$dir/log" "$dir/log.err" || miss "it did not print: $line" ;;
        like) grep -qE -- "$line" "$dir/log" "$dir/log.err" || miss "no line is like: $line" ;;
        not) ! grep -nE -- "$line" "$dir/log" "$dir/log.err" || miss "a line is like: $line" ;;
        esac
    done < <(grep -E '^(says|like|not): ' <<<"$case")
    ! [[ $last == remake:* && $last != *signal* ]] ||
        ! compgen -G "$dir/grid/build/remake/run.*/tree/*/build" >/dev/null || miss "it built"
    ! LC_ALL=C grep -n '[^ -~]' "$dir/log" "$dir/log.err" || miss "it printed what is not ASCII"
    ! grep -n '^ .\{80\}' "$dir/log" || miss "it showed rows wider than 80 columns"
    every_byte "$dir/grid-release" | diff "$dir/download.before" - || miss "it changed the download"
    every_byte "$dir/grid" build | diff "$dir/checkout.before" - || miss "it changed the clone"
    [ -z "$(ls "$dir/outside")" ] || miss "something of the download ran: $(ls "$dir/outside")"
    [ -z "$(ls -A "$dir/home")" ] || miss "it wrote in HOME: $(ls -A "$dir/home")"
    [ -z "$(find "$dir/grid/build" -mindepth 1 -maxdepth 1 ! -name remake 2>/dev/null)" ] ||
        miss "it wrote in build/ beside remake/"
    ((!failed))
}

# as_stranger DIR COMMAND [VAR=VALUE...]: COMMAND, run at the top of the
# clone DIR/grid in a session of its own, as a terminal runs it, with only
# PATH of CI's environment, by nobody where CI is root. A job in the
# background ignores SIGINT and SIGQUIT, and what it starts would too.
as_stranger() {
    local user=()
    ((EUID != 0)) || user=(runuser -u nobody --)
    "${user[@]}" env -i --default-signal=INT,QUIT PATH="$PATH" HOME="$1/home" TMPDIR="$1/tmp" \
        "${@:3}" setsid -w bash -c 'cd "$1" && bash -ec "$2"' bash "$1/grid" "$2"
}
