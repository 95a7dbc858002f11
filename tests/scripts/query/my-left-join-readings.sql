-- The SQL twin of my-left-join-readings.zv. The query language's "!="
-- with a null is true where SQL's is unknown: "level not two" is written
-- with IS NOT here.
CREATE TABLE owners (id INTEGER, name TEXT);
CREATE TABLE meters (id INTEGER, owner_id INTEGER, reads INTEGER, total INTEGER, level REAL);
INSERT INTO owners VALUES (1, 'Ada'), (2, 'Bo'), (3, 'Cy');
INSERT INTO meters VALUES (10, 1, 4, 40, 1.5), (11, 1, -2, 7, -0.5), (12, 3, 9, -3, 2.0);
-- == reads above one
SELECT o.name, coalesce(m.id, -1) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id WHERE m.reads > 1 ORDER BY o.id, m.id;
-- == not reads above one
SELECT o.name, coalesce(m.id, -1) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id WHERE NOT (m.reads > 1) ORDER BY o.id, m.id;
-- == level against total
SELECT o.name, coalesce(m.id, -1) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id WHERE m.level < m.total OR o.name = 'Bo'
  ORDER BY o.id, m.id;
-- == small totals beside an exists
SELECT o.name, coalesce(m.id, -1) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id
  WHERE m.total <= 7 AND EXISTS (SELECT 1 FROM owners p WHERE p.id = o.id) ORDER BY o.id, m.id;
-- == not small totals, grouped
SELECT o.name, count(*), count(m.id) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id WHERE NOT (m.total <= 7)
  GROUP BY o.name ORDER BY o.name;
-- == level not two
SELECT o.name, coalesce(m.id, -1) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id WHERE m.level IS NOT 2.0
  ORDER BY o.id, m.id;
