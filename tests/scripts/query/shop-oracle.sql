-- The SQL twin of shop-oracle.zv: the same tables, one query per "== name"
-- section, answered by python's sqlite3 (tests/query/check_sqlite_oracle.py).
-- Differences of the two languages: a division of two integers gives a
-- floating result in the query language (written "/ 4.0" here), and ordering by
-- a NaN raises there (measurement-failures.zv), so no section orders one.
CREATE TABLE customers (id INTEGER, name TEXT, city TEXT, age INTEGER);
CREATE TABLE orders (id INTEGER, customer_id INTEGER, total INTEGER, status TEXT);
CREATE TABLE lines (id INTEGER, order_id INTEGER, product TEXT, quantity INTEGER, price REAL);
INSERT INTO customers VALUES (1, 'Ada', 'Oslo', 36), (2, 'Bo', NULL, 12), (3, 'Cy', 'Oslo', 50),
  (4, 'Di', 'Bergen', 29), (5, 'Ed', NULL, 41), (6, 'Fay', 'Bergen', 29);
INSERT INTO orders VALUES (10, 1, 120, 'paid'), (11, 1, 80, 'open'), (12, 2, 15, 'paid'), (13, 3, 200, 'paid'),
  (14, 3, 200, 'open'), (15, 4, 55, 'void');
INSERT INTO lines VALUES (100, 10, 'pen', 2, 1.5), (101, 10, 'ink', 1, 7.25), (102, 11, 'pen', 10, 1.5),
  (103, 13, 'pad', 3, 2.0), (104, 13, 'pen', 1, 1.5), (105, 14, 'ink', 4, 7.25);
-- == adults by name
SELECT name, age FROM customers WHERE age >= 18 ORDER BY name DESC;
-- == cities, nulls first
SELECT city, name FROM customers ORDER BY city, name;
-- == cities descending, nulls last
SELECT city, name FROM customers ORDER BY city DESC, name;
-- == cities, nulls last
SELECT city, name FROM customers ORDER BY city NULLS LAST, name;
-- == cities descending, nulls first
SELECT city, name FROM customers ORDER BY city DESC NULLS FIRST, name DESC;
-- == distinct cities
SELECT DISTINCT city FROM customers ORDER BY city;
-- == a page of names
SELECT name FROM customers ORDER BY id LIMIT 3 OFFSET 2;
-- == distinct pairs, paged
SELECT DISTINCT city, age FROM customers ORDER BY age, city LIMIT 3 OFFSET 1;
-- == inner join
SELECT c.name, o.id, o.total FROM customers c JOIN orders o ON o.customer_id = c.id ORDER BY o.id;
-- == left join
SELECT c.name, COALESCE(o.id, -1) FROM customers c LEFT JOIN orders o ON o.customer_id = c.id ORDER BY c.id, o.id;
-- == groups by city
SELECT city, COUNT(*), SUM(age), AVG(age), MIN(age), MAX(age) FROM customers GROUP BY city ORDER BY city;
-- == orders per customer
SELECT c.name, COUNT(*), COUNT(o.id), SUM(o.total), AVG(o.total), MAX(o.total)
  FROM customers c LEFT JOIN orders o ON o.customer_id = c.id GROUP BY c.name ORDER BY c.name;
-- == busy statuses
SELECT o.status, COUNT(*), SUM(o.total) FROM customers c JOIN orders o ON o.customer_id = c.id
  GROUP BY o.status HAVING COUNT(*) > 1 ORDER BY o.status;
-- == revenue per city
SELECT c.city, SUM(o.total) FROM customers c JOIN orders o ON o.customer_id = c.id WHERE o.status != 'void'
  GROUP BY c.city ORDER BY c.city;
-- == big spenders
SELECT c.name FROM customers c WHERE EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id AND o.total > 100)
  ORDER BY c.name;
-- == without orders
SELECT c.name FROM customers c WHERE NOT EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id) ORDER BY c.name;
-- == everyone counts
SELECT c.name FROM customers c WHERE EXISTS (SELECT COUNT(*) FROM orders o WHERE o.customer_id = c.id) ORDER BY c.name;
-- == arithmetic
SELECT name, LOWER(name), age * 2 + 1, age % 7, age / 4.0 FROM customers ORDER BY id;
-- == products
SELECT l.product, COUNT(*), SUM(l.quantity), SUM(l.quantity * l.price) FROM customers c
  JOIN orders o ON o.customer_id = c.id JOIN lines l ON l.order_id = o.id GROUP BY l.product ORDER BY l.product;
-- == cities by size
SELECT city, COUNT(*) FROM customers GROUP BY city ORDER BY COUNT(*) DESC, city;
-- == unknown cities
SELECT name, COALESCE(city, 'nowhere') FROM customers WHERE city IS NULL OR age > 40 ORDER BY name;
-- == big lines
SELECT c.name, o.id, l.product FROM customers c JOIN orders o ON o.customer_id = c.id
  JOIN lines l ON l.order_id = o.id WHERE l.quantity > 1 ORDER BY l.id;
-- == ink buyers
SELECT c.name FROM customers c WHERE EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id
  AND EXISTS (SELECT 1 FROM lines l WHERE l.order_id = o.id AND l.product = 'ink')) ORDER BY c.name;
-- == orders without lines
SELECT c.name FROM customers c WHERE EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id
  AND NOT EXISTS (SELECT 1 FROM lines l WHERE l.order_id = o.id)) ORDER BY c.name;
-- == bulk for their age
SELECT c.name, c.age FROM customers c WHERE EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id
  AND o.status = 'paid' AND EXISTS (SELECT 1 FROM lines l WHERE l.order_id = o.id AND l.quantity * 10 + 20 > c.age))
  ORDER BY c.name;
-- == no ink, some orders
SELECT c.name FROM customers c WHERE NOT EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id
  AND EXISTS (SELECT 1 FROM lines l WHERE l.order_id = o.id AND l.product = 'ink'))
  AND EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id
  AND EXISTS (SELECT COUNT(*) FROM lines l WHERE l.order_id = o.id)) ORDER BY c.name;
-- == pen lines counted
SELECT c.name FROM customers c WHERE EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id
  AND EXISTS (SELECT COUNT(*) FROM lines l WHERE l.order_id = o.id AND l.product = 'pen' HAVING COUNT(*) > 0))
  ORDER BY c.name;
