#!/usr/bin/env bash
# grid's whole run is process start-up, so this measures start-up: the static
# and the dynamic build beside /bin/true, in one run, as ratios to /bin/true.
# Wall time is hyperfine's median; instructions are the user-space count, from
# perf or, where the processor exposes no counters, from callgrind.
#
#   bench/startup.sh            RUNS=5000 bench/startup.sh
set -euo pipefail
# A CDPATH that the user's profile exports would take cd elsewhere.
unset CDPATH
cd "$(dirname "$0")/.."

runs=${RUNS:-2000}
work=build/bench

# have PROGRAM PACKAGE: PROGRAM is here, or this says which Debian package
# brings it. The benchmark installs nothing: it measures the machine as it is.
have() {
    local path
    path=$(command -v "$1") && [ -f "$path" ] && [ -x "$path" ] && return
    echo "startup.sh: $1 is missing; the Debian package $2 brings it" >&2
    return 1
}

have hyperfine hyperfine || exit 1

for variant in static dynamic; do
    case $variant in static) static=ON ;; dynamic) static=OFF ;; esac
    cmake -S . -B "$work/$variant" -DCMAKE_BUILD_TYPE=Release \
        -DGRID_STATIC="$static" -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$work/$variant" >/dev/null
done
if readelf --program-headers --wide "$work/static/grid" | grep INTERP >/dev/null; then
    echo "startup.sh: a static link is not available here; both variants are dynamic" >&2
fi

commands=(/bin/true "$work/static/grid" "$work/dynamic/grid")
labels=("/bin/true" "grid, static (default)" "grid, dynamic")

# hyperfine's CSV: command,mean,stddev,median,... in seconds.
hyperfine --shell=none --warmup 200 --runs "$runs" --style none \
    --export-csv "$work/wall.csv" "${commands[@]}" >/dev/null 2>"$work/hyperfine.log" ||
    { cat "$work/hyperfine.log" >&2; exit 1; }
mapfile -t wall < <(awk -F, 'NR > 1 { print $4 }' "$work/wall.csv")

# User-space instructions: perf where the processor has counters, otherwise
# callgrind, which counts every instruction the program runs, exactly, and
# where neither is here, none.
instructions=()
if have perf linux-perf &&
    perf stat -x, -e instructions:u true 2>&1 >/dev/null | grep '^[0-9]' >/dev/null; then
    counter="perf stat -e instructions:u, mean of 200 runs"
    for command in "${commands[@]}"; do
        instructions+=("$(perf stat -x, -e instructions:u -r 200 "$command" 2>&1 >/dev/null |
            awk -F, '$3 ~ /^instructions/ { print $1 }')")
    done
elif have valgrind valgrind; then
    counter="valgrind --tool=callgrind, one run (the count is exact)"
    for command in "${commands[@]}"; do
        instructions+=("$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$command" \
            2>&1 >/dev/null |
            awk '/Collected :/ { print $NF }')")
    done
else
    counter="not counted, as neither perf's counters nor valgrind is here"
    instructions=(- - -)
fi

printf 'wall time: hyperfine median of %s runs each, on %s\n' "$runs" "$(uname -m)"
printf 'instructions: %s\n\n' "$counter"
# A row each: the program, its wall time and its instructions, each also as
# a ratio to /bin/true's, the first row; then the default build's against
# its targets: no slower than /bin/true, and at most 1.3 times its
# user-space instructions.
for i in "${!commands[@]}"; do
    printf '%s\t%s\t%s\n' "${labels[i]}" "${wall[i]}" "${instructions[i]}"
done | awk -F '\t' '
    function ratio(a, b) { return a == "-" ? "-" : sprintf("%.2f", a / b) }
    function target(what, r, most) {
        printf "target, %s at most %.2f of /bin/true: %s (%s)\n", what, most,
            r == "-" ? "not measured" : r + 0 <= most ? "met" : "missed", r
    }
    NR == 1 {
        wall = $2; count = $3
        printf "%-24s %12s %9s %16s %9s\n", "", "wall median", "to true", "instructions:u",
            "to true"
    }
    { printf "%-24s %9.3f ms %9s %16s %9s\n", $1, $2 * 1000, ratio($2, wall), $3, ratio($3, count) }
    NR == 2 { w = ratio($2, wall); n = ratio($3, count) }
    END { print ""; target("wall time", w, 1.00); target("instructions", n, 1.30) }'
