# The shell as shellcheck reads it, with the .shellcheckrc at the top: the
# command that HACKING.md gives, run as it stands there.
shellcheck_clean() {
    local command
    command=$(awk -v heading=Shellcheck -f "$CI_SOURCE/tests/readme.awk" "$CI_SOURCE/HACKING.md") &&
        (cd "$CI_SOURCE" && bash -ec "$command")
}
