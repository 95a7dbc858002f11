-- The SQL twin of stream-oracle.zv: the same tables, one query per "== name"
-- section, answered by python's sqlite3 (tests/query/check_sqlite_oracle.py).
-- A sale's link is the position of its shop (shopPos) and that shop's id
-- (linkId); two null codes are equal in the query language, written "IS", and
-- a null region differs from a text, written "IS NOT".
CREATE TABLE shops (pos INTEGER, id INTEGER, region TEXT, code TEXT);
CREATE TABLE sales (pos INTEGER, shopId INTEGER, weight REAL, code TEXT, total INTEGER, shopPos INTEGER,
  linkId INTEGER);
CREATE TABLE noSales (pos INTEGER, shopId INTEGER, total INTEGER, shopPos INTEGER);
CREATE TABLE noShops (pos INTEGER, id INTEGER, region TEXT);
INSERT INTO shops VALUES (1, 2, 'north', 'A'), (2, 3, 'south', NULL), (3, 2, 'east', 'B'), (4, 5, NULL, NULL),
  (5, 7, 'north', 'A');
INSERT INTO sales VALUES (1, 2, 2.0, 'A', 40, 1, 2), (2, 3, 3.5, NULL, 5, 2, 3), (3, 2, 5.0, 'B', 12, NULL, NULL),
  (4, 9, 7.0, NULL, 30, 4, 5), (5, 0, 2.0, 'A', 12, 1, 2), (6, 3, 3.0, 'C', 40, 3, 2), (7, 5, 0.5, 'B', 8, 5, 7),
  (8, 7, 5.0, 'A', 12, NULL, NULL);
-- == Int keys against Long ids, where
SELECT s.pos, b.pos FROM sales s JOIN shops b ON s.shopId = b.id WHERE s.total >= 12 ORDER BY s.pos, b.pos;
-- == Long ids against Int keys
SELECT s.pos, b.pos FROM sales s JOIN shops b ON b.id = s.shopId ORDER BY s.pos, b.pos;
-- == Double keys against Long ids
SELECT s.pos, b.pos FROM sales s JOIN shops b ON s.weight = b.id ORDER BY s.pos, b.pos;
-- == text keys with nulls
SELECT s.pos, b.pos FROM sales s JOIN shops b ON s.code IS b.code WHERE s.total < 40 ORDER BY s.pos, b.pos;
-- == a member path through a link that may be null
SELECT s.pos, b.pos, b.region FROM sales s JOIN shops b ON s.linkId = b.id ORDER BY s.pos, b.pos;
-- == left join on a member path, where on the row so far
SELECT s.pos, b.region FROM sales s LEFT JOIN shops b ON s.linkId = b.id WHERE s.total > 10 ORDER BY s.pos, b.pos;
-- == to-one link, where on a link of the row so far
SELECT s.pos, b.region FROM sales s JOIN shops b ON s.shopPos = b.pos WHERE s.shopPos >= 2 ORDER BY s.pos;
-- == rows without partners, where
SELECT s.pos, b.pos FROM sales s JOIN shops b ON s.total = b.pos WHERE s.total > 5 ORDER BY s.pos, b.pos;
-- == empty rows so far
SELECT s.pos, b.pos FROM noSales s JOIN shops b ON s.shopId = b.id WHERE s.total > 0;
-- == empty joined source
SELECT s.pos, b.pos FROM sales s JOIN noShops b ON s.shopId = b.id;
-- == left join of an empty joined source
SELECT s.pos, b.region FROM sales s LEFT JOIN noShops b ON s.shopId = b.id WHERE s.total = 12 ORDER BY s.pos;
-- == to-one link, where, group, having, ties
SELECT b.region, COUNT(*), SUM(s.total) FROM sales s JOIN shops b ON s.shopPos = b.pos WHERE s.total >= 8
  GROUP BY b.region HAVING COUNT(*) >= 1 ORDER BY COUNT(*) DESC, b.region;
-- == to-one link over no rows
SELECT b.region, COUNT(*) FROM noSales s JOIN shops b ON s.shopPos = b.pos WHERE s.total >= 8 GROUP BY b.region;
-- == equality join grouped, null region
SELECT b.region, COUNT(*), SUM(s.total) FROM sales s JOIN shops b ON s.shopId = b.id WHERE s.total > 5
  GROUP BY b.region ORDER BY b.region;
-- == equality join grouped, where keeping no row
SELECT b.region, COUNT(*) FROM sales s JOIN shops b ON s.shopId = b.id WHERE s.total > 1000 GROUP BY b.region;
-- == left equality join grouped, aggregates of the element
SELECT s.code, COUNT(*), SUM(s.total), MAX(b.id), MIN(b.region) FROM sales s LEFT JOIN shops b ON s.shopId = b.id
  WHERE s.total >= 8 GROUP BY s.code ORDER BY s.code;
-- == a query as the source, ordered with ties, paged
SELECT s.pos, s.total FROM sales s WHERE s.total >= 8 ORDER BY s.total DESC, s.pos LIMIT 4;
-- == a query as the source of a join
SELECT s.pos, b.pos FROM sales s JOIN shops b ON s.shopId = b.id WHERE b.region IS NOT 'east' ORDER BY s.pos, b.pos;
-- == where feeding a group, null key first
SELECT s.code, COUNT(*), SUM(s.total) FROM sales s WHERE s.total >= 8 GROUP BY s.code ORDER BY s.code;
-- == where feeding a group over no rows
SELECT COUNT(*), SUM(s.total) FROM noSales s WHERE s.total >= 8;
