-- The SQL twin of my-ranks.zv: the same rows, one query per "== name"
-- section, answered by python's sqlite3 (tests/query/check_sqlite_oracle.py).
-- The script's orderings keep tied rows in the order they were added, so the
-- queries here break ties by id. Truth values are 0 and 1.
CREATE TABLE ranks (id INTEGER, name TEXT, points INTEGER, score REAL, flag INTEGER, level NUMERIC, weight INTEGER);
INSERT INTO ranks VALUES
  (1, 'a', 3, 2.5, 1, 2, 7),
  (2, 'b', 1, 4.0, 0, 1.5, 3),
  (3, 'c', 3, 2.5, 0, NULL, 7),
  (4, 'd', 2, 4.0, 1, 2.0, 9),
  (5, 'e', 1, 1.0, 1, 1, 3),
  (6, 'f', 3, 2.5, 1, NULL, 1),
  (7, 'g', 2, 0.5, 0, 3, 9),
  (8, 'h', 1, 2.5, 0, 2, 3),
  (9, 'i', 3, -1.0, 1, 1.0, 7),
  (10, 'j', 2, 4.0, 0, NULL, 1),
  (11, 'k', 2, 2.5, 1, 0.5, 4000000000);
-- == best scores, ties at the cut
SELECT name, score FROM ranks ORDER BY score DESC, id LIMIT 4;
-- == points then names descending, a page
SELECT name, points FROM ranks ORDER BY points, name DESC, id LIMIT 3 OFFSET 2;
-- == flags then scores, every row
SELECT name FROM ranks ORDER BY flag, score, id;
-- == mixed levels, nulls last
SELECT name, level FROM ranks ORDER BY level NULLS LAST, id LIMIT 5;
-- == mixed levels descending, every row
SELECT name, level FROM ranks ORDER BY level DESC, id;
-- == mixed levels, nulls first, descending page
SELECT name FROM ranks ORDER BY level DESC NULLS FIRST, points DESC, id LIMIT 4 OFFSET 1;
-- == heaviest with a where
SELECT name, weight FROM ranks WHERE score > 0 ORDER BY weight DESC, points, id LIMIT 3;
-- == no rows
SELECT name FROM ranks ORDER BY score, id LIMIT 0;
-- == past the rows
SELECT name FROM ranks ORDER BY score, flag DESC, id LIMIT 50 OFFSET 1;
-- == one last
SELECT name FROM ranks ORDER BY points DESC, score DESC, name, id LIMIT 1 OFFSET 10;
