# Builds: the README's commands as they stand, every toolchain and language
# standard, the sanitizers, and machines that lack a part. Each works in a
# clone of its own.

# readme_builds_and_runs [DIR]: in a clone in DIR, the README's build-and-run
# command ends with the grid.
readme_builds_and_runs() {
    local dir=${1:-readme-run}
    clone "$dir"
    run_readme "Build and run" "$dir" >"$dir.out"
    tail -c 410 "$dir.out" | cmp - "$fixture"
}

readme_tests() {
    clone readme-test
    run_readme Test readme-test
}

# standard_build PRESET STANDARD: the standard asked for is the one compiled
# with, grid is linked statically, with libc++ where the preset asks for it,
# and the suite passes, with ninja as the generator that the user's
# environment names.
standard_build() {
    local dir=$1-c++$2 flag
    export CMAKE_GENERATOR=Ninja
    case $2 in 20) flag='c\+\+(20|2a)' ;; 23) flag='c\+\+(23|2b)' ;; *) flag="c\+\+$2" ;; esac
    clone "$dir"
    cd "$dir"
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

sanitize_build() {
    clone sanitize
    cd sanitize
    cmake --workflow --preset sanitize
}

# Without bats: grid builds, runs and installs; the test command fails and
# names what is missing.
without_test_tools() {
    readme_builds_and_runs no-test-tools
    cmake --install no-test-tools/build/default --prefix "$PWD/no-test-tools-installed"
    cmp <(no-test-tools-installed/bin/grid) "$fixture"
    if run_readme Test no-test-tools >no-test-tools.log 2>&1; then
        echo "the test command passed without bats"
        return 1
    fi
    cat no-test-tools.log
    grep -q "tests are off, not found: bats (Debian package bats)" no-test-tools.log
}

# Without a static C and C++ runtime: configure says it falls back, grid is
# linked dynamically and the suite passes on it.
without_static_runtime() {
    clone no-static
    run_readme Test no-static | tee no-static.log
    grep -q "grid: a static link fails with GNU; linking dynamically" no-static.log
    readelf --program-headers no-static/build/default/grid | grep INTERP >/dev/null
}
