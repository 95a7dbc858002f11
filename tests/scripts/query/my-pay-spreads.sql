-- The SQL twin of my-pay-spreads.zv: the same rows, one query per "== name"
-- section, answered by python's sqlite3 (tests/query/check_sqlite_oracle.py).
-- The script keeps tied groups in the order their first rows were added, so
-- the queries here break ties by the smallest id. A dividing of two integers
-- gives a real number in the script: the twin multiplies by 1.0 first.
CREATE TABLE emps (id INTEGER, dept TEXT, pay INTEGER, rate REAL, bonus INTEGER);
INSERT INTO emps VALUES
  (1, 'ops', 40, 1.5, 5),
  (2, 'dev', 10, 2.25, NULL),
  (3, 'ops', 12, 0.5, 1),
  (4, 'art', 7, 3.0, NULL),
  (5, 'dev', 38, 1.0, 2),
  (6, 'hr', 20, 0.75, 3),
  (7, 'art', 35, 2.5, NULL),
  (8, 'hr', 30, 4.0, 9),
  (9, 'ux', 11, 1.25, NULL),
  (10, 'ux', 8, 0.5, NULL),
  (11, 'fin', 100, 10.0, 4),
  (12, 'fin', 72, 0.25, 4),
  (13, 'art', 6, 0.5, NULL),
  (14, 'qa', 9, 1.75, NULL),
  (15, 'qa', 9, 0.5, NULL),
  (16, 'qa', 10, 2.0, NULL),
  (17, 'qa', 9, 1.0, NULL);
-- == widest spreads first, a tie across the limit
SELECT dept, max(pay) - min(pay) FROM emps GROUP BY dept ORDER BY max(pay) - min(pay) DESC, min(id) LIMIT 3;
-- == mean pay as sum over count
SELECT dept, sum(pay) * 1.0 / count(*) FROM emps GROUP BY dept ORDER BY sum(pay) * 1.0 / count(*), min(id);
-- == doubled averages descending, a page
SELECT dept, avg(pay) * 2 FROM emps GROUP BY dept ORDER BY avg(pay) * 2 DESC, min(id) LIMIT 3 OFFSET 1;
-- == pay less rate, whole and real
SELECT dept, max(pay) - min(rate) FROM emps GROUP BY dept ORDER BY max(pay) - min(rate), min(id);
-- == bonus spreads, empty ones last
SELECT dept, max(bonus) - min(bonus) FROM emps GROUP BY dept ORDER BY max(bonus) - min(bonus) NULLS LAST, min(id);
-- == bonus spreads descending, empty ones first
SELECT dept FROM emps GROUP BY dept ORDER BY max(bonus) - min(bonus) DESC NULLS FIRST, min(id) LIMIT 5;
-- == remainders, negated tops, floored means and squared counts
SELECT dept, sum(pay) / count(*), sum(pay) % 7, -max(pay), count(*) * count(*) FROM emps GROUP BY dept
  ORDER BY sum(pay) % 7, -max(pay), min(id);
-- == rounded bonus tops, empty ones null
SELECT dept, abs(max(bonus) - 10), min(bonus), max(bonus) FROM emps GROUP BY dept
  ORDER BY abs(max(bonus) - 10) NULLS LAST, min(id);
