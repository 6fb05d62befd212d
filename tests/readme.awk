# Prints the command of the first sh block under the README heading given
# as -v heading=NAME: the README's commands are run as they stand there.
$0 == "## " heading { section = 1; next }
section && /^```sh$/ { block = 1; next }
block { print; exit }
