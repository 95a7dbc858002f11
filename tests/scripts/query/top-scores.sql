-- The SQL twin of top-scores.zv: the same players, one query per "== name"
-- section, answered by python's sqlite3 (tests/query/check_sqlite_oracle.py).
-- The script's orderings keep tied rows in the order they were added, so the
-- queries here break ties by id where the script names no further key.
CREATE TABLE players (id INTEGER, name TEXT, team TEXT, score INTEGER, time INTEGER, league TEXT);
INSERT INTO players VALUES
  (1, 'p01', 'gold', 50, 1, 'a'),
  (2, 'p02', 'red', 20, 6, 'c'),
  (3, 'p03', 'blue', 10, 1, 'c'),
  (4, 'p04', 'gold', 20, 2, 'b'),
  (5, 'p05', 'gold', 35, 1, NULL),
  (6, 'p06', 'red', 20, 7, 'a'),
  (7, 'p07', 'red', 10, 9, 'a'),
  (8, 'p08', 'gold', 20, 3, 'b'),
  (9, 'p09', 'green', 90, 9, NULL),
  (10, 'p10', 'blue', 20, 6, NULL),
  (11, 'p11', 'red', 20, 1, 'c'),
  (12, 'p12', 'gold', 35, 6, 'b'),
  (13, 'p13', 'gold', 70, 6, 'c'),
  (14, 'p14', 'blue', 50, 4, 'a'),
  (15, 'p15', 'green', 20, 9, 'c'),
  (16, 'p16', 'gold', 70, 5, 'b'),
  (17, 'p17', 'gold', 20, 3, NULL),
  (18, 'p18', 'gold', 50, 7, 'a'),
  (19, 'p19', 'green', 10, 6, NULL),
  (20, 'p20', 'gold', 50, 8, 'c'),
  (21, 'p21', 'green', 20, 8, NULL),
  (22, 'p22', 'green', 20, 8, NULL),
  (23, 'p23', 'green', 50, 1, 'b'),
  (24, 'p24', 'blue', 70, 2, 'b'),
  (25, 'p25', 'blue', 70, 5, NULL),
  (26, 'p26', 'gold', 20, 7, 'a'),
  (27, 'p27', 'blue', 70, 8, NULL),
  (28, 'p28', 'green', 50, 3, 'c'),
  (29, 'p29', 'green', 50, 7, 'c'),
  (30, 'p30', 'blue', 50, 3, 'b'),
  (31, 'p31', 'blue', 20, 4, 'a'),
  (32, 'p32', 'gold', 35, 3, NULL),
  (33, 'p33', 'red', 50, 3, 'b'),
  (34, 'p34', 'green', 50, 6, 'c'),
  (35, 'p35', 'red', 20, 8, 'c'),
  (36, 'p36', 'gold', 90, 7, 'b'),
  (37, 'p37', 'gold', 50, 7, NULL),
  (38, 'p38', 'red', 10, 4, 'a'),
  (39, 'p39', 'red', 70, 6, 'a'),
  (40, 'p40', 'red', 10, 3, NULL);
-- == best five
SELECT name, score FROM players ORDER BY score DESC, id LIMIT 5;
-- == lowest five, nulls first
SELECT name, league FROM players ORDER BY league, id LIMIT 5;
-- == highest leagues, nulls last
SELECT name, league FROM players ORDER BY league DESC, id LIMIT 5 OFFSET 2;
-- == one best
SELECT name FROM players ORDER BY score DESC, id LIMIT 1;
-- == a page, nulls last
SELECT name, score FROM players ORDER BY league NULLS LAST, score, id LIMIT 4 OFFSET 3;
-- == descending, nulls first
SELECT name, score FROM players ORDER BY league DESC NULLS FIRST, name LIMIT 6;
-- == by team and score
SELECT team, score, name FROM players ORDER BY team, score DESC, id LIMIT 7 OFFSET 2;
-- == three keys
SELECT team, time, name FROM players ORDER BY time DESC, team, name DESC LIMIT 5 OFFSET 1;
-- == offset past the end
SELECT name FROM players ORDER BY score, id LIMIT 5 OFFSET 100;
-- == limit zero
SELECT name FROM players ORDER BY score, id LIMIT 0;
-- == limit beyond the rows
SELECT name, score FROM players ORDER BY score DESC, id LIMIT 1000;
-- == last partial page
SELECT name, score FROM players ORDER BY score DESC, id LIMIT 5 OFFSET 37;
-- == page ending at the last row
SELECT name FROM players ORDER BY time, id LIMIT 5 OFFSET 35;
-- == page of one before the last row
SELECT name FROM players ORDER BY time, id LIMIT 1 OFFSET 38;
-- == negative offset
SELECT name FROM players ORDER BY time DESC, id LIMIT 4;
-- == distinct teams, paged
SELECT DISTINCT team FROM players ORDER BY team LIMIT 2 OFFSET 1;
-- == distinct scores, first three
SELECT DISTINCT score FROM players ORDER BY score DESC LIMIT 3;
-- == filtered best times
SELECT name, time FROM players WHERE score >= 50 ORDER BY time DESC, id LIMIT 3;
-- == whole rows
SELECT id FROM players WHERE time > 2 ORDER BY team DESC, score, id LIMIT 3 OFFSET 4;
-- == busiest teams
SELECT team, count(*) FROM players GROUP BY team ORDER BY count(*) DESC, min(id) LIMIT 2;
-- == teams by best score, second page
SELECT team, max(score) FROM players GROUP BY team HAVING count(*) > 1 ORDER BY max(score), team DESC LIMIT 2 OFFSET 1;
