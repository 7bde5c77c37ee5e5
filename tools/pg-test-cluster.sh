# A throw-away PostgreSQL server for the tests of the ODBC backend. Sourced by ./qv; by hand:
#   source tools/pg-test-cluster.sh && pg_cluster_start && (cd build && ctest -R Odbc); pg_cluster_stop
#
# pg_cluster_start makes a cluster in a new temporary folder (initdb as an unprivileged user:
# the server refuses to run as root, so as root the folder belongs to "nobody"), starts it on a
# free port of 127.0.0.1 (and a socket in the folder), creates the test database, registers the
# psqlODBC driver and a data source in an odbc.ini of that folder and exports for the tests:
#   ODBCSYSINI, ODBCINI        the driver manager reads only these files
#   QV_PG_CONNECT              "ODBC;DSN=quorvex_test;UID=...;PWD=..." (the password is made
#                              for this run and lives only in the environment, never in a file)
#   QV_PG_DRIVER               the registered driver's name, for DSN-less connect strings
#   QV_PG_PORT
# It returns non-zero, with one line saying why, when no server could be started; the ODBC
# tests then skip themselves. pg_cluster_stop stops the server and removes the folder; callers
# set it as an EXIT trap so that a failed run cleans up too.
#
# pg_cluster_start DATABASE names the database and its data source otherwise (./qv pg-demo:
# quorvex_demo). The data source carries the user name, never the password; pg_cluster_passfile
# writes the password into a libpq password file of the folder (0600) and exports PGPASSFILE,
# so that "ODBC;DSN=<database>;" logs in without a password in the connect string.
# When SQLite's ODBC driver (libsqliteodbc) is installed it is registered too, as "SQLite3"
# (exported as QV_SQLITE_ODBC_DRIVER), for the tests that run the ODBC contract over it.

PG_CLUSTER_DIR=
PG_CLUSTER_PG_CTL=
PG_CLUSTER_PASSWORD=
PG_CLUSTER_DB=
PG_CLUSTER_PORT=

_pg_as_owner() { # command... : runs as the cluster's owner
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

_pg_port_free() { # port
    ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

pg_cluster_start() {
    local bin driver
    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
    driver=$(ls /usr/lib/*/odbc/psqlodbcw.so /usr/lib/odbc/psqlodbcw.so 2>/dev/null | head -1)
    if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
        echo "qv: no PostgreSQL server programs (package postgresql): the ODBC tests will be skipped" >&2
        return 1
    fi
    if [ -z "$driver" ]; then
        echo "qv: no psqlODBC driver (package odbc-postgresql): the ODBC tests will be skipped" >&2
        return 1
    fi
    PG_CLUSTER_PG_CTL=$bin/pg_ctl
    PG_CLUSTER_DIR=$(mktemp -d /tmp/quorvex-pg.XXXXXX)
    chmod 700 "$PG_CLUSTER_DIR"
    mkdir -m 700 "$PG_CLUSTER_DIR/odbc"
    mkdir -m 700 "$PG_CLUSTER_DIR/data"
    if [ "$(id -u)" -eq 0 ]; then
        # The owner must reach the folder; the odbc files stay root's.
        chown nobody: "$PG_CLUSTER_DIR/data"
        chmod 711 "$PG_CLUSTER_DIR"
    fi
    local password user=quorvex db=${1:-quorvex_test}
    password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    (umask 077 && printf '%s\n' "$password" > "$PG_CLUSTER_DIR/pw")
    [ "$(id -u)" -eq 0 ] && chown nobody: "$PG_CLUSTER_DIR/pw"
    if ! _pg_as_owner "$bin/initdb" -D "$PG_CLUSTER_DIR/data" -U "$user" --pwfile="$PG_CLUSTER_DIR/pw" \
         --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync > "$PG_CLUSTER_DIR/initdb.log" 2>&1; then
        echo "qv: initdb failed ($(tail -1 "$PG_CLUSTER_DIR/initdb.log")): the ODBC tests will be skipped" >&2
        pg_cluster_stop
        return 1
    fi
    rm -f "$PG_CLUSTER_DIR/pw"
    # A free port: one not answering now; a server that loses a race for it fails to start
    # and the next is tried.
    local port started=0 tries=0
    port=$((20000 + RANDOM % 20000))
    while [ $tries -lt 20 ]; do
        tries=$((tries + 1))
        port=$((port + 1))
        _pg_port_free "$port" || continue
        if _pg_as_owner "$bin/pg_ctl" -D "$PG_CLUSTER_DIR/data" -l "$PG_CLUSTER_DIR/data/server.log" -w -t 60 \
             -o "-p $port -c listen_addresses=127.0.0.1 -k $PG_CLUSTER_DIR/data -c fsync=off -c max_connections=50" \
             start > /dev/null 2>&1; then
            started=1
            break
        fi
    done
    if [ $started -ne 1 ]; then
        echo "qv: the PostgreSQL test server did not start ($(tail -1 "$PG_CLUSTER_DIR/data/server.log" 2>/dev/null)): the ODBC tests will be skipped" >&2
        pg_cluster_stop
        return 1
    fi
    if ! PGPASSWORD=$password "$bin/createdb" -h 127.0.0.1 -p "$port" -U "$user" "$db" 2> "$PG_CLUSTER_DIR/createdb.log"; then
        echo "qv: the test database was not created ($(tail -1 "$PG_CLUSTER_DIR/createdb.log")): the ODBC tests will be skipped" >&2
        pg_cluster_stop
        return 1
    fi
    cat > "$PG_CLUSTER_DIR/odbc/odbcinst.ini" <<EOF
[PostgreSQL Unicode]
Description = PostgreSQL ODBC driver (Unicode)
Driver = $driver
EOF
    local sqlite_driver
    sqlite_driver=$(ls /usr/lib/*/odbc/libsqlite3odbc.so /usr/lib/odbc/libsqlite3odbc.so 2>/dev/null | head -1)
    if [ -n "$sqlite_driver" ]; then
        cat >> "$PG_CLUSTER_DIR/odbc/odbcinst.ini" <<EOF
[SQLite3]
Description = SQLite ODBC driver
Driver = $sqlite_driver
EOF
        export QV_SQLITE_ODBC_DRIVER=SQLite3
    fi
    cat > "$PG_CLUSTER_DIR/odbc/odbc.ini" <<EOF
[$db]
Description = Quorvex server (throw-away)
Driver = PostgreSQL Unicode
Servername = 127.0.0.1
Port = $port
Database = $db
Username = $user
EOF
    PG_CLUSTER_PASSWORD=$password PG_CLUSTER_DB=$db PG_CLUSTER_PORT=$port
    export ODBCSYSINI=$PG_CLUSTER_DIR/odbc ODBCINI=$PG_CLUSTER_DIR/odbc/odbc.ini
    export QV_PG_CONNECT="ODBC;DSN=$db;UID=$user;PWD=$password;"
    export QV_PG_DRIVER="PostgreSQL Unicode" QV_PG_PORT=$port
    echo "qv: PostgreSQL test server on 127.0.0.1:$port ($PG_CLUSTER_DIR)"
    return 0
}

# Writes the running cluster's password into a libpq password file readable by this user only
# and exports PGPASSFILE: the data source then needs no password in its connect string.
pg_cluster_passfile() {
    [ -n "$PG_CLUSTER_DIR" ] && [ -n "$PG_CLUSTER_PASSWORD" ] || return 1
    (umask 077 && printf '127.0.0.1:%s:%s:quorvex:%s\n' "$PG_CLUSTER_PORT" "$PG_CLUSTER_DB" "$PG_CLUSTER_PASSWORD" \
        > "$PG_CLUSTER_DIR/odbc/pgpass")
    export PGPASSFILE=$PG_CLUSTER_DIR/odbc/pgpass
}

pg_cluster_stop() {
    [ -n "$PG_CLUSTER_DIR" ] || return 0
    if [ -f "$PG_CLUSTER_DIR/data/postmaster.pid" ] && [ -n "$PG_CLUSTER_PG_CTL" ]; then
        _pg_as_owner "$PG_CLUSTER_PG_CTL" -D "$PG_CLUSTER_DIR/data" -m immediate -w stop > /dev/null 2>&1 || true
    fi
    rm -rf "$PG_CLUSTER_DIR"
    PG_CLUSTER_DIR= PG_CLUSTER_PASSWORD=
    unset QV_PG_CONNECT QV_PG_DRIVER QV_PG_PORT QV_SQLITE_ODBC_DRIVER PGPASSFILE
}
