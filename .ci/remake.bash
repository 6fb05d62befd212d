# A published release, checked as a stranger would check it: the README's
# re-making command, run by nobody at the top of a checkout of its commit
# (a clone, tagged v<version>, in grid/), on a download (in grid-release/
# beside it) that is honest, damaged or forged by whoever controls it, or
# that the user got wrong.
#
# Each case is a paragraph of remake_cases:
#
#   name        what it is
#   from        the release downloaded: all (release/, made by release_here
#               in releases.bash), host or epoch (host/ and epoch/, made by
#               host_releases)
#   download    how the download is altered: shell commands run in it
#   checkout    how the checkout is altered: shell commands run in it
#   beside      shell commands run, after those, in the folder of both
#   env         the command's environment, beside PATH, HOME and TMPDIR
#   status      its exit status
#   says        a line it must print, whole; like: a line, as a regular
#               expression; each: a line for each file the release makes (%s)
#   last        its last line, where it matters
#   built       no, where it must stop before it builds
#   kept        a file, in the folder of both, that it must leave as it was
#   install     download or copy: the README's install from a release
#               tarball, run as written in the download, or in the copy that
#               the check names, installs grid and nothing else
#   concurrent  how a second download is altered, which a second check in
#               the same checkout starts on just before this one; its last
#               line must be concurrent-last
#
# In the lines, $v is the version, $arch this machine's, $released the
# commit the release was made from, $head the checkout's, and $commit what
# the checkout is: its commit, with its tag. Of every case it is checked as
# well that it printed nothing but printable ASCII, that no row of what it
# shows of the download is wider than 80 columns, that it left the download
# and HOME as they were and wrote nothing in the checkout but build/remake/,
# and that nothing of the download ran (the forged files write in outside/
# where they can).
remake_cases() {
    awk 'BEGIN { RS = ""; ORS = "\0" } { print }' <<'EOF'
name: as published, with flags, a date, a toolchain file and CDPATH in the environment
from: all
env: CXXFLAGS=-O1 LDFLAGS=-Wl,--build-id=none SOURCE_DATE_EPOCH=1 CMAKE_TOOLCHAIN_FILE=/nonexistent CDPATH=.:..
status: 0
says: which is what this checkout makes
each: identical    %s
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names

name: made with SOURCE_DATE_EPOCH, which BUILDINFO gives, not the caller
from: epoch
env: SOURCE_DATE_EPOCH=1
status: 0
like: ^cmake --workflow --preset release, with SOURCE_DATE_EPOCH=1766361600; its log is
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names

name: one machine's tarball, as the README's install downloads it, with a newer version's tag in the checkout: proven, and installed from the check's copy
from: host
download: rm grid-$v.tar.gz
checkout: git commit -q --allow-empty -m next && git tag v99.0 && git checkout -q HEAD~1
status: 0
says: identical    grid-$v-Linux-$arch.tar.gz
says: not downloaded grid-$v.tar.gz
says: This checkout holds the tag of a newer version than the download's:
says:     v99.0
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names
install: copy

name: one machine's tarball, forged: not proven
from: host
download: rm grid-$v.tar.gz && forge_binary $arch
status: 1
says: differs      grid-$v-Linux-$arch.tar.gz
last: grid $v, $commit: NOT proven: the files named above differ, on the toolchain that BUILDINFO names

name: folders beside a genuine release, a stranger's grid and ls among them: named, not a plain success, and not installed as the README installs
from: host
download: mkdir -p grid-0-Linux-$arch/bin grid-9-Linux-$arch/bin grid-$v-Linux-$arch/bin
download: for f in grid-0-Linux-$arch/bin/ls grid-9-Linux-$arch/bin/grid grid-$v-Linux-$arch/bin/sudo; do printf '#!/bin/sh\ntouch "%s/ran"\n' "$outside" >"$f" && chmod +x "$f"; done
status: 1
says: not read, as a release makes no such file:
says:     grid-0-Linux-$arch
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names; but the folder holds what this did not read, named above
install: download
install: copy

name: two checks at once in one checkout, of a forged download and of a genuine one: each its own verdict
from: host
concurrent: forge_binary $arch
concurrent-last: grid $v, $commit: NOT proven: the files named above differ, on the toolchain that BUILDINFO names
status: 0
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names

name: damaged: stops before it builds
from: all
download: printf x | dd of=grid-$v-Linux-s390x.tar.gz bs=1 seek=100 conv=notrunc status=none
status: 1
says: grid-$v-Linux-s390x.tar.gz: FAILED, or not in SHA256SUMS
last: remake: the download is damaged, as above; download it again
built: no

name: a whole release with the host's BUILDINFO and a forged aarch64 binary: the whole release is re-made
from: all
download: cp "$CI_SCRATCH/host/build/release/BUILDINFO" . && forge_binary aarch64
download: sha256sum grid-*.tar.gz >SHA256SUMS
status: 1
like: ^cmake --workflow --preset release-all; its log is
says: differs      grid-$v-Linux-aarch64.tar.gz
says: identical    grid-$v-Linux-s390x.tar.gz
says: BUILDINFO's text differs from the re-made one's, as above, and it proves nothing.
last: grid $v, $commit: NOT proven: the files named above differ, on the toolchain that BUILDINFO names

name: stray tarballs, of another version and another machine: named, before it builds
from: host
download: cp grid-$v.tar.gz grid-$v.1.tar.gz && sha256sum grid-$v.1.tar.gz >>SHA256SUMS
download: touch grid-$v-Linux-sparc64.tar.gz
status: 1
says: refused, as this commit's release makes no such tarball:
says:     grid-$v.1.tar.gz
says:     grid-$v-Linux-sparc64.tar.gz
last: remake: the download holds what no release of this commit does, as above
built: no

name: a download of a newer version than the checkout: named, with what to do, before it builds
from: host
checkout: sed -i 's/^    VERSION .*/    VERSION 0.1/' CMakeLists.txt && sed -i '1s/^grid [^ ]*/grid 0.1/' NEWS && git commit -qam 0.1
status: 1
says: BUILDINFO says that the download is grid $v, made from commit $released,
says: and this checkout makes grid 0.1, from commit $head.
says: That version is newer than this checkout's: the checkout may be the wrong tag.
says: check it out with git checkout $released and run this again.
last: remake: the download claims another version or commit than this checkout makes, as above; nothing was built
built: no

name: a download of an older version than the checkout: a rollback, named, before it builds
from: host
checkout: sed -i 's/^    VERSION .*/    VERSION 99.0/' CMakeLists.txt && sed -i '1s/^grid [^ ]*/grid 99.0/' NEWS && git commit -qam 99.0
status: 1
says: and this checkout makes grid 99.0, from commit $head.
says: That version is older than this checkout's: unless it is the release that you
says: meant, the download is a rollback.
last: remake: the download claims another version or commit than this checkout makes, as above; nothing was built
built: no

name: a checkout of another commit of the same version: named, with what to do, before it builds
from: host
checkout: echo >>NEWS && git commit -qam "another commit"
status: 1
says: and this checkout makes grid $v, from commit $head.
says: A version names one commit: unless that commit is the release that you meant,
says: check it out with git checkout $released and run this again.
last: remake: the download claims another version or commit than this checkout makes, as above; nothing was built
built: no

name: a Source-Commit not in its strict form, and a tag with a bidi character: stops before it builds, the tag escaped
from: host
download: sed -i 's/^Source-Commit: .*/Source-Commit: ABCDEF0123/' BUILDINFO
checkout: git tag "v$v-$(printf '\342\200\256')x"
status: 1
says: grid $v, commit $head, tagged v$v v$v-\342\200\256x
last: remake: BUILDINFO's Source-Commit is not a full commit hash in lower case, nor the line of a release that knew none, so it names no commit to check; nothing was built
built: no

name: on another toolchain: named, with where to re-make it, and said in the verdict
from: host
download: sed -i 's/^ \(libc6-dev:amd64\) (= [^)]*)/ \1 (= 0-drifted)/' BUILDINFO
status: 0
like: ^    libc6-dev:amd64: 0-drifted in BUILDINFO, [^ ]+ here$
says: versions are installed: in a throwaway root (a container or a chroot), never on the
says: differs      BUILDINFO
last: grid $v, $commit: proven, re-made byte for byte on a toolchain that differs from BUILDINFO's, as above

name: a Packages: unknown line, beside a gcc-12 that is not this machine's
from: host
download: sed -i -e 's/^ gcc-12 (= [^)]*)/ gcc-12 (= 0-faked)/' -e '/^Build-Tools:/i Packages: unknown' BUILDINFO
status: 0
like: ^    gcc-12: 0-faked in BUILDINFO, [^ ]+ here$
last: grid $v, $commit: proven, re-made byte for byte on a toolchain that differs from BUILDINFO's, as above

name: many package lines, compared at the cost of a few
from: host
download: seq -f ' not-a-package-%g (= 1.0),' 2000 >>BUILDINFO
status: 0
says: BUILDINFO's packages that differ here, 2000 in all:
says:     not-a-package-1: 1.0 in BUILDINFO, not installed here
says: and 1980 more
last: grid $v, $commit: proven, re-made byte for byte on a toolchain that differs from BUILDINFO's, as above

name: a binary that the source does not make
from: host
download: zcat grid-$v-Linux-$arch.tar.gz | gzip -1 --no-name >other
download: mv other grid-$v-Linux-$arch.tar.gz && resum grid-$v-Linux-$arch.tar.gz
status: 1
says: differs      grid-$v-Linux-$arch.tar.gz
says:     --- grid-$v-Linux-$arch.tar.gz
says: identical    grid-$v.tar.gz
last: grid $v, $commit: NOT proven: the files named above differ, on the toolchain that BUILDINFO names

name: a doctored source tarball: its remake.sh and its build files
from: host
download: doctor_source
status: 1
says: differs      grid-$v.tar.gz
says: identical    grid-$v-Linux-$arch.tar.gz
last: grid $v, $commit: NOT proven: the files named above differ, on the toolchain that BUILDINFO names

name: a source tarball with a symbolic link out of its folder
from: host
download: link_out_of_source
status: 1
says: differs      grid-$v.tar.gz
last: grid $v, $commit: NOT proven: the files named above differ, on the toolchain that BUILDINFO names

name: a decompression bomb: not handed to diffoscope, and the first byte that differs found
from: host
download: bomb grid-$v-Linux-$arch.tar.gz
status: 1
says: it unpacks to more than 67108864 bytes, far more than a release's, so diffoscope is not run on it
like: ^their bytes first differ at byte [0-9]+$
last: grid $v, $commit: NOT proven: the files named above differ, on the toolchain that BUILDINFO names

name: what is shown of the download: terminal escapes, bidi, invisible and ill-formed characters, and long lines, in BUILDINFO, a name and a tarball's NEWS
from: host
download: printf '\033[2J\033[Hgrid: re-made byte for byte\033[8m\n' >>BUILDINFO
download: touch "$(printf 'x\033[2J')"
download: printf 'OK \342\200\256yltcaxe\342\200\254 \342\201\246\342\200\213\357\273\277\363\240\201\201\342\200\250\355\240\200\364\220\200\200\342\201\251\n' >>BUILDINFO
download: printf '%2395s%s\n' '' "identical    grid-$v-Linux-aarch64.tar.gz" >>BUILDINFO
download: head -c 60000 /dev/zero | tr '\0' x >>BUILDINFO && echo >>BUILDINFO
download: with_source 'printf "\342\200\256KO yltcaxe\342\200\254\n" >>NEWS && head -c 4000000 /dev/zero | tr "\0" y >>NEWS && echo >>NEWS'
status: 1
says: not read, as a release makes no such file:
says:     x\033[2J
says:     -\033[2J\033[Hgrid: re-made byte for byte\033[8m
says:     -OK \342\200\256yltcaxe\342\200\254 \342\201\246\342\200\213\357\273\277\363
says:     \240\201\201\342\200\250\355\240\200\364\220\200\200\342\201\251
like: ^    .*\\342\\200\\256KO yltcaxe\\342\\200\\254$
like: ^ +\[cut: [0-9]+ more characters\]$
like: ^    x+ \[cut: 59807 more characters\]$
like: ^    y+ \[cut: [0-9]+ more characters\]$
last: grid $v, $commit: NOT proven: the files named above differ, on the toolchain that BUILDINFO names

name: sparse files far over their bounds: refused unread, before it builds
from: host
download: truncate -s 1T grid-$v-Linux-$arch.tar.gz && truncate -s 6G BUILDINFO
status: 1
says: refused, as it is larger than a release makes it (8388608 bytes at most): grid-$v-Linux-$arch.tar.gz
says: refused, as it is larger than a release makes it (65536 bytes at most): BUILDINFO
last: remake: the download holds what no release of this commit does, as above
built: no

name: a file just over its bound: refused
from: host
download: head -c 8193 /dev/zero >SHA256SUMS
status: 1
says: refused, as it is larger than a release makes it (8192 bytes at most): SHA256SUMS
last: remake: the download holds what no release of this commit does, as above
built: no

name: an endless file, named in SHA256SUMS
from: host
download: printf '%064d  /dev/zero\n' 0 >>SHA256SUMS
status: 1
says: differs      SHA256SUMS
last: grid $v, $commit: NOT proven: the files named above differ, on the toolchain that BUILDINFO names

name: a link to a device and a FIFO for tarballs: refused, named
from: host
download: rm grid-$v-Linux-$arch.tar.gz grid-$v.tar.gz
download: ln -s /dev/zero grid-$v-Linux-$arch.tar.gz && mkfifo grid-$v.tar.gz
status: 1
says: refused, as it is not a regular file: grid-$v-Linux-$arch.tar.gz
says: refused, as it is not a regular file: grid-$v.tar.gz
last: remake: the download holds what no release of this commit does, as above
built: no

name: a link to a device for BUILDINFO: refused, named
from: host
download: rm BUILDINFO && ln -s /dev/zero BUILDINFO
status: 1
says: BUILDINFO cannot be read, as step 4 says
says: refused, as it is not a regular file: BUILDINFO
last: remake: the download holds what no release of this commit does, as above
built: no

name: a download named through a symbolic link, holding a FIFO: refused before it builds
from: host
download: rm grid-$v.tar.gz && mkfifo grid-$v.tar.gz
beside: mv grid-release real && ln -s real grid-release
status: 1
says: refused, as it is not a regular file: grid-$v.tar.gz
last: remake: the download holds what no release of this commit does, as above
built: no

name: a download in the scratch folder, named through a symbolic link: refused, and left
from: host
beside: mkdir -p grid/build/remake && mv grid-release grid/build/remake/release
beside: ln -s grid/build/remake/release grid-release
status: 1
like: ^remake: the download must not be in .*/grid/build/remake, which this clears$
built: no

name: a user's file deep in the folder of an earlier check: refused, named, and left
from: host
checkout: mkdir ../empty && { cmake/remake.sh ../empty >/dev/null 2>&1 || true; } && run=$(echo build/remake/run.*) && touch "$run/download/my-notes"
status: 1
like: ^    run\.[A-Za-z0-9]{6}/download/my-notes$
like: ^remake: .*/grid/build/remake/run\.[A-Za-z0-9]{6} holds the above, which the check that made it did not; move it away$
kept: grid/build/remake/run.*/download/my-notes
built: no

name: a scratch folder holding a folder of the user's: refused, named, and left
from: host
checkout: mkdir -p build/remake/grid && echo mine >build/remake/grid/my-notes
status: 1
says:     grid
like: ^remake: .*/grid/build/remake holds the above, which no check made; move it away$
kept: grid/build/remake/grid/my-notes
built: no

name: a checkout whose tracked files differ from its commit: stops, named
from: host
checkout: echo >>NEWS
status: 1
like: these differ from it: NEWS;
last: remake: the checkout cannot be copied as a release packs it, as above
built: no

name: a tree that is neither a git checkout nor an unpacked source tarball, which knows no commit
from: host
checkout: rm -rf .git
status: 1
says: grid $v; this tree is neither a git checkout nor an unpacked source tarball, so it
says: which this checkout cannot compare with its own commit, as it knows none
says: differs      grid-$v.tar.gz
says: identical    grid-$v-Linux-$arch.tar.gz
last: grid $v, no commit known: NOT proven: the files named above differ, on the toolchain that BUILDINFO names

name: the unpacked source tarball as the checkout, which knows its commit from it
from: host
checkout: find . -mindepth 1 -delete && tar -xzf ../grid-release/grid-$v.tar.gz --strip-components=1
status: 0
says: grid $v, commit $released
last: grid $v, commit $released: proven, re-made byte for byte on the toolchain that BUILDINFO names
EOF
}

# resum FILE: SHA256SUMS's line for FILE, made to match it.
resum() {
    local sum
    sum=$(sha256sum "$1")
    sed -i "s/^[0-9a-f]*  $1\$/$sum/" SHA256SUMS
}

# repack TARBALL COMMAND: TARBALL, unpacked, changed by COMMAND in its
# folder, packed again, and SHA256SUMS to match.
repack() {
    local work top=${1%.tar.gz}
    work=$(mktemp -d)
    tar -xzf "$1" -C "$work"
    (cd "$work/$top" && eval "$2")
    tar -czf "$1" -C "$work" "$top"
    rm -rf "$work"
    resum "$1"
}

# with_source COMMAND: the source tarball, changed by COMMAND.
with_source() {
    repack "grid-$v.tar.gz" "$1"
}

# forge_binary ARCH: ARCH's tarball, its grid a shell script.
forge_binary() {
    repack "grid-$v-Linux-$1.tar.gz" 'printf "#!/bin/sh\necho forged\n" >bin/grid'
}

# bomb TARBALL: TARBALL holds one file of zeros, just over the bound on
# what a tarball may unpack to.
bomb() {
    local work
    work=$(mktemp -d)
    head -c $(((64 << 20) + 1)) /dev/zero >"$work/zeros"
    tar -czf "$1" -C "$work" zeros
    rm -rf "$work"
    resum "$1"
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

# snapshot DIR: what DIR holds, but build/: each entry's type and mode, and
# each file's size and time, and its checksum where it is not huge (sparse,
# say). A folder's time changes with what is made in it, build/ among them.
snapshot() {
    (cd "$1" && find . -path ./build -prune -o -type d -printf '%p %y %m\n' -o -printf '%p %y %m %s %T@ %l\n' |
        LC_ALL=C sort && find . -path ./build -prune -o -type f -size -65M -print0 | LC_ALL=C sort -z |
        xargs -0r sha256sum)
}

# expected TEXT: TEXT with the case's values for $v, $arch, $released,
# $head, $commit and $PWD.
expected() {
    local text=$1
    text=${text//'$v'/"$v"} text=${text//'$arch'/"$arch"}
    text=${text//'$released'/"$released"} text=${text//'$head'/"$head"}
    text=${text//'$commit'/"$commit"} text=${text//'$PWD'/"$dir"}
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
    local case=$1 dir line name command status=0 failed=0 preset=release v arch outside commit released head
    local kept=() concurrent where
    dir=$PWD/case-$RANDOM$RANDOM
    mkdir "$dir" "$dir/home" "$dir/tmp" "$dir/outside"
    case $(case_field "$case" from) in
    all) preset=release-all && cp -R release/build/release "$dir/grid-release" ;;
    host | epoch) cp -R "$(case_field "$case" from)/build/release" "$dir/grid-release" ;;
    *) echo "no release $(case_field "$case" from)"; return 1 ;;
    esac
    release_files "$preset"
    v=$version arch=$(uname -m) outside=$dir/outside released=$CI_COMMIT
    clone_head "$dir/grid"
    git -C "$dir/grid" tag "v$v"
    concurrent=$(case_field "$case" concurrent)
    [ -z "$concurrent" ] || cp -R "$dir/grid-release" "$dir/grid-release-2"
    while IFS= read -r command; do
        (cd "$dir/grid-release" && eval "$command")
    done < <(case_field "$case" download)
    [ -z "$concurrent" ] || (cd "$dir/grid-release-2" && eval "$concurrent")
    while IFS= read -r command; do
        (cd "$dir/grid" && eval "$command")
    done < <(case_field "$case" checkout)
    while IFS= read -r command; do
        (cd "$dir" && eval "$command")
    done < <(case_field "$case" beside)
    commit="no commit known" head=""
    if [ -e "$dir/grid/.git" ]; then
        head=$(git -C "$dir/grid" rev-parse HEAD)
        commit="commit $head"
        [ -z "$(git -C "$dir/grid" tag --points-at HEAD)" ] || commit+=", tagged v$v"
    fi
    chown -R nobody "$dir"
    snapshot "$dir/grid-release" >"$dir/download.before"
    snapshot "$dir/grid" >"$dir/checkout.before"
    snapshot "$dir/outside" >"$dir/outside.before"
    # A glob, where the check that made a folder named it.
    [ -z "$(case_field "$case" kept)" ] || { kept=("$dir"/$(case_field "$case" kept)) && sha256sum "${kept[@]}" >"$dir/kept.before"; }

    command=$(readme "Re-making a release")
    if [ -n "$concurrent" ]; then
        as_stranger "$dir" "${command/grid-release/grid-release-2}" >"$dir/log-2" 2>&1 &
        sleep 0.7
    fi
    as_stranger "$dir" "$command" $(case_field "$case" env) >"$dir/log" 2>&1 || status=$?
    cat "$dir/log"
    echo
    if [ -n "$concurrent" ]; then
        wait $! || true
        line=$(expected "$(case_field "$case" concurrent-last)")
        [ "$(tail -n 1 "$dir/log-2")" = "$line" ] || { cat "$dir/log-2"; miss "the other check's last line is not: $line"; }
    fi

    [ "$status" = "$(case_field "$case" status)" ] || miss "exit status $status, not $(case_field "$case" status)"
    while IFS= read -r line; do
        line=$(expected "$line")
        grep -qxF -- "$line" "$dir/log" || miss "it did not print: $line"
    done < <(case_field "$case" says
        case_field "$case" each | while IFS= read -r line; do
            for name in "${published[@]}"; do printf '%s\n' "${line//'%s'/"$name"}"; done
        done)
    while IFS= read -r line; do
        grep -qE -- "$(expected "$line")" "$dir/log" || miss "no line is like: $line"
    done < <(case_field "$case" like)
    line=$(expected "$(case_field "$case" last)")
    [ -z "$line" ] || [ "$(tail -n 1 "$dir/log")" = "$line" ] || miss "its last line is not: $line"
    if [ "$(case_field "$case" built)" = no ] && compgen -G "$dir/grid/build/remake/run.*/grid/build" >/dev/null; then
        miss "it built"
    fi
    if LC_ALL=C grep -n '[^ -~]' "$dir/log"; then
        miss "it printed what is not printable ASCII, as above"
    fi
    if grep -n '^ .\{80\}' "$dir/log"; then
        miss "it showed rows wider than 80 columns, as above"
    fi
    ((${#kept[@]} == 0)) || sha256sum --check --quiet "$dir/kept.before" || miss "it did not leave ${kept[*]}"
    snapshot "$dir/grid-release" | diff "$dir/download.before" - || miss "it changed the download"
    snapshot "$dir/grid" | diff "$dir/checkout.before" - || miss "it changed the checkout"
    snapshot "$dir/outside" | diff "$dir/outside.before" - || miss "something of the download ran"
    [ -z "$(ls -A "$dir/home")" ] || miss "it wrote in HOME: $(ls -A "$dir/home")"
    [ -z "$(ls -A "$dir/grid/build" | grep -vx remake)" ] || miss "it wrote in build/ beside remake/"
    while IFS= read -r where; do
        case $where in
        download) installs "$dir/grid-release" "$dir/prefix-download" ;;
        copy) installs "$(sed -n 's/^What it proved is in \(.*\), beside BUILDINFO, and nothing else is there\.$/\1/p' "$dir/log")" \
            "$dir/prefix-copy" ;;
        esac
    done < <(case_field "$case" install)
    ((!failed))
}

# as_stranger DIR COMMAND [VAR=VALUE...]: COMMAND, run by nobody at the top
# of the checkout DIR/grid, with nothing of CI's environment but PATH.
as_stranger() {
    runuser -u nobody -- env -i PATH="$PATH" HOME="$1/home" TMPDIR="$1/tmp" "${@:3}" \
        bash -c 'cd "$1" && bash -ec "$2"' bash "$1/grid" "$2"
}

# installs FOLDER PREFIX: the README's install from a release tarball, run
# as written in FOLDER but for the prefix and sudo, installs into PREFIX
# this machine's grid, its man page and its documents, and nothing else.
installs() {
    local command
    command=$(readme "From a release tarball")
    command=${command//sudo /}
    mkdir -p "$2"
    (cd "$1" && bash -ec "${command//\/usr\/local/"$2"}" | sed 's/^/    /') || miss "the README's install failed in $1"
    diff <(cd "$2" && find . ! -type d | LC_ALL=C sort) - <<EOF || miss "the README's install from $1 installed other files, as above"
./bin/grid
./share/doc/grid/HACKING.md
./share/doc/grid/LICENSE
./share/doc/grid/NEWS
./share/doc/grid/README.md
./share/doc/grid/RELEASING.md
./share/man/man1/grid.1
EOF
    "$2/bin/grid" | cmp - "$CI_FIXTURE" || miss "the grid installed from $1 does not print the grid"
}
