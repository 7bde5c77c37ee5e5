#!/bin/sh
# Builds the database of the genres example: a copy of the Chinook sample (samples/) with a DEL
# field added to its Genre table (the field the controls mark deleted records in).
#   examples/genres/make-db.sh [FOLDER]
# writes FOLDER/genres.db (FOLDER defaults to this script's folder, beside genres.json).
# Needs the sqlite3 command-line tool (through ../copy-chinook.sh). The copy is never committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
folder=${1:-$here}
"$here/../copy-chinook.sh" "$folder/genres.db" Genre
