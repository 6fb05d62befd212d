# Builds: the README's commands as they stand, the shell, every toolchain
# and language standard, the sanitizers, the tests of how a release is made,
# the benchmark, and machines that lack a part. Each works in a clone of
# its own.

# readme_builds_and_runs [DIR]: in a clone in DIR, the README's build-and-run
# command ends with the grid.
readme_builds_and_runs() {
    local dir=${1:-readme-run}
    clone_head "$dir"
    run_readme "Build and run" "$dir" >"$dir.out"
    ends_with_grid "$dir.out"
}

readme_tests() {
    clone_head readme-test
    run_readme Test readme-test
}

# The shell as shellcheck reads it, with the .shellcheckrc at the top: the
# command that HACKING.md gives, run as it stands there.
shellcheck_clean() {
    local command
    command=$(readme Shellcheck "$CI_SOURCE/HACKING.md") && (cd "$CI_SOURCE" && bash -ec "$command")
}

# standard_build PRESET STANDARD: the standard asked for is the one compiled
# with, grid is linked statically, with libc++ where the preset asks for it,
# and the suite passes, with ninja as the generator that the user's
# environment names.
standard_build() {
    local dir=$1-c++$2 flag
    export CMAKE_GENERATOR=Ninja
    case $2 in 20) flag='c\+\+(20|2a)' ;; 23) flag='c\+\+(23|2b)' ;; *) flag="c\+\+$2" ;; esac
    clone_head "$dir"
    cd "$dir" || return
    cmake --preset "$1" -B build -DCMAKE_CXX_STANDARD="$2" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    cmake --build build
    grep -Eq -- "-std=$flag( |\")" build/compile_commands.json ||
        { echo "grid was not compiled as C++$2"; return 1; }
    if readelf --program-headers build/grid | grep INTERP >/dev/null; then
        echo "grid is not linked statically"; return 1
    fi
    if [ "$1" = libcxx ] && ! nm --demangle build/grid | grep 'std::__1::' >/dev/null; then
        echo "grid is not linked with libc++"; return 1
    fi
    ctest --test-dir build --output-on-failure --no-tests=error
}

# workflow PRESET: the workflow PRESET passes, in a clone of its own.
workflow() {
    clone_head "$1"
    (cd "$1" && cmake --workflow --preset "$1")
}

# bench_runs: the benchmark builds both variants, measures them and gives a
# verdict on each target. What it measures is this machine's, and is not
# judged here.
bench_runs() {
    clone_head bench
    (cd bench && RUNS=20 bash bench/startup.sh) | tee bench.out
    grep -Eq '^target, wall time at most 1\.00 of /bin/true: (met|missed) \([0-9.]+\)$' bench.out
    grep -Eq '^target, instructions at most 1\.30 of /bin/true: (met|missed) \([0-9.]+\)$' bench.out
}

# Without bats: grid builds, runs and installs; the test command fails and
# names what is missing.
without_test_tools() {
    readme_builds_and_runs no-test-tools
    cmake --install no-test-tools/build/default --prefix "$PWD/no-test-tools-installed"
    cmp <(no-test-tools-installed/bin/grid) "$CI_FIXTURE"
    if run_readme Test no-test-tools >no-test-tools.log 2>&1; then
        echo "the test command passed without bats"
        return 1
    fi
    cat no-test-tools.log
    grep -q "tests are off, not found: bats (Debian's bats)" no-test-tools.log
}

# Without a static C and C++ runtime: configure says it falls back, grid is
# linked dynamically and the suite passes on it.
without_static_runtime() {
    clone_head no-static
    run_readme Test no-static | tee no-static.log
    grep -q "grid: a static link fails with GNU (.*); linking dynamically" no-static.log
    readelf --program-headers no-static/build/default/grid | grep INTERP >/dev/null
}

# A bare Debian: a root made as RELEASING.md's "A throwaway root" says, in
# which the README's apt-get lines under "What it needs", run as they stand
# (but for sudo) with recommends off, install all that its two commands
# need to build, run and test grid; in which the host's release is made;
# and in which grid, installed as the README says, has its page shown by
# man-db from the path that the README gives. Entered with chroot instead,
# which gives no user namespace, the release and the check each stop at
# once, saying so; and the whole release names the cross packages that the
# root lacks.
bare_debian() {
    local make inside line
    clone_head bare/grid
    make=$(readme "A throwaway root" "$CI_SOURCE/RELEASING.md")
    make=${make//sudo /}
    inside='echo "APT::Get::Assume-Yes \"true\";" >/etc/apt/apt.conf.d/90yes && apt-get update -q'
    while IFS= read -r line; do
        inside+=" && ${line#sudo }"
    done < <(sed -n 's/^sudo apt-get install /&/p' "$CI_SOURCE/README.md")
    inside+=" && { $(readme 'Build and run'); } >run.log"
    inside+=" && tail -c \$(wc -c <tests/grid.expected) run.log | cmp - tests/grid.expected"
    inside+=" && $(readme Test) && cmake --workflow --preset release"
    inside+=" && $(readme 'From the build' | sed 's/^sudo //')"
    # man names the page through Debian's link /usr/local/man.
    inside+=" && realpath \"\$(man -w grid)\" >man.path"
    inside+=" && man grid | grep -qF 'grid - print the numbers 1 to 100'"
    # The root's shell runs the commands in place of the interactive one.
    [[ $make == *" bash" ]] || { echo "RELEASING.md's root does not end in a shell"; return 1; }
    (cd bare/grid && bash -ec "${make% bash} bash -ec ${inside@Q}")
    [ -s bare/grid/build/release/SHA256SUMS ] || { echo "the root published no release"; return 1; }
    grep -x /usr/local/share/man/man1/grid.1 bare/grid/man.path
    mkdir -p bare/root/src && mount --bind bare/grid bare/root/src
    in_chroot_refused 'rm -rf build && cmake --preset release' "grid: a release runs each binary \
in an empty root of a user namespace, and this machine gives none"
    in_chroot_refused 'cmake --preset release-all' "install the Debian packages g++-i686-linux-gnu \
qemu-user qemu-user-static"
    in_chroot_refused 'cmake/remake.sh /tmp' "remake: a re-make runs each binary in an empty \
root of a user namespace, and this machine gives none; check it in a container or a virtual \
machine that gives them, not in a chroot"
}

# in_chroot_refused COMMAND LINE: COMMAND, run at the top of the clone in
# the bare root entered with chroot, fails, saying LINE.
in_chroot_refused() {
    local said
    ! said=$(chroot bare/root sh -c "cd /src && $1" 2>&1) ||
        { echo "$1 ran in a chroot"; return 1; }
    tr -s ' \n' ' ' <<<"$said" | grep -F -- "$2"
}
