-- The SQL twin of my-meter-gaps.zv. The query language's "==" and "!="
-- with a null are never unknown where SQL's are: those sections are
-- written with IS and IS NOT here; its "in" is false for a null, written
-- with coalesce.
CREATE TABLE owners (id INTEGER, name TEXT);
CREATE TABLE meters (id INTEGER, owner_id INTEGER, reads INTEGER, total INTEGER, level REAL, live INTEGER);
INSERT INTO owners VALUES (1, 'Ada'), (2, 'Bo'), (3, 'Cy');
INSERT INTO meters VALUES (10, 1, 4, 40, 1.5, 1), (11, 1, -2, 7, -0.5, 0), (12, 3, 9, -3, 2.0, 1);
-- == reads plus one above two
SELECT o.name, coalesce(m.id, -1) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id WHERE m.reads + 1 > 2 ORDER BY o.id, m.id;
-- == not doubled total below ten
SELECT o.name, coalesce(m.id, -1) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id WHERE NOT (m.total * 2 < 10)
  ORDER BY o.id, m.id;
-- == negated level below zero, grouped
SELECT o.name, count(*), count(m.id) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id WHERE -m.level < 0.0
  GROUP BY o.name ORDER BY o.name;
-- == reads less total beside an exists
SELECT o.name, coalesce(m.id, -1) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id
  WHERE m.reads - m.total >= -40 AND EXISTS (SELECT 1 FROM owners p WHERE p.id = o.id) ORDER BY o.id, m.id;
-- == doubled total not fourteen
SELECT o.name, coalesce(m.id, -1) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id WHERE m.total * 2 IS NOT 14
  ORDER BY o.id, m.id;
-- == doubled total not fourteen, grouped
SELECT o.name, count(*), count(m.id) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id WHERE m.total * 2 IS NOT 14
  GROUP BY o.name ORDER BY o.name;
-- == reads plus one equal to total less two
SELECT o.name, coalesce(m.id, -1) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id WHERE m.reads + 1 IS m.total - 2
  ORDER BY o.id, m.id;
-- == square of reads not in a list
SELECT o.name, coalesce(m.id, -1) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id
  WHERE NOT coalesce(m.reads * m.reads IN (16, 81), 0) ORDER BY o.id, m.id;
-- == not live
SELECT o.name, coalesce(m.id, -1) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id WHERE NOT m.live ORDER BY o.id, m.id;
-- == reads plus one, or nine below
SELECT o.name, coalesce(m.reads + 1, -9) FROM owners o LEFT JOIN meters m ON m.owner_id = o.id WHERE o.id > 0 ORDER BY o.id, m.id;
