#!/usr/bin/env bash
# Times a host release and the check of its download, made from HEAD and
# from the commit BASE, side by side in one run on this machine, each from
# a clone of its own in a scratch folder that it removes after, and prints
# HEAD's times as ratios to BASE's:
#
#   bench/release.sh BASE
set -euo pipefail
if (($# != 1)); then
    echo "usage: bench/release.sh BASE" >&2
    exit 2
fi
top=$(cd -- "$(dirname -- "$0")/.." && pwd)
base=$(git -C "$top" rev-parse --verify "$1^{commit}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# timed NAME COMMAND...: COMMAND, run in the clone NAME with its output
# in the log, and the seconds it took, in the table.
timed() {
    local began=$EPOCHREALTIME
    (cd "$scratch/$1" && "${@:2}") >>"$scratch/log" 2>&1 ||
        { tail -n 20 "$scratch/log" >&2; exit 1; }
    echo "$1 $2 $began $EPOCHREALTIME" >>"$scratch/table"
}

for name in base head; do
    git clone -q --no-hardlinks "$top" "$scratch/$name"
    git -C "$scratch/$name" checkout -q --detach "$([ $name = head ] && echo HEAD || echo "$base")"
    timed "$name" cmake --workflow --preset release
    cp -R "$scratch/$name/build/release" "$scratch/$name-download"
    timed "$name" cmake/remake.sh "../$name-download"
done
awk '{ took[$1 " " $2] = $4 - $3 }
    END {
        printf "%-8s %10s %10s %8s\n", "", "BASE (s)", "HEAD (s)", "ratio"
        split("release:cmake check:cmake/remake.sh", rows, " ")
        for (i = 1; i in rows; i++) {
            split(rows[i], row, ":")
            b = took["base " row[2]]; h = took["head " row[2]]
            printf "%-8s %10.1f %10.1f %8.2f\n", row[1], b, h, h / b
        }
    }' "$scratch/table"
