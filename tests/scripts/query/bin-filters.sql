-- The SQL twin of bin-filters.zv: the same tables, one query per "== name"
-- section, answered by python's sqlite3 (tests/query/check_sqlite_oracle.py).
-- Two null codes are equal in the query language, written "IS" here; the
-- positions give the order the query language keeps without ordering.
CREATE TABLE bins (pos INTEGER, id, label TEXT, code, rack INTEGER);
CREATE TABLE parts (pos INTEGER, name TEXT, bin, code, weight INTEGER);
CREATE TABLE racks (pos INTEGER, id, name TEXT);
INSERT INTO bins VALUES (1, 2, 'b-two', 'A', 1), (2, 3, 'b-three', NULL, 2), (3, 2, 'b-two-again', 'B', 2),
  (4, 5, 'b-five', NULL, 1), (5, 3, 'b-three-again', 'A', 1);
INSERT INTO parts VALUES (1, 'axle', 2, 'A', 40), (2, 'bolt', 3, NULL, 5), (3, 'cog', 2, 'B', 12),
  (4, 'dial', 7, NULL, 30), (5, 'edge', 0, 'A', 12), (6, 'fan', 3, 'C', 40), (7, 'gear', 5, 'B', 8);
INSERT INTO racks VALUES (1, 1, 'r1'), (2, 2, 'r2'), (3, 2, 'r2b');
-- == where on the row so far
SELECT p.name, b.label FROM parts p JOIN bins b ON p.bin = b.id WHERE p.weight >= 12 ORDER BY p.pos, b.pos;
-- == where on the joined element
SELECT p.name, b.label FROM parts p JOIN bins b ON p.bin = b.id WHERE b.rack = 2 ORDER BY p.pos, b.pos;
-- == where on both sides
SELECT p.name, b.label FROM parts p JOIN bins b ON p.bin = b.id WHERE p.pos < b.pos * 2 AND b.label != 'b-three'
  ORDER BY p.pos, b.pos;
-- == where keeping no row
SELECT p.name, b.label FROM parts p JOIN bins b ON p.bin = b.id WHERE p.weight > 1000;
-- == left join, where on the row so far
SELECT p.name, b.label FROM parts p LEFT JOIN bins b ON p.bin = b.id WHERE p.weight < 35 ORDER BY p.pos, b.pos;
-- == left join, rows without a bin
SELECT p.name, b.label FROM parts p LEFT JOIN bins b ON p.bin = b.id WHERE b.pos IS NULL ORDER BY p.pos;
-- == right join, where on the element
SELECT p.name, b.label FROM parts p RIGHT JOIN bins b ON p.bin = b.id WHERE b.rack = 1
  ORDER BY p.pos IS NULL, p.pos, b.pos;
-- == full join of codes, where on the element
SELECT p.name, b.label FROM parts p FULL JOIN bins b ON p.code IS b.code WHERE b.pos IS NULL OR b.pos >= 3
  ORDER BY p.pos IS NULL, p.pos, b.pos;
-- == two joins, where on all three
SELECT p.name, b.label, r.name FROM parts p JOIN bins b ON p.bin = b.id JOIN racks r ON b.rack = r.id
  WHERE p.weight > 5 AND r.name != 'r1' AND b.pos > 1 ORDER BY p.pos, b.pos, r.pos;
-- == where, then ordered and paged
SELECT p.name, b.label FROM parts p JOIN bins b ON p.bin = b.id WHERE p.weight > 5
  ORDER BY p.weight DESC, b.label, p.pos, b.pos LIMIT 3 OFFSET 1;
-- == where, then grouped
SELECT b.rack, COUNT(*), SUM(p.weight) FROM parts p JOIN bins b ON p.bin = b.id WHERE p.weight >= 8
  GROUP BY b.rack ORDER BY b.rack;
-- == every row, counted
SELECT COUNT(*) FROM parts p JOIN bins b ON p.bin = b.id;
-- == every row, read again
SELECT p.name, b.label FROM parts p JOIN bins b ON p.bin = b.id ORDER BY p.pos, b.pos;
