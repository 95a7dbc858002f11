-- The SQL twin of my-top-keys.zv: the same rows, one query per "== name"
-- section, answered by python's sqlite3 (tests/query/check_sqlite_oracle.py).
-- The script's orderings keep tied rows in the order they were added, so the
-- queries here break ties by id. A tag is the name for 3 points, big % 5
-- (rounded down) for 2, the score doubled for 1, NULL for 0; it has no
-- affinity, so each keeps its kind.
CREATE TABLE items (id INTEGER, name TEXT, points INTEGER, score REAL, size INTEGER, big INTEGER, level NUMERIC, tag);
INSERT INTO items VALUES
  (1, 'abc', 3, 2.5, 7, 9007199254740993, 2, 'abc'),
  (2, 'ab', 1, 4.0, 3, 9007199254740992, NULL, 8.0),
  (3, 'abé', 3, 2.5, 4000000000, 5, 1.5, 'abé'),
  (4, 'abz', 2, -0.5, 9, -3, 2.0, 2),
  (5, 'été', 1, 1.0, 3, 0, NULL, 2.0),
  (6, 'Ab', 3, 2.5, 1, 9007199254740993, 3, 'Ab'),
  (7, '', 2, 0.5, 9, 7, -1, 2),
  (8, 'ab', 0, 2.5, 3, 2, 2, NULL),
  (9, 'é', 3, -1.0, 7, 1, NULL, 'é'),
  (10, 'abcÿ', 2, 4.0, 1, 9007199254740992, 0.5, 2),
  (11, 'zz', 3, 2.5, 7, 4, 1, 'zz');
-- == tags of one kind among equal points
SELECT id, tag FROM items ORDER BY points DESC, tag, id LIMIT 7;
-- == big Longs, then tags descending
SELECT id, big FROM items WHERE points > 0 ORDER BY big DESC, points, tag DESC, id LIMIT 5;
-- == Int points above a Double
SELECT id, points FROM items WHERE points > 2.5 ORDER BY score DESC, name, id LIMIT 3;
-- == Double scores at least an Int, the constant first
SELECT id FROM items WHERE 2 <= score ORDER BY points, size DESC, id LIMIT 4;
-- == UInt sizes above a negative Int
SELECT id, size FROM items WHERE size > -1 ORDER BY size DESC, id DESC LIMIT 3;
-- == a Long past 2^53 against a Double
SELECT id, big FROM items WHERE big != 9007199254740992.0 ORDER BY big DESC, id LIMIT 4;
-- == equal to a Double of an integral value
SELECT id FROM items WHERE points = 3.0 ORDER BY score, name DESC, id LIMIT 10;
-- == null levels in the where
SELECT id, level FROM items WHERE level IS NOT NULL AND points >= 2 ORDER BY level DESC, name, id LIMIT 3;
-- == ties at the cut
SELECT id, score FROM items WHERE points >= 1 ORDER BY score DESC, id LIMIT 5;
-- == past the rows
SELECT id FROM items WHERE score > 0 ORDER BY points DESC, score, id LIMIT 40 OFFSET 2;
-- == levels descending, nulls last
SELECT id, level FROM items WHERE id > 1 ORDER BY level DESC NULLS LAST, id LIMIT 6;
-- == levels descending, nulls first
SELECT id, level FROM items WHERE points < 3 ORDER BY level DESC NULLS FIRST, score, id LIMIT 4;
-- == levels descending
SELECT id FROM items ORDER BY level DESC, id LIMIT 8;
-- == texts by their bytes
SELECT id, name FROM items WHERE id != 0 ORDER BY name, id LIMIT 9;
-- == texts descending, then points
SELECT name, points FROM items ORDER BY name DESC, points, id LIMIT 6;
