# Prints the command that a document, the README or another, gives under a
# heading, given as -v heading=NAME for "## NAME" or "### NAME": the first
# sh block of its section, which ends at the next heading, indented in a
# list or not. Its commands are run as they stand there, so a section with
# no command, or an empty one, fails, naming the document and its heading,
# rather than run nothing.
fence && /^ *```$/ { fence = 0; if (taking) exit; next }
fence { if (taking) { print; if (NF) lines++ } next }
/^ *```/ { fence = 1; taking = section && $0 ~ /^ *```sh$/; next }
/^#+ / { section = $0 == "## " heading || $0 == "### " heading; next }
END {
    if (!lines) {
        printf "%s: no command under the heading \"%s\"\n", FILENAME, heading >"/dev/stderr"
        exit 1
    }
}
