#!/bin/sh
# Copies the shared Chinook sample to TARGET and adds the DEL field (the field the controls mark
# deleted records in) to each TABLE named; prints TARGET. Used by the examples' make-db scripts.
#   examples/copy-chinook.sh TARGET TABLE...
# The sample is found in $QVKM_SHARED_DATA, else in ../shared/data beside the repository.
# Needs the sqlite3 command-line tool. The copy is never committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
target=${1:?usage: copy-chinook.sh TARGET TABLE...}
shift
data=${QVKM_SHARED_DATA:-$here/../../shared/data}
source="$data/Chinook_Sqlite.sqlite"
if [ ! -r "$source" ]; then
    echo "make-db.sh: $source: cannot be read (set QVKM_SHARED_DATA to the folder holding it)" >&2
    exit 2
fi
mkdir -p "$(dirname "$target")"
rm -f "$target" "$target-wal" "$target-shm"
cp "$source" "$target"
chmod u+w "$target"
sql=""
for table in "$@"; do
    sql="$sql ALTER TABLE $table ADD COLUMN DEL VARCHAR(1);"
done
[ -z "$sql" ] || sqlite3 "$target" "$sql"
echo "$target"
