#!/usr/bin/env bash
# Host instructions per guest instruction under callgrind, which counts the same on a busy machine as on
# an idle one: the in-process loop (cpu_speed HIGH 1 less cpu_speed LOW 1, both modes) and the whole
# program (machine_speed's children, HIGH rounds less 1 round). Needs a build with -DVELKOR_INSTR_COUNT=ON.
#
#   bench/cpu_speed/callgrind_figures.sh BUILD_DIR [HIGH [LOW]]   (defaults 12 and 2)
set -euo pipefail
build=$1
high=${2:-12}
low=${3:-2}
out=$(mktemp -d /tmp/velkor_callgrind.XXXXXX)
trap 'rm -rf "$out"' EXIT

total() { sed -n 's/^summary: //p' "$1"; }
guest() { awk '{for (i = 1; i < NF; i++) if ($(i + 1) == "instructions") s += $i} END {print s}' "$1"; }

inproc() {
    valgrind --tool=callgrind --callgrind-out-file="$out/cpu.$1" "$build/bench/cpu_speed/cpu_speed" "$1" 1 \
        >"$out/cpu.$1.txt" 2>/dev/null
}
inproc "$high"
inproc "$low"
hi=$(total "$out/cpu.$high") lo=$(total "$out/cpu.$low")
ghi=$(guest "$out/cpu.$high.txt") glo=$(guest "$out/cpu.$low.txt")
awk -v h="$hi" -v l="$lo" -v gh="$ghi" -v gl="$glo" \
    'BEGIN {printf "in-process loop: %.1f host instructions per guest instruction (%d guest instructions)\n", (h - l) / (gh - gl), gh - gl}'

# machine_speed forks one child per run, 1 round and HIGH rounds, which go through the program's start-up
# (SDL_main), and then runs cpu_speed.
valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$out/machine.%p" \
    "$build/bench/machine_speed/machine_speed" "$high" 1 >"$out/machine.txt" 2>/dev/null
mapfile -t runs < <(for f in $(grep -l 'SDL_main' "$out"/machine.[0-9]*); do total "$f"; done | sort -n)
one=${runs[0]} many=${runs[1]}
n=$(awk '/^whole program/ {for (i = 1; i < NF; i++) if ($(i + 1) == "instructions") print $i}' "$out/machine.txt")
awk -v a="$many" -v b="$one" -v n="$n" \
    'BEGIN {printf "whole program:   %.1f host instructions per guest instruction (%d guest instructions)\n", (a - b) / n, n}'
