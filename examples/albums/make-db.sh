#!/bin/sh
# Builds the database of the albums example beside a copy of its form: a copy of the shared
# Chinook sample with a DEL field added to its Album table.
#   examples/albums/make-db.sh FOLDER      writes FOLDER/albums.db and FOLDER/albums.json
# The sample is found in $QVKM_SHARED_DATA, else in ../shared/data beside the repository.
# Needs the sqlite3 command-line tool. The copy is never committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
folder=${1:?usage: make-db.sh FOLDER}
data=${QVKM_SHARED_DATA:-$here/../../../shared/data}
source="$data/Chinook_Sqlite.sqlite"
if [ ! -r "$source" ]; then
    echo "make-db.sh: $source: cannot be read (set QVKM_SHARED_DATA to the folder holding it)" >&2
    exit 2
fi
mkdir -p "$folder"
target="$folder/albums.db"
rm -f "$target" "$target-wal" "$target-shm"
cp "$source" "$target"
chmod u+w "$target"
sqlite3 "$target" "ALTER TABLE Album ADD COLUMN DEL VARCHAR(1);"
cp "$here/albums.json" "$folder/"
echo "$target"
