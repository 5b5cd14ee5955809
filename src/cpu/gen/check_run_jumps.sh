#!/usr/bin/env bash
# Checks that a run of interior handlers takes no stack: in the interior handler objects and the run's
# own object, no function calls into the next instruction's handler (an indirect call) or into the run's
# continuations (m68k_run_leave, m68k_run_stop, m68k_run_ordinary); all of them must be reached by
# jumps. Only the run's entry (m68k_run_body) calls the first handler, and run_ordinary_handler an
# ordinary one.
#   check_run_jumps.sh OBJDUMP OBJECT...   (the objects other than cpuemu_in_*.o and run.cpp.o are skipped)
set -euo pipefail
objdump=$1
shift
objects=()
for o in "$@"; do
    case $(basename "$o") in
    cpuemu_in_*.o | run.cpp.o) objects+=("$o") ;;
    esac
done
if [ ${#objects[@]} -eq 0 ]; then
    echo "check_run_jumps: no interior handler objects given" >&2
    exit 1
fi
"$objdump" -dr --no-show-raw-insn "${objects[@]}" | awk '
    /^[0-9a-f]+ <.*>:$/ {
        fn = $0
        sub(/^[0-9a-f]+ </, "", fn)
        sub(/>:$/, "", fn)
        allowed = fn ~ /^m68k_run_body/ || fn ~ /run_ordinary_handler/
        if (fn ~ /^_Z[0-9]+op_[0-9a-f]+_0_inj$/) handlers++
        pending = 0
        next
    }
    pending && /R_X86_64_(PLT32|PC32)/ {
        if ($0 ~ /m68k_run_leave|m68k_run_stop|m68k_run_ordinary/) bad(fn ": calls " $NF)
        pending = 0
        next
    }
    /\tcall/ {
        pending = 0
        if ($0 ~ /call[a-z]*[ \t]+\*/) { if (!allowed) bad(fn ": " $0) }
        else pending = 1
        next
    }
    /\tjmp[a-z]*[ \t]+\*/ { if (fn ~ /_0_inj$/) jumps++ }
    function bad(what) { print "check_run_jumps: a call where the run needs a jump, in " what > "/dev/stderr"; failed = 1 }
    END {
        if (handlers == 0 || jumps < handlers) {
            print "check_run_jumps: found " handlers + 0 " interior handlers and " jumps + 0 " dispatch jumps in them" > "/dev/stderr"
            failed = 1
        }
        exit failed
    }'
