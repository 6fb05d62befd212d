# Prints the first sh block under the README heading (## or ###) given
# as -v heading=NAME: the README's commands are run as they stand there.
$0 == "## " heading || $0 == "### " heading { section = 1; next }
section && /^```sh$/ { block = 1; next }
block && /^```$/ { exit }
block { print }
