-- Players, score reports, best values per board and period, analytics events.
CREATE TABLE players (
  id          TEXT PRIMARY KEY,
  device_key  TEXT NOT NULL UNIQUE,
  name        TEXT NOT NULL DEFAULT '',
  created_at  TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE TABLE reports (
  player_id   TEXT NOT NULL REFERENCES players(id),
  report_id   TEXT NOT NULL,
  board       TEXT NOT NULL,
  value       BIGINT NOT NULL CHECK (value >= 0),
  received_us BIGINT NOT NULL,
  PRIMARY KEY (player_id, report_id)
);

CREATE TABLE scores (
  board       TEXT NOT NULL,
  period      TEXT NOT NULL,
  player_id   TEXT NOT NULL REFERENCES players(id),
  value       BIGINT NOT NULL,
  achieved_us BIGINT NOT NULL,
  PRIMARY KEY (board, period, player_id)
);
CREATE INDEX scores_rank ON scores (board, period, value DESC, achieved_us, player_id);

CREATE TABLE events (
  player_id   TEXT NOT NULL REFERENCES players(id),
  event_id    TEXT NOT NULL,
  name        TEXT NOT NULL,
  values_json TEXT NOT NULL,
  props_json  TEXT NOT NULL,
  client_us   BIGINT NOT NULL,
  received_at TIMESTAMPTZ NOT NULL DEFAULT now(),
  PRIMARY KEY (player_id, event_id)
);
