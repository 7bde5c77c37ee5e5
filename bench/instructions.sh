#!/usr/bin/env bash
# Instructions per step of the side-by-side table's operations, by callgrind: each operation is
# run alone (QVKM_COMPARE_ONLY) by a worker of bench_compare on a private copy of the database,
# and a run that times nothing is taken off, so what is left is the operation's own steps.
# Robust on a loaded machine, where the wall-clock table is mostly noise.
#
#   bench/instructions.sh BENCH_COMPARE DATABASE [SUBJECTS] [OPERATIONS]
#     SUBJECTS    headless,floor (default; window and qt need a display platform: offscreen)
#     OPERATIONS  pagedown,down,adds,adds_autoid,edits,deletes (default); also pagedown_fields,
#                 down_fields, endhome (an End or a Home is one step)
# The database is one bench_compare made (--dir FOLDER): FOLDER/qvkm_compare_10000_v1.db.
# The write counts are those of --scale 10 (1,000 adds and deletes, 100 edits).
set -euo pipefail
exe=${1:?bench_compare program}
db=${2:?database}
subjects=${3:-headless,floor}
ops=${4:-pagedown,down,adds,adds_autoid,edits,deletes}
rows=$(basename "$db" | sed -n 's/^qvkm_compare_\([0-9]*\)_v1\.db$/\1/p')
[ -n "$rows" ] || { echo "not a bench_compare database: $db" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

steps() {
    case $1 in
        pagedown|down|pagedown_fields|down_fields) echo 1000 ;;
        endhome) echo 200 ;;
        adds|adds_autoid|deletes) echo 1000 ;;
        edits) echo 100 ;;
        *) echo 1 ;;
    esac
}

# Total instructions of one worker run with only the operations named.
instructions() {
    local subject=$1 only=$2
    cp "$db" "$work/copy.db"
    rm -f "$work/copy.db-wal" "$work/copy.db-shm"
    QT_QPA_PLATFORM=offscreen QVKM_COMPARE_ONLY=$only valgrind --tool=callgrind \
        --callgrind-out-file="$work/out" "$exe" --worker "$subject" --db "$work/copy.db" \
        --part rest --rows "$rows" --scale 10 >/dev/null 2>"$work/log" ||
        { cat "$work/log" >&2; exit 1; }
    sed -n 's/^summary: \([0-9]*\).*/\1/p' "$work/out"
}

printf '%-12s' step
for s in ${subjects//,/ }; do printf ' %12s' "$s"; done
echo
declare -A base
for s in ${subjects//,/ }; do base[$s]=$(instructions "$s" none); done
for op in ${ops//,/ }; do
    printf '%-12s' "$op"
    for s in ${subjects//,/ }; do
        total=$(instructions "$s" "$op")
        printf ' %12s' "$(( (total - base[$s]) / $(steps "$op") ))"
    done
    echo
done
