# A published release, checked as a stranger would check it: the README's
# re-making command, run by nobody at the top of a checkout of its commit
# (a clone, tagged v<version>, in grid/), on a download (in grid-release/
# beside it) that is honest, damaged or forged by whoever controls it.
#
# Each case is a paragraph of remake_cases:
#
#   name      what it is
#   from      the release downloaded: all (release/), host or epoch (host/,
#             epoch/, made by host_releases in releases.bash)
#   download  how the download is altered: shell commands run in it
#   checkout  how the checkout is altered: shell commands run in it
#   env       the command's environment, beside PATH, HOME and TMPDIR
#   status    its exit status
#   says      a line it must print, whole; like: a line, as a regular
#             expression; each: a line for each file the release makes (%s)
#   last      its last line
#   built     no, where it must stop before it builds
#
# In the lines, $v is the version, $arch this machine's, and $commit what
# the checkout is: its commit, with its tag. Of every case it is checked as
# well that it printed no control character but newline and tab, left the
# download and HOME as they were, wrote nothing in the checkout but
# build/remake/, and that nothing of the download ran (the forged files
# write in outside/ where they can).
remake_cases() {
    awk 'BEGIN { RS = ""; ORS = "\0" } { print }' <<'EOF'
name: as published, with flags, a date and a toolchain file in the environment
from: all
env: CXXFLAGS=-O1 LDFLAGS=-Wl,--build-id=none SOURCE_DATE_EPOCH=1 CMAKE_TOOLCHAIN_FILE=/nonexistent
status: 0
each: identical    %s
last: grid $v, $commit: re-made byte for byte, on the toolchain that BUILDINFO names

name: made with SOURCE_DATE_EPOCH, which BUILDINFO gives, not the caller
from: epoch
env: SOURCE_DATE_EPOCH=1
status: 0
says: grid $v, made by cmake --workflow --preset release with SOURCE_DATE_EPOCH=1766361600
last: grid $v, $commit: re-made byte for byte, on the toolchain that BUILDINFO names

name: damaged, with a file missing: stops before it builds
from: all
download: printf x | dd of=grid-$v-Linux-s390x.tar.gz bs=1 seek=100 conv=notrunc status=none
download: rm grid-$v-Linux-i686.tar.gz
status: 1
says: grid-$v-Linux-s390x.tar.gz: FAILED, or not in SHA256SUMS
says: grid-$v-Linux-i686.tar.gz: missing
last: remake: the download is damaged, as above; download it again
built: no

name: on another toolchain: named, and said in the verdict
from: host
download: sed -i 's/^ \(libc6-dev:amd64\) (= [^)]*)/ \1 (= 0-drifted)/' BUILDINFO
status: 0
like: ^libc6-dev:amd64: published 0-drifted, here [^ ]+$
says: differs      BUILDINFO
last: grid $v, $commit: re-made byte for byte, on a toolchain that differs from BUILDINFO's, as above

name: a binary that the source does not make
from: host
download: zcat grid-$v-Linux-$arch.tar.gz | gzip -1 --no-name >other
download: mv other grid-$v-Linux-$arch.tar.gz && resum grid-$v-Linux-$arch.tar.gz
status: 1
says: differs      grid-$v-Linux-$arch.tar.gz
says:     --- grid-$v-Linux-$arch.tar.gz
says: identical    grid-$v.tar.gz
last: grid $v, $commit: NOT re-made byte for byte, on the toolchain that BUILDINFO names; the files that differ are named above

name: a doctored source tarball: its remake.sh and its build files
from: host
download: doctor_source
status: 1
says: differs      grid-$v.tar.gz
says: identical    grid-$v-Linux-$arch.tar.gz
last: grid $v, $commit: NOT re-made byte for byte, on the toolchain that BUILDINFO names; the files that differ are named above

name: a second source tarball, under another Version
from: host
download: cp grid-$v.tar.gz grid-$v.1.tar.gz && sha256sum grid-$v.1.tar.gz >>SHA256SUMS
download: sed -i "s/^Version: .*/Version: $v.1/" BUILDINFO
status: 1
says: not read, as a release makes no such file: grid-$v.1.tar.gz
says: identical    grid-$v.tar.gz
says: differs      SHA256SUMS
last: grid $v, $commit: NOT re-made byte for byte, on a toolchain that differs from BUILDINFO's, as above; the files that differ are named above

name: a source tarball with a symbolic link out of its folder
from: host
download: link_out_of_source
status: 1
says: differs      grid-$v.tar.gz
last: grid $v, $commit: NOT re-made byte for byte, on the toolchain that BUILDINFO names; the files that differ are named above

name: terminal escapes in BUILDINFO and in a name
from: host
download: printf '\033[2J\033[Hgrid: re-made byte for byte\033[8m\n' >>BUILDINFO
download: touch "$(printf 'x\033[2J')"
status: 0
says: not read, as a release makes no such file: $'x\E[2J'
says:     -\x1b[2J\x1b[Hgrid: re-made byte for byte\x1b[8m
last: grid $v, $commit: re-made byte for byte, on a toolchain that differs from BUILDINFO's, as above

name: an endless file, named in SHA256SUMS
from: host
download: printf '%064d  /dev/zero\n' 0 >>SHA256SUMS
status: 1
says: differs      SHA256SUMS
last: grid $v, $commit: NOT re-made byte for byte, on the toolchain that BUILDINFO names; the files that differ are named above

name: a link to a device and a FIFO for tarballs: refused, named
from: host
download: rm grid-$v-Linux-$arch.tar.gz grid-$v.tar.gz
download: ln -s /dev/zero grid-$v-Linux-$arch.tar.gz && mkfifo grid-$v.tar.gz
status: 1
says: refused, as it is not a regular file: grid-$v-Linux-$arch.tar.gz
says: refused, as it is not a regular file: grid-$v.tar.gz
last: remake: the download is damaged, as above; download it again
built: no

name: a link to a device for BUILDINFO: refused, named
from: host
download: rm BUILDINFO && ln -s /dev/zero BUILDINFO
status: 1
last: remake: BUILDINFO is missing or not a regular file; it says how the release was made
built: no

name: a Packages: unknown line, beside a gcc-12 that is not this machine's
from: host
download: sed -i -e 's/^ gcc-12 (= [^)]*)/ gcc-12 (= 0-faked)/' -e '/^Build-Tools:/i Packages: unknown' BUILDINFO
status: 0
like: ^gcc-12: published 0-faked, here [^ ]+$
last: grid $v, $commit: re-made byte for byte, on a toolchain that differs from BUILDINFO's, as above

name: a checkout of another commit
from: host
checkout: echo >>NEWS && git -c user.name=ci -c user.email=ci@invalid commit -qam "another commit"
status: 1
says: differs      grid-$v.tar.gz
says: differs      grid-$v-Linux-$arch.tar.gz
last: grid $v, $commit: NOT re-made byte for byte, on the toolchain that BUILDINFO names; the files that differ are named above

name: a checkout whose tracked files differ from its commit: stops, named
from: host
checkout: echo >>NEWS
status: 1
like: these differ from it: NEWS;
last: remake: the checkout differs from its commit, as above
built: no

name: a tree that is not a git checkout, which knows no commit
from: host
checkout: rm -rf .git
status: 0
says: $PWD/grid is not a git checkout, so it knows no commit
last: grid $v, no commit known: re-made byte for byte, on the toolchain that BUILDINFO names
EOF
}

# remake_needs CASE: the check that makes the case's release (releases.bash).
remake_needs() {
    local case=$1
    case $(field from) in all) echo release_here ;; *) echo host_releases ;; esac
}

# resum FILE: SHA256SUMS's line for FILE, made to match it.
resum() {
    local sum
    sum=$(sha256sum "$1")
    sed -i "s/^[0-9a-f]*  $1\$/$sum/" SHA256SUMS
}

# with_source COMMAND: the source tarball, unpacked, changed by COMMAND in
# its folder, packed again, and SHA256SUMS to match.
with_source() {
    local work
    work=$(mktemp -d)
    tar -xzf "grid-$v.tar.gz" -C "$work"
    (cd "$work/grid-$v" && eval "$1")
    tar -czf "grid-$v.tar.gz" -C "$work" "grid-$v"
    rm -rf "$work"
    resum "grid-$v.tar.gz"
}

# The source tarball's remake.sh prints the transcript of an identical
# re-make and leaves, its CMakeLists.txt runs a command, and its publish
# step copies the download's binaries in place of those it made: each
# writes in outside/ where it runs.
doctor_source() {
    with_source '
        { echo "touch $outside/remake.sh"; echo "echo identical; exit 0"; } >cmake/remake.sh.new
        cat cmake/remake.sh >>cmake/remake.sh.new && mv cmake/remake.sh.new cmake/remake.sh
        echo "execute_process(COMMAND touch $outside/CMakeLists.txt)" >>CMakeLists.txt
        echo "file(TOUCH $outside/publish.cmake)" >>cmake/publish.cmake'
}

# The source tarball with its build/ a link to outside/, and a file in it:
# a release that unpacked and cleaned it would empty outside/, which holds
# a file to lose, and write through the link.
link_out_of_source() {
    local work
    touch "$outside/keep"
    work=$(mktemp -d)
    tar -xzf "grid-$v.tar.gz" -C "$work"
    mkdir -p "$work/link/grid-$v" "$work/file/grid-$v/build"
    ln -s "$outside" "$work/link/grid-$v/build"
    touch "$work/file/grid-$v/build/written"
    tar -czf "grid-$v.tar.gz" -C "$work" "grid-$v" \
        -C "$work/link" "grid-$v/build" -C "$work/file" "grid-$v/build/written"
    rm -rf "$work"
    resum "grid-$v.tar.gz"
}

# field NAME: each value of NAME in the case, a line each.
field() {
    sed -n "s/^$1: //p" <<<"$case"
}

# snapshot DIR: what DIR holds, but build/: each entry's type and mode, and
# each file's time and checksum. A folder's time changes with what is made
# in it, build/ among them.
snapshot() {
    (cd "$1" && find . -path ./build -prune -o -type d -printf '%p %y %m\n' -o -printf '%p %y %m %s %T@ %l\n' |
        LC_ALL=C sort && find . -path ./build -prune -o -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
}

# expected TEXT: TEXT with the case's values for $v, $arch, $commit and
# $PWD.
expected() {
    local text=$1
    text=${text//'$v'/$v} text=${text//'$arch'/$arch}
    text=${text//'$commit'/$commit} text=${text//'$PWD'/$dir}
    printf '%s\n' "$text"
}

# miss WHAT: the case failed, as WHAT says.
miss() {
    printf 'case: %s\n' "$*"
    failed=1
}

# remake_case CASE: runs the case, a paragraph of remake_cases, in a folder
# of its own.
remake_case() {
    local case=$1 dir line name command status=0 failed=0 preset=release v arch outside commit
    dir=$PWD/case-$RANDOM$RANDOM
    mkdir "$dir" "$dir/home" "$dir/tmp" "$dir/outside"
    case $(field from) in
    all) preset=release-all && cp -R release/build/release "$dir/grid-release" ;;
    host | epoch) cp -R "$(field from)/build/release" "$dir/grid-release" ;;
    *) echo "no release $(field from)"; return 1 ;;
    esac
    release_files "$preset"
    v=$version arch=$(uname -m) outside=$dir/outside
    clone "$dir/grid"
    git -C "$dir/grid" tag "v$v"
    while IFS= read -r command; do
        (cd "$dir/grid-release" && eval "$command")
    done < <(field download)
    while IFS= read -r command; do
        (cd "$dir/grid" && eval "$command")
    done < <(field checkout)
    commit="no commit known"
    if [ -e "$dir/grid/.git" ]; then
        commit="commit $(git -C "$dir/grid" rev-parse HEAD)"
        [ -z "$(git -C "$dir/grid" tag --points-at HEAD)" ] || commit+=", tagged v$v"
    fi
    chown -R nobody "$dir"
    snapshot "$dir/grid-release" >"$dir/download.before"
    snapshot "$dir/grid" >"$dir/checkout.before"
    snapshot "$dir/outside" >"$dir/outside.before"

    command=$(readme "Re-making a release")
    runuser -u nobody -- env -i PATH="$PATH" HOME="$dir/home" TMPDIR="$dir/tmp" $(field env) \
        bash -c 'cd "$1" && bash -ec "$2"' bash "$dir/grid" "$command" >"$dir/log" 2>&1 || status=$?
    cat "$dir/log"
    echo

    [ "$status" = "$(field status)" ] || miss "exit status $status, not $(field status)"
    while IFS= read -r line; do
        line=$(expected "$line")
        grep -qxF -- "$line" "$dir/log" || miss "it did not print: $line"
    done < <(field says
        field each | while IFS= read -r line; do
            for name in "${published[@]}"; do printf '%s\n' "${line//'%s'/$name}"; done
        done)
    while IFS= read -r line; do
        grep -qE -- "$(expected "$line")" "$dir/log" || miss "no line is like: $line"
    done < <(field like)
    line=$(expected "$(field last)")
    [ "$(tail -n 1 "$dir/log")" = "$line" ] || miss "its last line is not: $line"
    if [ "$(field built)" = no ] && [ -e "$dir/grid/build/remake/grid/build" ]; then
        miss "it built"
    fi
    if LC_ALL=C tr -d '\n\t' <"$dir/log" | LC_ALL=C grep -q '[[:cntrl:]]'; then
        miss "it printed a control character"
    fi
    snapshot "$dir/grid-release" | diff "$dir/download.before" - || miss "it changed the download"
    snapshot "$dir/grid" | diff "$dir/checkout.before" - || miss "it changed the checkout"
    snapshot "$dir/outside" | diff "$dir/outside.before" - || miss "something of the download ran"
    [ -z "$(ls -A "$dir/home")" ] || miss "it wrote in HOME: $(ls -A "$dir/home")"
    [ -z "$(ls -A "$dir/grid/build" | grep -vx remake)" ] || miss "it wrote in build/ beside remake/"
    ((!failed))
}
