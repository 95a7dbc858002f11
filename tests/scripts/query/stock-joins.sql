-- The SQL twin of stock-joins.zv: the same tables, one query per "== name"
-- section, answered by python's sqlite3 (tests/query/check_sqlite_oracle.py).
-- The key columns have no declared type, so a number and a text are never
-- equal; two null keys are equal in the query language, written "IS" here;
-- the positions give the order the query language keeps without ordering.
CREATE TABLE bins (pos INTEGER, id, label TEXT, code, rack INTEGER);
CREATE TABLE parts (pos INTEGER, name TEXT, bin, code, home_pos INTEGER);
CREATE TABLE scales (pos INTEGER, weight, tag TEXT);
CREATE TABLE racks (pos INTEGER, id, name TEXT);
CREATE TABLE no_parts (pos INTEGER, name TEXT, bin, code, home_pos INTEGER);
CREATE TABLE no_bins (pos INTEGER, id, label TEXT, code, rack INTEGER);
INSERT INTO bins VALUES (1, 2, 'b-two', 'A', 1), (2, 3, 'b-three', NULL, 2), (3, 2, 'b-two-again', 'B', 2),
  (4, 5, 'b-five', NULL, 1), (5, 9007199254740993, 'b-big', 'D', 3), (6, 3, 'b-three-again', 'A', 1);
INSERT INTO parts VALUES (1, 'axle', 2, 'A', 1), (2, 'bolt', 3, NULL, 2), (3, 'cog', 2, 'B', NULL),
  (4, 'dial', 7, NULL, 3), (5, 'edge', 0, 'A', 1), (6, 'fan', 3, 'C', 4);
INSERT INTO scales VALUES (1, 2.0, 'two'), (2, 2.5, 'two and a half'), (3, -0.0, 'minus zero'),
  (4, 9007199254740992.0, 'two to the 53'), (5, 3.0, 'three'), (6, 2.0, 'two again');
INSERT INTO racks VALUES (1, 1, 'r1'), (2, 2, 'r2'), (3, 2, 'r2b');
-- == Int keys against Long keys
SELECT p.name, b.label FROM parts p JOIN bins b ON p.bin = b.id ORDER BY p.pos, b.pos;
-- == Int keys against Long keys, every pair
SELECT p.name, b.label FROM parts p JOIN bins b ON p.bin = b.id ORDER BY p.pos, b.pos;
-- == the element's key written first
SELECT p.name, b.label FROM parts p JOIN bins b ON p.bin = b.id ORDER BY p.pos, b.pos;
-- == null codes
SELECT p.name, b.label FROM parts p LEFT JOIN bins b ON p.code IS b.code ORDER BY p.pos, b.pos;
-- == null codes, every pair
SELECT p.name, b.label FROM parts p LEFT JOIN bins b ON p.code IS b.code ORDER BY p.pos, b.pos;
-- == right join
SELECT p.name, b.label FROM parts p RIGHT JOIN bins b ON p.bin = b.id ORDER BY p.pos IS NULL, p.pos, b.pos;
-- == full join of codes
SELECT p.name, b.label FROM parts p FULL JOIN bins b ON p.code IS b.code ORDER BY p.pos IS NULL, p.pos, b.pos;
-- == full join of codes, every pair
SELECT p.name, b.label FROM parts p FULL JOIN bins b ON p.code IS b.code ORDER BY p.pos IS NULL, p.pos, b.pos;
-- == Int keys against Double keys
SELECT p.name, s.tag FROM parts p JOIN scales s ON p.bin = s.weight ORDER BY p.pos, s.pos;
-- == Long keys against Double keys
SELECT b.label, s.tag FROM bins b JOIN scales s ON s.weight = b.id ORDER BY b.pos, s.pos;
-- == Long keys against Double keys, every pair
SELECT b.label, s.tag FROM bins b JOIN scales s ON s.weight = b.id ORDER BY b.pos, s.pos;
-- == two joins
SELECT p.name, b.label, r.name FROM parts p JOIN bins b ON p.bin = b.id JOIN racks r ON b.rack = r.id
  WHERE r.name != 'r1' ORDER BY p.pos, b.pos, r.pos;
-- == no parts
SELECT p.name, b.label FROM no_parts p JOIN bins b ON p.bin = b.id;
-- == no parts, right join
SELECT p.name, b.label FROM no_parts p RIGHT JOIN bins b ON p.bin = b.id ORDER BY b.pos;
-- == no bins, left join
SELECT p.name, b.label FROM parts p LEFT JOIN no_bins b ON p.bin = b.id ORDER BY p.pos;
-- == no bins, full join
SELECT p.name, b.label FROM parts p FULL JOIN no_bins b ON p.code IS b.code ORDER BY p.pos;
-- == a link with a condition
SELECT p.name, h.label FROM parts p JOIN bins h ON h.pos = p.home_pos AND h.rack = 2 ORDER BY p.pos;
-- == a left link with a condition
SELECT p.name, h.label FROM parts p LEFT JOIN bins h ON h.pos = p.home_pos AND h.rack = 2 ORDER BY p.pos;
-- == a link, grouped
SELECT h.rack, COUNT(*), SUM(p.bin) FROM parts p JOIN bins h ON h.pos = p.home_pos WHERE p.pos > 1
  GROUP BY h.rack HAVING COUNT(*) > 1 ORDER BY h.rack;
