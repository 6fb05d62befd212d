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
#               in reproduced.bash), host or epoch (host/ and epoch/, made by
#               host_releases)
#   download    how the download is altered: shell commands run in it
#   checkout    how the checkout is altered: shell commands run in it
#   beside      shell commands run, after those, in the folder of both
#   env         the command's environment, beside PATH, HOME and TMPDIR
#   status      its exit status
#   says        a line it must print, whole; like: a line, as a regular
#               expression; not: a line that none may match, as one; each:
#               a line for each tarball the release makes, and SHA256SUMS (%s)
#   last        its last line on standard output, where it matters
#   built       no, where it must stop before it builds
#   kept        a file, in the folder of both, that it must leave as it was
#   install     download or copy: the README's install from a release
#               tarball, run as written in the download, or in the copy that
#               the check names, installs grid and nothing else
#   concurrent  how a second download is altered, which a second check in
#               the same checkout starts on, and is re-making, when this one
#               starts; its last line must be concurrent-last
#   interrupt   a signal that the check is sent, as Ctrl-C sends SIGINT, once
#               its re-make has begun, as the log shows: it must end within
#               five seconds, and no process of the re-make outlive it
#   during      shell commands run in the download once the re-make has begun
#   user        private: the check is run by a user whose private group has
#               it alone, as useradd --user-group makes, not by nobody
#
# In the lines, $v is the version, $arch this machine's, $released the
# commit the release was made from, $head the checkout's, $earlier the
# commit before it, $fork a branch's name of 64 hex digits, $outside a
# folder where the forged files write, $epoch the epoch's release's
# SOURCE_DATE_EPOCH, $first and $second the first two packages of the
# download's BUILDINFO, $sums_bound and $tarball_bound the bounds of
# SHA256SUMS and a tarball, and $commit what the checkout is: its commit,
# with its tag. Of every case it is checked as
# well that it printed nothing but printable ASCII, that no row of what it
# shows of the download is wider than 80 columns, that it left the download
# and HOME as they were and wrote nothing in the checkout but build/remake/,
# and that nothing of the download ran (the forged files write in outside/
# where they can).
#
# Run on its own, by any user, it makes a host release and one with
# SOURCE_DATE_EPOCH from HEAD, and runs the cases that need no more, those
# whose names PATTERN (grep -E) matches:
#
#   bash .ci/remake.bash [PATTERN]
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
like: ^cmake --workflow --preset release, with SOURCE_DATE_EPOCH=$epoch, as the download chooses; its log is
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names

name: one machine's tarball, as the README's install downloads it, with a newer version's tag in the checkout: proven, and installed from the check's copy
from: host
download: rm grid-$v.tar.gz
checkout: git commit -q --allow-empty -m next && git tag v99.0 && git checkout -q HEAD~1
status: 0
says: identical    grid-$v-Linux-$arch.tar.gz
says: not downloaded: grid-$v.tar.gz
like: ^This checkout holds the tag of a newer version, v99\.0: unless you meant this older one,
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names
install: copy

name: one machine's tarball, forged: not proven, where it first differs, and how to see the rest
from: host
download: rm grid-$v.tar.gz && forge_binary $arch
status: 1
like: ^differs      grid-$v-Linux-$arch\.tar\.gz, from byte [0-9]+$
like: ^to see how: diffoscope .*/download/grid-$v-Linux-$arch\.tar\.gz .*/build/release/grid-$v-Linux-$arch\.tar\.gz$
last: grid $v, $commit: NOT proven: the files named above differ, on the toolchain that BUILDINFO names

name: folders beside a genuine release, a stranger's grid and ls among them: named, not a plain success, and not installed as the README installs
from: host
download: mkdir -p grid-0-Linux-$arch/bin grid-9-Linux-$arch/bin grid-$v-Linux-$arch/bin
download: for f in grid-0-Linux-$arch/bin/ls grid-9-Linux-$arch/bin/grid grid-$v-Linux-$arch/bin/sudo; do printf '#!/bin/sh\ntouch "%s/ran"\n' "$outside" >"$f" && chmod +x "$f"; done
status: 1
says: not read, as this commit's release makes no such file:
says:     grid-0-Linux-$arch
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names; but the folder holds what this did not read, named above
install: download
install: copy

name: two checks at once in one checkout, of a forged download and of a genuine one, beside an earlier check's folder and a folder of the user's, which both leave
from: host
checkout: mkdir ../empty && { cmake/remake.sh ../empty >/dev/null 2>&1 || true; } && touch "$(echo build/remake/run.*)/my-notes"
checkout: mkdir build/remake/mine && echo mine >build/remake/mine/notes
concurrent: forge_binary $arch
concurrent-last: grid $v, $commit: NOT proven: the files named above differ, on the toolchain that BUILDINFO names
status: 0
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names
kept: grid/build/remake/run.*/my-notes
kept: grid/build/remake/mine/notes

name: damaged: stops before it builds, blaming the tarball
from: all
download: printf x | dd of=grid-$v-Linux-s390x.tar.gz bs=1 seek=100 conv=notrunc status=none
status: 1
says: grid-$v-Linux-s390x.tar.gz: its sum is not SHA256SUMS's
last: remake: the download is damaged, as above; download the tarballs named again
built: no

name: a SHA256SUMS cut in a line: named, before it builds, and no tarball blamed
from: host
download: head -c 100 SHA256SUMS >cut && mv cut SHA256SUMS
status: 1
last: remake: SHA256SUMS is damaged: its line 2, above, is not the sum and the name of a file of this commit's release; download SHA256SUMS again
not: its sum is not
built: no

name: a SHA256SUMS that lacks the source tarball's line: named, before it builds
from: host
download: sed -i "/  grid-$v\.tar\.gz\$/d" SHA256SUMS
status: 1
last: remake: SHA256SUMS is damaged: it lacks the line of grid-$v.tar.gz, which the release that it lists publishes, or the download holds; download SHA256SUMS again
built: no

name: a whole release with the host's BUILDINFO and a forged aarch64 binary: the whole release is re-made, and its toolchain is not BUILDINFO's
from: all
download: cp "$CI_SCRATCH/host/build/release/BUILDINFO" . && forge_binary aarch64
download: sha256sum grid-*.tar.gz >SHA256SUMS
status: 1
like: ^cmake --workflow --preset release-all, as the download chooses; its log is
like: ^differs      grid-$v-Linux-aarch64\.tar\.gz, from byte
says: identical    grid-$v-Linux-s390x.tar.gz
says: BUILDINFO's text differs from the re-made one's, and it proves nothing:
like: ^    g\+\+-12-aarch64-linux-gnu: not in BUILDINFO, [^ ]+ here$
last: grid $v, $commit: NOT proven: the files named above differ, on a toolchain that differs from BUILDINFO's, as above

name: a forged Build-Command, which chooses nothing: SHA256SUMS says what is re-made
from: host
download: sed -i 's/^Build-Command: .*/Build-Command: cmake --workflow --preset release-all/' BUILDINFO
status: 0
like: ^cmake --workflow --preset release, as the download chooses; its log is
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names

name: stray tarballs, of another version and another machine, one in SHA256SUMS: named, and SHA256SUMS refused, before it builds
from: host
download: cp grid-$v.tar.gz grid-$v.1.tar.gz && sha256sum grid-$v.1.tar.gz >>SHA256SUMS
download: touch grid-$v-Linux-sparc64.tar.gz
status: 1
says: not read, as this commit's release makes no such file:
says:     grid-$v-Linux-sparc64.tar.gz
says:     grid-$v.1.tar.gz
last: remake: SHA256SUMS is damaged: its line 3, above, is not the sum and the name of a file of this commit's release; download SHA256SUMS again
built: no

name: a download of a newer version than the checkout: named, with what to do, before it builds
from: host
checkout: sed -i 's/^set(grid_version .*)/set(grid_version 0.1)/' cmake/manifest.cmake && sed -i '1s/^grid [^ ]*/grid 0.1/' NEWS && git commit -qam 0.1
status: 1
says: BUILDINFO says that the download is grid $v, made from commit $released,
says: and this checkout makes grid 0.1, from commit $head.
says: That version is newer than this checkout's: the checkout may be the wrong tag.
says: grid announced), check it out with git checkout --detach '$released^{commit}',
last: remake: the download claims another version or commit than this checkout makes, as above
built: no

name: a download of an older version than the checkout: a rollback, named, before it builds
from: host
checkout: sed -i 's/^set(grid_version .*)/set(grid_version 99.0)/' cmake/manifest.cmake && sed -i '1s/^grid [^ ]*/grid 99.0/' NEWS && git commit -qam 99.0
status: 1
says: and this checkout makes grid 99.0, from commit $head.
says: That version is older than this checkout's: unless meant, it is a rollback.
last: remake: the download claims another version or commit than this checkout makes, as above
built: no

name: a checkout of another commit of the same version, which the clone does not hold: named, with what to do, before it builds
from: host
checkout: echo >>NEWS && git commit -qam "another commit" && git tag -d "v$v" >/dev/null
download: sed -i "s/^Source-Commit: .*/Source-Commit: $(printf '%040d' 7)/" BUILDINFO
status: 1
says: and this checkout makes grid $v, from commit $head.
says: This clone does not hold that commit: fetch it from grid's own repository first.
says: A version names one commit, so the download is not this checkout's release.
last: remake: the download claims another version or commit than this checkout makes, as above
built: no

name: a commit that a fork's branch, named with 64 hex digits, would pass for in a SHA-1 clone: no checkout advised
from: host
checkout: git checkout -q -b fork && git commit -q --allow-empty -m fork && git branch "$fork" && git checkout -q "v$v" && git tag -d "v$v" >/dev/null
download: sed -i "s/^Source-Commit: .*/Source-Commit: $fork/" BUILDINFO
status: 1
says: That is no hash of this clone's kind, of 40 digits, so it names no commit here.
not: git checkout
last: remake: the download claims another version or commit than this checkout makes, as above
built: no

name: an earlier commit that claims the version whose tag names the checkout: not that release, and no checkout advised
from: host
download: sed -i "s/^Source-Commit: .*/Source-Commit: $earlier/" BUILDINFO
status: 1
says: This clone's tag v$v names commit $released, so the download is not that release.
not: git checkout
last: remake: the download claims another version or commit than this checkout makes, as above
built: no

name: this checkout's commit with another version: a BUILDINFO that contradicts itself
from: host
download: sed -i 's/^Version: .*/Version: 0.9/' BUILDINFO
status: 1
last: remake: which is grid $v, not 0.9: BUILDINFO contradicts itself, so it is no release of grid
built: no

name: a Version of 30,001 parts: shown bounded and escaped, before it builds
from: host
download: sed -i "s/^Version: .*/Version: $(printf '1.%.0s' $(seq 30000))1/" BUILDINFO
status: 1
like: ^    1\.1\.1\.1
last: remake: BUILDINFO's Version, above, is not a version, so it names no release to check
built: no

name: a Source-Commit not in its strict form, and a tag with a bidi character: stops before it builds, the tag escaped
from: host
download: sed -i 's/^Source-Commit: .*/Source-Commit: ABCDEF0123/' BUILDINFO
checkout: git tag "v$v-$(printf '\342\200\256')x"
status: 1
says: grid $v, commit $head, tagged v$v v$v-\342\200\256x
last: remake: BUILDINFO's Source-Commit, above, is not a full commit hash, so it names no commit
built: no

name: on another toolchain, a package that differs and one that BUILDINFO lacks, each named both ways, with where to re-make it, and said in the verdict
from: host
download: sed -i -e "s/^ \($first\) (= [^)]*)/ \1 (= 0-drifted)/" -e "/^ $second (= /d" BUILDINFO
status: 0
like: ^    $first: 0-drifted in BUILDINFO, [^ ]+ here$
like: ^    $second: not in BUILDINFO, [^ ]+ here$
says: versions are: in a container or virtual machine with user namespaces, not a chroot,
says: BUILDINFO's text differs from the re-made one's, and it proves nothing:
last: grid $v, $commit: proven, re-made byte for byte on a toolchain that differs from BUILDINFO's, as above

name: many package lines, compared at the cost of a few, and shown cut
from: host
download: seq -f ' not-a-package-%g (= 1.0),' 2000 >>BUILDINFO
status: 0
says: the packages that differ, 2000 in all:
says:     not-a-package-1: 1.0 in BUILDINFO, not here
like: ^    \[cut: [0-9]+ more\]$
last: grid $v, $commit: proven, re-made byte for byte on a toolchain that differs from BUILDINFO's, as above

name: a binary that the source does not make, and a doctored source tarball: its remake.sh and its build files
from: host
download: zcat grid-$v-Linux-$arch.tar.gz | gzip -1 --no-name >other
download: mv other grid-$v-Linux-$arch.tar.gz && resum grid-$v-Linux-$arch.tar.gz && doctor_source
status: 1
like: ^differs      grid-$v-Linux-$arch\.tar\.gz, from byte
like: ^differs      grid-$v\.tar\.gz, from byte
last: grid $v, $commit: NOT proven: the files named above differ, on the toolchain that BUILDINFO names

name: a source tarball with a symbolic link out of its folder
from: host
download: link_out_of_source
status: 1
like: ^differs      grid-$v\.tar\.gz, from byte
last: grid $v, $commit: NOT proven: the files named above differ, on the toolchain that BUILDINFO names

name: what is shown of the download: terminal escapes, bidi, invisible and ill-formed characters, and long lines, in BUILDINFO and a name
from: host
download: printf '\033[2J\033[Hgrid: re-made byte for byte\033[8m\n' >>BUILDINFO
download: touch "$(printf 'x\033[2J')"
download: printf 'OK \342\200\256yltcaxe\342\200\254 \342\201\246\342\200\213\357\273\277\363\240\201\201\342\200\250\355\240\200\364\220\200\200\342\201\251\n' >>BUILDINFO
download: printf '%2395s%s\n' '' "identical    grid-$v-Linux-aarch64.tar.gz" >>BUILDINFO
download: head -c 60000 /dev/zero | tr '\0' x >>BUILDINFO && echo >>BUILDINFO
status: 1
says: not read, as this commit's release makes no such file:
says:     x\033[2J
says:     -\033[2J\033[Hgrid: re-made byte for byte\033[8m
like: ^    -OK \\342\\200\\256yltcaxe\\342\\200\\254 
like: ^    \[cut: [0-9]+ more\]$
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names; but the folder holds what this did not read, named above

name: an interrupted re-make: said to be, and no verdict
from: host
interrupt: INT
status: 1
not: proven
last: remake: stopped by a signal, so it says nothing of the download

name: a re-make sent SIGTERM: ended at once, with its build
from: host
interrupt: TERM
status: 1
last: remake: stopped by a signal, so it says nothing of the download

name: a re-make sent SIGQUIT: ended at once, with its build, and nothing said to be missing
from: host
interrupt: QUIT
status: 1
not: lacks
last: remake: stopped by a signal, so it says nothing of the download

name: a re-make sent SIGUSR1: ended at once, with its build, and a verdict line
from: host
interrupt: USR1
status: 1
last: remake: stopped by a signal, so it says nothing of the download

name: a PATH with . and an empty entry first, in a download that holds its own find, cmp, mkdir and sed: none of them runs
from: host
download: for f in find cmp mkdir sed; do printf '#!/bin/sh\ntouch "%s/ran-%s"\n' "$outside" "$f" >"$f" && chmod +x "$f"; done
env: PATH=.::/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin
status: 1
says: not read, as this commit's release makes no such file:
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names; but the folder holds what this did not read, named above

name: a branch named by the release's hash, on a commit of its own: named, and the advice names the commit as no ref can stand for it, and its tag
from: host
checkout: git tag -d "v$v" >/dev/null && git tag "release-$v" && git commit -q --allow-empty -m forged && git branch "$released"
status: 1
says: Refs of this clone are named by that hash, which git checkout of the hash alone would take for it: refs/heads/$released
says: In this clone, that commit is tagged release-$v.
says: grid announced), check it out with git checkout --detach '$released^{commit}',
last: remake: the download claims another version or commit than this checkout makes, as above
built: no

name: a tag whose name ends in a $: shown whole
from: host
checkout: git tag "v$v\$"
status: 0
says: grid $v, commit $head, tagged v$v v$v$

name: a name that holds a newline, there from the start: one name, shown escaped, and not said to have come
from: host
download: touch "$(printf 'planted\nf SHA256SUMS')"
status: 1
says:     planted\nf SHA256SUMS
not: came into the folder
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names; but the folder holds what this did not read, named above

name: a name that holds a newline, planted as it re-makes: seen, and no plain proof
from: host
during: touch "$(printf 'planted\nf SHA256SUMS')"
status: 1
says: came into the folder while this ran, and not read:
says:     planted\nf SHA256SUMS
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names; but the folder holds what this did not read, named above

name: a download whose real path holds a terminal escape: shown escaped
from: host
beside: mv grid-release "$(printf 'dl\033[2J')" && ln -s "$(printf 'dl\033[2J')" grid-release
status: 0
like: ^== 3\. What the download claims, in .*dl\\E\[2J'/BUILDINFO$
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names

name: a folder above the checkout that others can write: refused, named, before it builds
from: host
beside: chmod 777 .
status: 1
like: ^remake: .*/case-[0-9]+ is another user's, or others can write it; make it yours alone$
built: no

name: a build/ that the user's private group can write, as umask 0002 makes it: proven
from: host
user: private
checkout: mkdir -m 775 build
status: 0
last: grid $v, $commit: proven, re-made byte for byte on the toolchain that BUILDINFO names

name: a partial clone that lacks the commit claimed, which its remote holds: named, and nothing fetched
from: host
download: git clone -q --bare ../grid ../remote.git && later=$(git -C ../remote.git commit-tree -p HEAD -m later "HEAD^{tree}") && git -C ../remote.git update-ref refs/heads/later "$later" && sed -i "s/^Source-Commit: .*/Source-Commit: $later/" BUILDINFO
checkout: git tag -d "v$v" >/dev/null && git remote set-url origin ../remote.git && git config core.repositoryformatversion 1 && git config extensions.partialClone origin && git config remote.origin.promisor true
status: 1
says: This clone does not hold that commit: fetch it from grid's own repository first.
last: remake: the download claims another version or commit than this checkout makes, as above
built: no

name: a SHA256SUMS with a line repeated: damaged, before it builds
from: host
download: sed -i 1p SHA256SUMS
status: 1
last: remake: SHA256SUMS is damaged: its line 2 names grid-$v-Linux-$arch.tar.gz again; download SHA256SUMS again
built: no

name: a SHA256SUMS without its last newline: damaged, before it builds
from: host
download: head -c -1 SHA256SUMS >cut && mv cut SHA256SUMS
status: 1
last: remake: SHA256SUMS is damaged: its last line has no end; download SHA256SUMS again
built: no

name: a package whose version in BUILDINFO is none: a version, not a package missing
from: host
download: sed -i "s/^ \($first\) (= [^)]*)/ \1 (= none)/" BUILDINFO
status: 0
like: ^    $first: none in BUILDINFO, [^ ]+ here$
last: grid $v, $commit: proven, re-made byte for byte on a toolchain that differs from BUILDINFO's, as above

name: a NUL in BUILDINFO's Version: damaged, before it builds
from: host
download: sed -i 's/^Version: \([0-9]*\.[0-9]*\)/Version: \1\x00/' BUILDINFO
status: 1
last: remake: BUILDINFO's first paragraph holds bytes that are not printable ASCII, so it is damaged; download it again
built: no

name: the unpacked source tarball inside another repository that tags a newer version: that tag is not the checkout's
from: host
checkout: find . -mindepth 1 -delete && tar -xzf ../grid-release/grid-$v.tar.gz --strip-components=1
beside: git init -q && git commit -q --allow-empty -m outer && git tag v99.0
status: 0
not: newer version
last: grid $v, commit $released: proven, re-made byte for byte on the toolchain that BUILDINFO names

name: a sparse tarball far over its bound, and a SHA256SUMS just over: refused unread, before it builds
from: host
download: truncate -s 1T grid-$v-Linux-$arch.tar.gz && head -c $((sums_bound + 1)) /dev/zero >SHA256SUMS
status: 1
says: refused, as it is larger than a release makes it ($tarball_bound bytes at most): grid-$v-Linux-$arch.tar.gz
says: refused, as it is larger than a release makes it ($sums_bound bytes at most): SHA256SUMS
last: remake: the download holds files that a release does not make so, as above
built: no

name: a link to a device and a FIFO for tarballs, in a download named through a symbolic link: refused, named
from: host
download: rm grid-$v-Linux-$arch.tar.gz grid-$v.tar.gz
download: ln -s /dev/zero grid-$v-Linux-$arch.tar.gz && mkfifo grid-$v.tar.gz
beside: mv grid-release real && ln -s real grid-release
status: 1
says: refused, as it is not a regular file: grid-$v-Linux-$arch.tar.gz
says: refused, as it is not a regular file: grid-$v.tar.gz
last: remake: the download holds files that a release does not make so, as above
built: no

name: a link to a device for BUILDINFO: refused, named
from: host
download: rm BUILDINFO && ln -s /dev/zero BUILDINFO
status: 1
says: refused, as it is not a regular file: BUILDINFO
last: remake: BUILDINFO is unusable, as above; download it again
built: no

name: a download in the check's own folder, named through a symbolic link: refused, and left
from: host
beside: mkdir -p grid/build/remake && mv grid-release grid/build/remake/release
beside: ln -s grid/build/remake/release grid-release
status: 1
like: ^remake: the download must not be in .*/grid/build/remake, where this writes$
built: no

name: a build/ that others can write: refused, named
from: host
checkout: mkdir -p build && chmod 777 build
status: 1
like: ^remake: .*/grid/build is another user's, or others can write it; make it yours alone$
built: no

name: a checkout whose tracked files differ from its commit: stops, named
from: host
checkout: echo >>NEWS
status: 1
like: these differ from it: NEWS;
last: remake: the checkout cannot be copied as a release packs it, as above
built: no

name: a tree that is neither a git checkout nor an unpacked source tarball: refused at once
from: host
checkout: rm -rf .git
status: 1
last: remake: this tree is neither a git checkout nor an unpacked source tarball, so it knows no commit to check a download against; check it from a clone of grid's repository at the commit that you trust, or from the unpacked source tarball
built: no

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

# The source tarball's remake.sh prints the transcript of an identical
# re-make and leaves, its CMakeLists.txt runs a command, and its publish
# step copies the download's binaries in place of those it made: each
# writes in outside/ where it runs.
doctor_source() {
    with_source '
        { echo "touch $outside/remake.sh"; echo "echo identical; exit 0"; } >cmake/remake.sh.new
        cat cmake/remake.sh >>cmake/remake.sh.new && mv cmake/remake.sh.new cmake/remake.sh
        echo "execute_process(COMMAND touch $outside/CMakeLists.txt)" >>CMakeLists.txt
        echo "file(TOUCH $outside/publish.cmake)" >>cmake/scripts/publish.cmake'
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

# expected TEXT: TEXT with the case's values for $v, $arch, $released,
# $head, $earlier, $fork, $commit and $PWD.
expected() {
    local text=$1
    text=${text//'$v'/"$v"} text=${text//'$arch'/"$arch"}
    text=${text//'$released'/"$released"} text=${text//'$head'/"$head"}
    text=${text//'$earlier'/"$earlier"} text=${text//'$fork'/"$fork"}
    text=${text//'$commit'/"$commit"} text=${text//'$PWD'/"$dir"}
    text=${text//'$epoch'/"$epoch"} text=${text//'$first'/"$first"} text=${text//'$second'/"$second"}
    text=${text//'$tarball_bound'/"$tarball_bound"} text=${text//'$sums_bound'/"$sums_bound"}
    printf '%s\n' "$text"
}

# miss WHAT: the case failed, as WHAT says.
miss() {
    printf 'case: %s\n' "$*"
    failed=1
}

# remake_field NAME: each value of NAME in the case, a line each.
remake_field() { case_field "$case" "$1"; }

# remake_case CASE: runs the case, a paragraph of remake_cases, in a folder
# of its own.
remake_case() {
    local case=$1 dir line name command status=0 failed=0 preset=release v arch outside commit
    local released head earlier fork kept=() concurrent where published=() leader env=() stranger
    local other signal began log check epoch first second sums_bound tarball_bound
    dir=$PWD/case-$RANDOM$RANDOM
    mkdir "$dir" "$dir/home" "$dir/tmp" "$dir/outside"
    case $(remake_field from) in
    all) preset=release-all && cp -R release/build/release "$dir/grid-release" ;;
    host | epoch) cp -R "$(remake_field from)/build/release" "$dir/grid-release" ;;
    *) echo "no release $(remake_field from)"; return 1 ;;
    esac
    v=$(fact version) arch=$(uname -m) outside=$dir/outside released=$CI_COMMIT
    # What the release and the build say, rather than a copy of it here.
    epoch=$(sed -n 's/^Source-Date-Epoch: //p' epoch/build/release/BUILDINFO 2>/dev/null)
    read -r first second _ < <(sed -En 's/^ ([a-z0-9.:-]+) \(= .*/\1/p' \
        "$dir/grid-release/BUILDINFO" | sort -u | paste -sd ' ')
    sums_bound=$(fact bounds | sed -n 's/^SHA256SUMS //p')
    tarball_bound=$(fact bounds | sed -n 's/^grid-\*\.tar\.gz //p')
    mapfile -t published < <(fact release-files "$preset" | grep -vx BUILDINFO)
    earlier=$(git -C "$CI_SOURCE" rev-parse HEAD~1) fork=$(printf 'ab%.0s' {1..32})
    clone_head "$dir/grid"
    git -C "$dir/grid" tag "v$v"
    concurrent=$(remake_field concurrent)
    [ -z "$concurrent" ] || cp -R "$dir/grid-release" "$dir/grid-release-2"
    while IFS= read -r command; do
        (cd "$dir/grid-release" && eval "$command")
    done < <(remake_field download)
    [ -z "$concurrent" ] || (cd "$dir/grid-release-2" && eval "$concurrent")
    while IFS= read -r command; do
        (cd "$dir/grid" && eval "$command")
    done < <(remake_field checkout)
    while IFS= read -r command; do
        (cd "$dir" && eval "$command")
    done < <(remake_field beside)
    commit="no commit known" head=""
    if [ -e "$dir/grid/.git" ]; then
        head=$(git -C "$dir/grid" rev-parse HEAD)
        commit="commit $head"
        [ -z "$(git -C "$dir/grid" tag --points-at HEAD)" ] || commit+=", tagged v$v"
    fi
    stranger=nobody
    if [ "$(remake_field user)" = private ]; then
        stranger=grid-private
        id -u "$stranger" >/dev/null 2>&1 || useradd --user-group --no-create-home "$stranger"
    fi
    ((EUID != 0)) || chown -R "$stranger:" "$dir"
    every_byte "$dir/grid-release" >"$dir/download.before"
    every_byte "$dir/grid" build >"$dir/checkout.before"
    every_byte "$dir/outside" >"$dir/outside.before"
    # Globs, where the check that made a folder named it.
    while IFS= read -r line; do
        mapfile -t -O "${#kept[@]}" kept < <(compgen -G "$dir/$line")
    done < <(remake_field kept)
    ((${#kept[@]} == 0)) || sha256sum "${kept[@]}" >"$dir/kept.before"

    command=$(readme "Re-making a release")
    if [ -n "$concurrent" ]; then
        as_stranger "$dir" "${command/grid-release/grid-release-2}" >"$dir/log-2" 2>&1 &
        other=$!
        re_making "$dir/log-2" "$other"
        kill -0 "$other" 2>/dev/null || miss "the other check ended before this one began"
    fi
    read -r -a env <<<"$(remake_field env)"
    signal=$(remake_field interrupt)
    as_stranger "$dir" "$command" "${env[@]}" >"$dir/log" 2>"$dir/log.err" &
    # Kept, as a process substitution sets $! anew.
    check=$!
    if [ -n "$signal" ] || [ -n "$(remake_field during)" ]; then
        re_making "$dir/log" "$check"
        while IFS= read -r line; do
            (cd "$dir/grid-release" && eval "$line")
        done < <(remake_field during)
        every_byte "$dir/grid-release" >"$dir/download.before"
    fi
    if [ -n "$signal" ]; then
        # The check leads a session of its own, in the download's folder;
        # a terminal's Ctrl-C reaches its whole group.
        for leader in $(pgrep -f 'cmake/remake\.sh'); do
            if [ "$(ps -o sid= -p "$leader" | tr -d ' ')" = "$leader" ] &&
                [ "$(readlink "/proc/$leader/cwd")" = "$dir/grid-release" ]; then
                began=$SECONDS
                kill "-$signal" -- "-$leader" || true
            fi
        done
    fi
    wait "$check" || status=$?
    if [ -n "$signal" ]; then
        ((SECONDS - ${began:-0} <= 5)) || miss "it ran $((SECONDS - began)) s after SIG$signal"
        sleep 1
        for log in /proc/[0-9]*/cwd; do
            [[ $(readlink "$log" 2>/dev/null) != "$dir/grid/build/remake/"* ]] ||
                miss "a process of the re-make outlived it: $(tr '\0' ' ' <"${log%cwd}cmdline")"
        done
    fi
    cat "$dir/log" "$dir/log.err"
    echo
    if [ -n "$concurrent" ]; then
        wait %1 || true
        line=$(expected "$(remake_field concurrent-last)")
        [ "$(tail -n 1 "$dir/log-2")" = "$line" ] || { cat "$dir/log-2"; miss "the other check's last line is not: $line"; }
    fi

    [ "$status" = "$(remake_field status)" ] || miss "exit status $status, not $(remake_field status)"
    while IFS= read -r line; do
        line=$(expected "$line")
        grep -qxF -- "$line" "$dir/log" "$dir/log.err" || miss "it did not print: $line"
    done < <(remake_field says
        remake_field each | while IFS= read -r line; do
            for name in "${published[@]}"; do printf '%s\n' "${line//'%s'/"$name"}"; done
        done)
    while IFS= read -r line; do
        grep -qE -- "$(expected "$line")" "$dir/log" "$dir/log.err" || miss "no line is like: $line"
    done < <(remake_field like)
    while IFS= read -r line; do
        ! grep -nE -- "$(expected "$line")" "$dir/log" "$dir/log.err" || miss "a line is like: $line"
    done < <(remake_field not)
    # On standard output, so that | tail -n 1 shows it.
    line=$(expected "$(remake_field last)")
    [ -z "$line" ] || [ "$(tail -n 1 "$dir/log")" = "$line" ] || miss "its last line is not: $line"
    if [ "$(remake_field built)" = no ] && compgen -G "$dir/grid/build/remake/run.*/grid/build" >/dev/null; then
        miss "it built"
    fi
    if LC_ALL=C grep -n '[^ -~]' "$dir/log" "$dir/log.err"; then
        miss "it printed what is not printable ASCII, as above"
    fi
    if grep -n '^ .\{80\}' "$dir/log"; then
        miss "it showed rows wider than 80 columns, as above"
    fi
    ((${#kept[@]} == 0)) || sha256sum --check --quiet "$dir/kept.before" || miss "it did not leave ${kept[*]}"
    every_byte "$dir/grid-release" | diff "$dir/download.before" - || miss "it changed the download"
    every_byte "$dir/grid" build | diff "$dir/checkout.before" - || miss "it changed the checkout"
    every_byte "$dir/outside" | diff "$dir/outside.before" - || miss "something of the download ran"
    [ -z "$(find "$dir/home" -mindepth 1)" ] || miss "it wrote in HOME: $(find "$dir/home" -mindepth 1)"
    [ -z "$(find "$dir/grid/build" -mindepth 1 -maxdepth 1 ! -name remake 2>/dev/null)" ] ||
        miss "it wrote in build/ beside remake/"
    while IFS= read -r where; do
        case $where in
        download) installs "$dir/grid-release" "$dir/prefix-download" ;;
        copy) installs "$(sed -n 's/^What it proved is in \(.*\), and nothing else is there\.$/\1/p' "$dir/log")" \
            "$dir/prefix-copy" ;;
        esac
    done < <(remake_field install)
    ((!failed))
}

# re_making LOG PID: waits until the check whose output is LOG has begun
# its re-make, as its log shows, or its process PID has ended.
re_making() {
    local made
    until made=$(sed -n 's/.*; its log is \(.*\)$/\1/p' "$1") && [ -n "$made" ] &&
        grep -q 'Start' "$made" 2>/dev/null || ! kill -0 "$2" 2>/dev/null; do
        sleep 0.2
    done
}

# as_stranger DIR COMMAND [VAR=VALUE...]: COMMAND, run at the top of the
# checkout DIR/grid in a session of its own, as a terminal runs it, with
# nothing of CI's environment but PATH; by the case's stranger, where CI
# runs as root.
as_stranger() {
    local user=()
    ((EUID != 0)) || user=(runuser -u "${stranger:-nobody}" --)
    # A job in the background ignores SIGINT and SIGQUIT, and what it
    # starts would too.
    "${user[@]}" env -i --default-signal=INT,QUIT PATH="$PATH" HOME="$1/home" TMPDIR="$1/tmp" "${@:3}" \
        setsid -w bash -c 'cd "$1" && bash -ec "$2"' bash "$1/grid" "$2"
}

# installs FOLDER PREFIX: the README's install from a release tarball, run
# as written in FOLDER but for the prefix and sudo, installs into PREFIX
# this machine's tarball's files and nothing else, and its grid prints the
# grid. What that tarball holds is the suite's to check (binary_tarball.bats).
installs() {
    local command
    command=$(readme "From a release tarball")
    command=${command//sudo /}
    mkdir -p "$2"
    (cd "$1" && bash -ec "${command//\/usr\/local/"$2"}" | sed 's/^/    /') || miss "the README's install failed in $1"
    diff <(cd "$2" && find . ! -type d | LC_ALL=C sort) <(tar -tzf "$1/grid-$v-Linux-$arch.tar.gz" |
        sed -n 's|^[^/]*/|./|; /[^/]$/p' | LC_ALL=C sort) ||
        miss "the README's install from $1 installed other files than its tarball's, as above"
    "$2/bin/grid" | cmp - "$CI_FIXTURE" || miss "the grid installed from $1 does not print the grid"
}

# Run on its own: a scratch folder, HEAD's clone and two host releases in
# it, and the cases whose downloads those are.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    CI_SCRATCH=$(mktemp -d)
    trap 'rm -rf "$CI_SCRATCH"' EXIT
    # Where the checks run as nobody, nobody must reach them.
    ((EUID != 0)) || chmod 755 "$CI_SCRATCH"
    CI_SOURCE=$CI_SCRATCH/source CI_DIR=$CI_SCRATCH/source/.ci
    export CI_SCRATCH CI_SOURCE CI_DIR CI_COMMIT
    git clone -q --no-hardlinks "$(dirname "$0")/.." "$CI_SOURCE"
    CI_COMMIT=$(git -C "$CI_SOURCE" rev-parse HEAD)
    # lib.bash sources this file, which is not followed back.
    # shellcheck source=/dev/null
    . "$CI_DIR/lib.bash"
    cd "$CI_SCRATCH"
    only=${1:-} passed=0 failed=0 not_run=0
    check "this machine's alone, and with SOURCE_DATE_EPOCH, to re-make" 180 host_releases
    while IFS= read -r -d '' case; do
        name=${case%%$'\n'*} name=${name#name: }
        # A whole release, or a user of its own, is CI's to make.
        [ "$(case_field "$case" from)" != all ] || continue
        ((EUID == 0)) || [ -z "$(case_field "$case" user)" ] || continue
        needs=host_releases check "remake: $name" 45 remake_case "$case"
    done < <(remake_cases)
    echo "remake.bash: $passed passed, $failed failed, $not_run not run${only:+, of '$only'}"
    ((failed == 0 && passed > 0))
fi
