#!/usr/bin/env bash
# MIPS of two builds run in alternation on the same machine, so that both meet the same load and the same
# host clock bands: cpu_speed ROUNDS 1 (translation off and on) and machine_speed ROUNDS 1 (the whole
# program), RUNS times each, then the 25th percentile, median, 90th percentile and best of each figure.
# Both builds need -DVELKOR_INSTR_COUNT=ON.
#
#   bench/cpu_speed/alternate.sh OLD_BUILD NEW_BUILD [RUNS [ROUNDS [MACHINE_RUNS [MACHINE_ROUNDS]]]]
set -euo pipefail
declare -A dir=([old]=$1 [new]=$2)
runs=${3:-50} rounds=${4:-10} mruns=${5:-10} mrounds=${6:-100}
out=$(mktemp -d /tmp/velkor_alternate.XXXXXX)
trap 'rm -rf "$out"' EXIT

mips() { awk -v what="$1" '$0 ~ what {for (i = 1; i < NF; i++) if ($(i + 1) == "MIPS") print $i}'; }
for ((i = 0; i < runs; i++)); do
    for b in old new; do
        r=$("${dir[$b]}/bench/cpu_speed/cpu_speed" "$rounds" 1)
        echo "$r" | mips "translation off" >>"$out/$b.off"
        echo "$r" | mips "translation on" >>"$out/$b.on"
    done
done
for ((i = 0; i < mruns; i++)); do
    for b in old new; do
        "${dir[$b]}/bench/machine_speed/machine_speed" "$mrounds" 1 | mips "whole program" >>"$out/$b.whole"
    done
done
stats() {
    sort -n "$1" | awk '{v[NR] = $1} END {
        p90 = int(NR * 0.9) + (NR * 0.9 > int(NR * 0.9))
        printf "%7.1f %7.1f %7.1f %7.1f", v[int(NR * 0.25) + 1], v[int((NR + 1) / 2)], v[p90], v[NR]
    }'
}
printf "%-6s %-22s %-22s %-22s\n" build "cpu_speed off" "cpu_speed on" "whole program"
printf "%-6s %-22s %-22s %-22s\n" "" "p25 / p50 / p90 / best" "p25 / p50 / p90 / best" "p25 / p50 / p90 / best"
for b in old new; do
    printf "%-6s %s   %s   %s\n" $b "$(stats "$out/$b.off")" "$(stats "$out/$b.on")" "$(stats "$out/$b.whole")"
done
