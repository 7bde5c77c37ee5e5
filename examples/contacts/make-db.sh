#!/bin/sh
# Makes the database of the contacts example (the getting-started form) beside a copy of its
# form document and script:
#   examples/contacts/make-db.sh FOLDER    writes FOLDER/contacts.db, contacts.json, add-contact.qvs
# The table has the DEL field the controls mark deleted records in; the cities are the list the
# city is picked from. Needs the sqlite3 command-line tool.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
folder=${1:?usage: make-db.sh FOLDER}
mkdir -p "$folder"
rm -f "$folder/contacts.db" "$folder/contacts.db-wal" "$folder/contacts.db-shm"
sqlite3 "$folder/contacts.db" <<'SQL'
CREATE TABLE Contacts (DEL VARCHAR(1), Id INTEGER, Name VARCHAR(40), City VARCHAR(30));
CREATE TABLE Cities (DEL VARCHAR(1), Name VARCHAR(30));
INSERT INTO Cities (Name) VALUES ('Amsterdam'), ('Kraków'), ('Lisboa'), ('Paris'), ('Zürich');
INSERT INTO Contacts (Id, Name, City) VALUES (1, 'Ann Baker', 'Paris'), (2, 'Jan Nowak', 'Kraków');
SQL
cp "$here/contacts.json" "$here/add-contact.qvs" "$folder/"
echo "$folder/contacts.db"
