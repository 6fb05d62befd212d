# The documents: the README's commands are found where they are run from,
# they name no version, and the README names the packages the tests need.

setup() {
    # shellcheck source=common.bash
    source "$BATS_TEST_DIRNAME/common.bash"
}

@test "each command that is run as written is found under its heading" {
    while IFS='|' read -r heading start; do
        capture readme "$heading"
        assert_status 0
        [[ "$(cat "$out")" == "$start"* ]] || fail "under \"$heading\": $(cat "$out")"
    done <<'EOF2'
Build and run|cmake --preset default && cmake --build --preset default && build/default/grid
Test|cmake --workflow --preset default
From the build|sudo cmake --install build/default --prefix /usr/local
Into a stage|DESTDIR="$PWD/stage" cmake --install build/default --prefix /usr/local
From a release tarball|sha256sum --check --ignore-missing SHA256SUMS
Removing|sudo rm /usr/local/bin/grid /usr/local/share/man/man1/grid.1
Release|cmake --workflow --preset release-all
Re-making a release|cmake/remake.sh 
EOF2
}

# Each command works for every release; NEWS names versions, as it must.
@test "no document names the version" {
    for doc in README.md RELEASING.md HACKING.md; do
        ! grep -nE -e "grid-[0-9]" -e "(^|[^0-9.])${GRID_VERSION//./\\.}($|[^0-9])" \
            "$GRID_SOURCE_DIR/$doc" ||
            fail "$doc names a version, as above"
    done
}

@test "the README names the packages that the tests need" {
    packages=$(fact test-packages)
    grep -qxF "sudo apt-get install $packages" "$GRID_SOURCE_DIR/README.md" ||
        fail "README.md does not say: sudo apt-get install $packages"
}

# The build names the documents that ship; the README names them in prose,
# in the same order.
@test "the README names the documents that an install carries" {
    local IFS=,
    named=$(printf '`%s`,' "${DOCUMENTS[@]}")
    named=${named%,} && named=${named//,/, } && named="${named%, *} and ${named##*, }"
    tr -s ' \n' ' ' <"$GRID_SOURCE_DIR/README.md" | grep -qF -- "$named" ||
        fail "README.md does not name the documents as: $named"
}
