#!/bin/sh
# Builds the database of the albums example beside a copy of its form: a copy of the
# Chinook sample (samples/) with a DEL field added to its Album table.
#   examples/albums/make-db.sh FOLDER      writes FOLDER/albums.db and FOLDER/albums.json
# Needs the sqlite3 command-line tool (through ../copy-chinook.sh). The copy is never committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
folder=${1:?usage: make-db.sh FOLDER}
target=$("$here/../copy-chinook.sh" "$folder/albums.db" Album)
cp "$here/albums.json" "$folder/"
echo "$target"
