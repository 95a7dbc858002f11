-- The SQL twin of office-oracle.zv: the same tables, one query per "== name"
-- section, answered by python's sqlite3 (tests/query/check_sqlite_oracle.py).
-- SQLite gives a group's min over no joined rows as NULL and counts only the
-- joined rows in count(o.id), as the query language's count(o) does.
CREATE TABLE customers (id INTEGER, name TEXT, city TEXT, spend INTEGER);
CREATE TABLE offices (id INTEGER, city TEXT, label TEXT);
INSERT INTO customers VALUES (1, 'Ada', 'Oslo', 40), (2, 'Bo', 'Rome', 15), (3, 'Cy', 'Lima', 40),
  (4, 'Di', 'Oslo', 25), (5, 'Ed', NULL, 15);
INSERT INTO offices VALUES (10, 'Oslo', 'north'), (11, 'Lima', 'west'), (12, 'Oslo', 'harbour'), (13, 'Cairo', 'south');
-- == left join, Bo and Ed without an office
SELECT c.name, o.label FROM customers c LEFT JOIN offices o ON o.city = c.city ORDER BY c.id, o.id;
-- == inner join
SELECT c.name, o.label FROM customers c JOIN offices o ON o.city = c.city ORDER BY o.id, c.id;
-- == left join on no pair
SELECT c.name, o.label FROM customers c LEFT JOIN offices o ON o.city = 'Paris' ORDER BY c.id;
-- == right join, Cairo without a customer
SELECT c.name, o.label FROM customers c RIGHT JOIN offices o ON o.city = c.city ORDER BY o.id, c.id;
-- == full join
SELECT c.name, o.label FROM customers c FULL JOIN offices o ON o.city = c.city
  ORDER BY coalesce(c.id, 99), coalesce(o.id, 99);
-- == offices per customer, having two
SELECT c.name, COUNT(o.id) FROM customers c LEFT JOIN offices o ON o.city = c.city GROUP BY c.name
  HAVING COUNT(o.id) >= 2 ORDER BY c.name;
-- == offices per customer
SELECT c.name, COUNT(o.id), MIN(o.label) FROM customers c LEFT JOIN offices o ON o.city = c.city GROUP BY c.name
  ORDER BY COUNT(o.id) DESC, c.name;
-- == spend groups, having a total above 25
SELECT spend, COUNT(*), SUM(spend) FROM customers GROUP BY spend HAVING SUM(spend) > 25 ORDER BY spend DESC;
-- == spend descending, ties by name descending
SELECT name, spend FROM customers ORDER BY spend DESC, name DESC;
-- == spend ascending, ties in list order
SELECT name, spend FROM customers ORDER BY spend, id;
-- == distinct spends, second page
SELECT DISTINCT spend FROM customers ORDER BY spend LIMIT 1 OFFSET 1;
-- == distinct cities of customers with offices
SELECT DISTINCT c.city FROM customers c JOIN offices o ON o.city = c.city ORDER BY c.city;
-- == limit 0
SELECT name FROM customers ORDER BY id LIMIT 0;
-- == offset past the last row
SELECT name FROM customers ORDER BY id LIMIT -1 OFFSET 9;
-- == limit beyond the rows
SELECT name FROM customers ORDER BY id LIMIT 10 OFFSET 3;
-- == limit 0 of a group
SELECT spend, COUNT(*) FROM customers GROUP BY spend ORDER BY spend LIMIT 0;
-- == groups paged
SELECT spend, COUNT(*) FROM customers GROUP BY spend ORDER BY spend LIMIT 1 OFFSET 1;
