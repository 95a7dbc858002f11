#!/usr/bin/env python3
"""A PostgreSQL 15 server of the ODBC tests' own, reached only through a Unix
socket in its folder (no TCP listener), started and stopped by CTest fixtures.

  postgres_server.py start FOLDER   a fresh cluster in FOLDER/data, the socket
                                    in FOLDER, role zolv (password
                                    "zolv-secret", password login) owning
                                    database zolvdb, FOLDER/odbcsys an empty
                                    ODBCSYSINI folder
  postgres_server.py stop FOLDER    stops the server (by its pid file) and
                                    removes FOLDER

Under root the server runs as the postgres user (runuser), which owns FOLDER.
"""
import os
import pwd
import shutil
import subprocess
import sys

BIN = "/usr/lib/postgresql/15/bin"


def as_server_user(argv):
    if os.geteuid() == 0:
        return ["runuser", "-u", "postgres", "--"] + argv
    return argv


def run(argv, **kwargs):
    subprocess.run(as_server_user(argv), check=True, stdout=subprocess.DEVNULL, **kwargs)


def start(folder):
    if os.path.exists(folder):
        stop(folder)
    os.makedirs(os.path.join(folder, "odbcsys"))
    open(os.path.join(folder, "odbcsys", "odbcinst.ini"), "w").close()
    if os.geteuid() == 0:
        user = pwd.getpwnam("postgres")
        os.chown(folder, user.pw_uid, user.pw_gid)
    os.chmod(folder, 0o755)
    data = os.path.join(folder, "data")
    run([BIN + "/initdb", "-D", data, "-U", "postgres", "--auth-local=trust", "-E", "UTF8", "--locale=C"])
    with open(os.path.join(data, "postgresql.conf"), "a") as conf:
        conf.write("listen_addresses = ''\nunix_socket_directories = '%s'\nfsync = off\n" % folder)
    # The superuser without a password for the setup; every other role by
    # password, so that a wrong one is refused.
    hba = os.path.join(data, "pg_hba.conf")
    if os.geteuid() == 0:
        subprocess.run(["runuser", "-u", "postgres", "--", "sh", "-c",
                        "printf 'local all postgres trust\\nlocal all all scram-sha-256\\n' > '%s'" % hba], check=True)
    else:
        with open(hba, "w") as f:
            f.write("local all postgres trust\nlocal all all scram-sha-256\n")
    run([BIN + "/pg_ctl", "-D", data, "-l", os.path.join(folder, "server.log"), "-w", "-t", "60", "start"])
    sql = ("CREATE ROLE zolv LOGIN PASSWORD 'zolv-secret';"
           "CREATE DATABASE zolvdb OWNER zolv;")
    for statement in sql.split(";"):
        if statement:
            run(["/usr/bin/psql", "-h", folder, "-U", "postgres", "-d", "postgres", "-v", "ON_ERROR_STOP=1",
                 "-c", statement])


def stop(folder):
    data = os.path.join(folder, "data")
    if os.path.exists(os.path.join(data, "postmaster.pid")):
        subprocess.run(as_server_user([BIN + "/pg_ctl", "-D", data, "-m", "fast", "-w", "stop"]),
                       stdout=subprocess.DEVNULL)
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        sys.exit(__doc__)
    (start if sys.argv[1] == "start" else stop)(sys.argv[2])
