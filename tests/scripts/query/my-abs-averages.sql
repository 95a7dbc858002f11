-- The SQL twin of my-abs-averages.zv: the same readings; sqlite3's round
-- takes halves away from zero, as the query language's does.
CREATE TABLE readings (id INTEGER, site TEXT, delta INTEGER, count INTEGER, level REAL);
INSERT INTO readings VALUES (1, 'north', -3, -40, -1.5), (2, 'north', 4, 9, 2.5), (3, 'south', -7, 5000000000, -2.25),
  (4, 'south', 0, -5000000000, 0.75), (5, 'east', 2, 1, -0.5);
-- == per site
SELECT site, avg(abs(level)), sum(abs(delta)), max(abs(count)), sum(round(level)) FROM readings GROUP BY site
  ORDER BY site;
-- == floors and ceilings per site beside an exists
SELECT r.site, sum(floor(r.level)), min(ceiling(r.level)), avg(abs(r.count)) FROM readings r
  WHERE EXISTS (SELECT 1 FROM readings s WHERE s.site = r.site AND s.id <> r.id) GROUP BY r.site ORDER BY r.site;
-- == every reading
SELECT count(*), avg(abs(delta)), sum(abs(level)), min(abs(level)) FROM readings;
