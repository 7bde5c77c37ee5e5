#!/bin/sh
# Prepares the demo: a copy of the Chinook sample (samples/) with a DEL field added to the Artist
# and Album tables (the field the controls mark deleted records in), beside a copy of the demo
# form and its scripts.
#   examples/demo/make-db.sh FOLDER
# writes FOLDER/chinook.db and FOLDER/demo.json (./qv demo uses demo-data/, which git ignores).
# Needs the sqlite3 command-line tool (through ../copy-chinook.sh). The copy is never committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
folder=${1:?usage: make-db.sh FOLDER}
target=$("$here/../copy-chinook.sh" "$folder/chinook.db" Artist Album)
cp "$here/demo.json" "$here"/*.qvs "$folder/"
echo "$target"
