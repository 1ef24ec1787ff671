-- A player's rank is counted along scores_rank without visiting the table, which holds only
-- while the table's pages are marked all-visible. Improved scores rewrite rows all the time, so
-- the table is vacuumed after a small share of changes instead of the default fifth.
ALTER TABLE scores SET (autovacuum_vacuum_scale_factor = 0.02, autovacuum_vacuum_threshold = 1000,
                        autovacuum_vacuum_insert_scale_factor = 0.02, autovacuum_vacuum_insert_threshold = 1000);
