#!/bin/sh
# Copies the Chinook sample the repository carries (samples/) to TARGET and adds the DEL field (the field the controls mark
# deleted records in) to each TABLE named; prints TARGET. Used by the examples' make-db scripts.
#   examples/copy-chinook.sh TARGET TABLE...
# Needs the sqlite3 command-line tool. The copy is never committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
target=${1:?usage: copy-chinook.sh TARGET TABLE...}
shift
source="$here/../samples/Chinook_Sqlite.sqlite"
if [ ! -r "$source" ]; then
    echo "make-db.sh: $source: cannot be read (the repository's samples/ folder is incomplete)" >&2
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
