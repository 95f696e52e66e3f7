#!/usr/bin/env python3
"""Reference figures for bench_library_db: the same schema, statements, data
and search texts through Python's sqlite3 module, run right after the C++
benchmark so that both see the same machine load.

usage: reference.py DATA.tsv QUERIES.tsv OUT.tsv
DATA: md5, changed, path, type, filename, artist, title, genre, album per line.
QUERIES: key, limit, search text per line; QUERIES.probes: track indices.
OUT: "key wall_median wall_p95 cpu_median" in ms per line; "insert" carries
pairs per second (wall, 0, cpu).
"""
import os
import sqlite3
import sys
import time

CREATE_TRACKS = ("CREATE TABLE IF NOT EXISTS trackInfo\t\t\t\t\t\t\t(\t\t\t\t\t\t\t\tmd5 text(32) COLLATE BINARY,"
                 "\t\t\t\t\t\t\t\tchanged INTEGER,\t\t\t\t\t\t\t\tlength INTEGER,\t\t\t\t\t\t\t\tlast_played INTEGER,"
                 "\t\t\t\t\t\t\t\tnum_played INTEGER,\t\t\t\t\t\t\t\tfound INTEGER,\t\t\t\t\t\t\t\tpath TEXT,"
                 "\t\t\t\t\t\t\t\ttype TEXT(3)\t\t\t\t\t\t\t)")
CREATE_INFO = ("CREATE VIRTUAL TABLE extraInfo USING fts3\t\t\t\t(\t\t\t\t\tfilename TEXT,\t\t\t\t\tartist TEXT,"
               "\t\t\t\t\ttitle TEXT,\t\t\t\t\tgenre TEXT,\t\t\t\t\talbum TEXT\t\t\t\t)")
CREATE_INDEX = "CREATE INDEX IF NOT EXISTS md5 on trackInfo (md5)"
INSERT_TRACK = "INSERT INTO trackInfo (md5,changed,path,type,length,last_played,num_played) VALUES (?,?,?,?,0,0,0)"
INSERT_INFO = "INSERT INTO extraInfo (filename,artist,title,genre,album) VALUES (?,?,?,?,?)"
GET_LENGTH = ("SELECT t.length\n\t\t\t\t\t\t\t\t\t\t\tFROM trackInfo t LEFT JOIN extraInfo e ON t.rowid=e.rowid"
              "\n\t\t\t\t\t\t\t\t\t\t\tWHERE t.md5=? AND t.path=? AND e.filename=? AND t.changed=? AND t.length>0")
UPDATE_PLAYED = "UPDATE trackInfo SET last_played=?, num_played=num_played+1 WHERE md5=?"
SELECT = ("SELECT md5,changed,path,filename,type,artist,title,genre,album,num_played "
          "FROM trackInfo JOIN extraInfo ON trackInfo.rowid=extraInfo.rowid ")


def spread(samples):
    """Wall median, wall 95th percentile and CPU median of (wall, cpu) samples."""
    walls = sorted(wall for wall, _ in samples)
    cpus = sorted(cpu for _, cpu in samples)
    at = lambda values, q: values[min(len(values) - 1, int(q * len(values)))]
    return at(walls, 0.5), at(walls, 0.95), at(cpus, 0.5)


def timed(function):
    """Wall and process CPU time of one call, in ms."""
    wall, cpu = time.perf_counter(), time.process_time()
    function()
    return (time.perf_counter() - wall) * 1000, (time.process_time() - cpu) * 1000


def main():
    data_file, query_file, out_file = sys.argv[1:4]
    tracks = [line.rstrip("\n").split("\t") for line in open(data_file, encoding="utf-8", errors="surrogateescape")]
    queries = [line.rstrip("\n").split("\t", 2) for line in open(query_file, encoding="utf-8", errors="surrogateescape")]
    probes = [int(line) for line in open(query_file + ".probes")]
    database = "reference-library.db"
    if os.path.exists(database):
        os.remove(database)
    db = sqlite3.connect(database, isolation_level=None)
    for statement in (CREATE_TRACKS, CREATE_INFO, CREATE_INDEX):
        db.execute(statement)
    figures = {}

    def insert_all():
        db.execute("BEGIN TRANSACTION")
        for md5, changed, path, kind, filename, artist, title, genre, album in tracks:
            db.execute(INSERT_TRACK, (md5, int(changed), path, kind))
            db.execute(INSERT_INFO, (filename, artist, title, genre, album))
        db.execute("COMMIT")
    wall, cpu = timed(insert_all)
    figures["insert"] = (len(tracks) / (wall / 1000), 0, len(tracks) / (cpu / 1000))

    db.execute("BEGIN TRANSACTION")
    for i in range(0, len(tracks), 7):
        db.execute(UPDATE_PLAYED, (1700000000 + i, tracks[i][0]))
    db.execute("COMMIT")

    by_key = {}
    for key, limit, text in queries:
        by_key.setdefault(key, []).append((limit, text))
    for key, cases in by_key.items():
        samples = []
        for limit, text in cases:
            expression = " ".join(word + "*" for word in text.split(" ") if word)
            sql = SELECT + " WHERE extraInfo MATCH ?  ORDER BY title ASC" + (" LIMIT " + limit if limit else "")
            samples.append(timed(lambda: db.execute(sql, (expression,)).fetchall()))
        figures[key] = spread(samples)

    figures["selectAll"] = spread([timed(lambda: db.execute(SELECT + " ORDER BY title ASC").fetchall())
                                   for _ in range(8)])
    played = SELECT + "WHERE num_played>0 ORDER BY num_played DESC LIMIT 50"
    figures["selectPlayed50"] = spread([timed(lambda: db.execute(played).fetchall()) for _ in range(20)])

    def get_length(track):
        folder, name = track[2], track[4]
        return db.execute(GET_LENGTH, (track[0], folder, name, int(track[1]))).fetchall()
    figures["getLength"] = spread([timed(lambda: get_length(tracks[i])) for i in probes])
    db.execute("BEGIN TRANSACTION")
    figures["updatePlayed"] = spread([timed(lambda: db.execute(UPDATE_PLAYED, (1800000000 + n, tracks[i][0])))
                                      for n, i in enumerate(probes)])
    db.execute("COMMIT")
    figures["updatePlayedSynced"] = spread([timed(lambda: db.execute(UPDATE_PLAYED, (1900000000 + n, tracks[i][0])))
                                            for n, i in enumerate(probes[:200])])
    db.close()
    os.remove(database)
    with open(out_file, "w") as out:
        for key, (median, p95, cpu) in figures.items():
            out.write(f"{key} {median:.4f} {p95:.4f} {cpu:.4f}\n")


if __name__ == "__main__":
    main()
