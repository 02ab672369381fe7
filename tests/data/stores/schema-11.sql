--
-- PostgreSQL database dump
--

\restrict lbsk4ZG67gHX1N8DuuGhckDdLdjRluaCoKq1fQT0muBQJO8vGlhUAeeZieS5eio

-- Dumped from database version 15.18 (Debian 15.18-0+deb12u1)
-- Dumped by pg_dump version 15.18 (Debian 15.18-0+deb12u1)

SET statement_timeout = 0;
SET lock_timeout = 0;
SET idle_in_transaction_session_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', '', false);
SET check_function_bodies = false;
SET xmloption = content;
SET client_min_messages = warning;
SET row_security = off;

--
-- Name: veldmark_audit_identity_by_hand(text, text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_audit_identity_by_hand(text, text, text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $_$ INSERT INTO audit (noted_at, db_user, host, client, command, action, subject, before_value, after_value) VALUES (to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), SESSION_USER, convert_to(NULLIF(current_setting('veldmark.host', true), ''), 'UTF8'), host(inet_client_addr()), NULLIF(current_setting('veldmark.command', true), ''), 'identity changed by hand', $1, $2, $3) $_$;


--
-- Name: veldmark_audit_identity_removed(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_audit_identity_removed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $$ BEGIN INSERT INTO audit (noted_at, db_user, host, client, command, action, subject, before_value, after_value) VALUES (to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), SESSION_USER, convert_to(NULLIF(current_setting('veldmark.host', true), ''), 'UTF8'), host(inet_client_addr()), NULLIF(current_setting('veldmark.command', true), ''), 'identity removed', COALESCE(OLD.serial_hex, '') || ' ' || COALESCE(OLD.mac, ''), (jsonb_build_object('state', OLD.state, 'pool', OLD.pool, 'board', OLD.board, 'station', veldmark_text(OLD.station), 'job_id', OLD.job_id, 'reason', veldmark_text(OLD.reason)))::text, NULL); RETURN NULL; END $$;


--
-- Name: veldmark_audit_identity_retired(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_audit_identity_retired() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $$ BEGIN INSERT INTO audit (noted_at, db_user, host, client, command, action, subject, before_value, after_value) VALUES (to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), SESSION_USER, convert_to(NULLIF(current_setting('veldmark.host', true), ''), 'UTF8'), host(inet_client_addr()), NULLIF(current_setting('veldmark.command', true), ''), 'identity retired', COALESCE(NEW.serial_hex, '') || ' ' || COALESCE(NEW.mac, ''), (jsonb_build_object('state', OLD.state, 'pool', OLD.pool, 'board', OLD.board, 'station', veldmark_text(OLD.station), 'job_id', OLD.job_id, 'reason', veldmark_text(OLD.reason)))::text, (jsonb_build_object('state', NEW.state, 'pool', NEW.pool, 'board', NEW.board, 'station', veldmark_text(NEW.station), 'job_id', NEW.job_id, 'reason', veldmark_text(NEW.reason)))::text); RETURN NULL; END $$;


--
-- Name: veldmark_audit_pool_added(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_audit_pool_added() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $$ BEGIN INSERT INTO audit (noted_at, db_user, host, client, command, action, subject, before_value, after_value) VALUES (to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), SESSION_USER, convert_to(NULLIF(current_setting('veldmark.host', true), ''), 'UTF8'), host(inet_client_addr()), NULLIF(current_setting('veldmark.command', true), ''), 'pool added', NEW.name, NULL, (jsonb_build_object('serial_format', NEW.serial_format, 'first_number', NEW.first_number, 'last_number', NEW.last_number, 'mac_first', NEW.mac_first, 'mac_last', NEW.mac_last, 'size', NEW.size))::text); RETURN NULL; END $$;


--
-- Name: veldmark_audit_pool_changed(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_audit_pool_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $$ BEGIN INSERT INTO audit (noted_at, db_user, host, client, command, action, subject, before_value, after_value) VALUES (to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), SESSION_USER, convert_to(NULLIF(current_setting('veldmark.host', true), ''), 'UTF8'), host(inet_client_addr()), NULLIF(current_setting('veldmark.command', true), ''), 'pool changed', NEW.name, (jsonb_build_object('serial_format', OLD.serial_format, 'first_number', OLD.first_number, 'last_number', OLD.last_number, 'mac_first', OLD.mac_first, 'mac_last', OLD.mac_last, 'size', OLD.size))::text, (jsonb_build_object('serial_format', NEW.serial_format, 'first_number', NEW.first_number, 'last_number', NEW.last_number, 'mac_first', NEW.mac_first, 'mac_last', NEW.mac_last, 'size', NEW.size))::text); RETURN NULL; END $$;


--
-- Name: veldmark_audit_pool_removed(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_audit_pool_removed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $$ BEGIN INSERT INTO audit (noted_at, db_user, host, client, command, action, subject, before_value, after_value) VALUES (to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), SESSION_USER, convert_to(NULLIF(current_setting('veldmark.host', true), ''), 'UTF8'), host(inet_client_addr()), NULLIF(current_setting('veldmark.command', true), ''), 'pool removed', OLD.name, (jsonb_build_object('serial_format', OLD.serial_format, 'first_number', OLD.first_number, 'last_number', OLD.last_number, 'mac_first', OLD.mac_first, 'mac_last', OLD.mac_last, 'size', OLD.size))::text, NULL); RETURN NULL; END $$;


--
-- Name: veldmark_audit_recipe_added(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_audit_recipe_added() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $$ BEGIN INSERT INTO audit (noted_at, db_user, host, client, command, action, subject, before_value, after_value) VALUES (to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), SESSION_USER, convert_to(NULLIF(current_setting('veldmark.host', true), ''), 'UTF8'), host(inet_client_addr()), NULLIF(current_setting('veldmark.command', true), ''), 'recipe added', NEW.name || '@' || NEW.version, NULL, (jsonb_build_object('job', NEW.job, 'settings', NEW.settings, 'source_path', veldmark_text(NEW.source_path)))::text); RETURN NULL; END $$;


--
-- Name: veldmark_audit_recipe_changed(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_audit_recipe_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $$ BEGIN INSERT INTO audit (noted_at, db_user, host, client, command, action, subject, before_value, after_value) VALUES (to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), SESSION_USER, convert_to(NULLIF(current_setting('veldmark.host', true), ''), 'UTF8'), host(inet_client_addr()), NULLIF(current_setting('veldmark.command', true), ''), 'recipe changed', NEW.name || '@' || NEW.version, (jsonb_build_object('job', OLD.job, 'settings', OLD.settings, 'source_path', veldmark_text(OLD.source_path)))::text, (jsonb_build_object('job', NEW.job, 'settings', NEW.settings, 'source_path', veldmark_text(NEW.source_path)))::text); RETURN NULL; END $$;


--
-- Name: veldmark_audit_recipe_file_changed(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_audit_recipe_file_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $$ BEGIN INSERT INTO audit (noted_at, db_user, host, client, command, action, subject, before_value, after_value) VALUES (to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), SESSION_USER, convert_to(NULLIF(current_setting('veldmark.host', true), ''), 'UTF8'), host(inet_client_addr()), NULLIF(current_setting('veldmark.command', true), ''), 'recipe file changed', NEW.name || '@' || NEW.version || ' ' || NEW.role, (jsonb_build_object('role', OLD.role, 'path', veldmark_text(OLD.path), 'size', OLD.size, 'sha256', OLD.sha256))::text, (jsonb_build_object('role', NEW.role, 'path', veldmark_text(NEW.path), 'size', NEW.size, 'sha256', NEW.sha256))::text); RETURN NULL; END $$;


--
-- Name: veldmark_audit_recipe_file_removed(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_audit_recipe_file_removed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $$ BEGIN INSERT INTO audit (noted_at, db_user, host, client, command, action, subject, before_value, after_value) VALUES (to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), SESSION_USER, convert_to(NULLIF(current_setting('veldmark.host', true), ''), 'UTF8'), host(inet_client_addr()), NULLIF(current_setting('veldmark.command', true), ''), 'recipe file removed', OLD.name || '@' || OLD.version || ' ' || OLD.role, (jsonb_build_object('role', OLD.role, 'path', veldmark_text(OLD.path), 'size', OLD.size, 'sha256', OLD.sha256))::text, NULL); RETURN NULL; END $$;


--
-- Name: veldmark_audit_recipe_removed(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_audit_recipe_removed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $$ BEGIN INSERT INTO audit (noted_at, db_user, host, client, command, action, subject, before_value, after_value) VALUES (to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), SESSION_USER, convert_to(NULLIF(current_setting('veldmark.host', true), ''), 'UTF8'), host(inet_client_addr()), NULLIF(current_setting('veldmark.command', true), ''), 'recipe removed', OLD.name || '@' || OLD.version, (jsonb_build_object('job', OLD.job, 'settings', OLD.settings, 'source_path', veldmark_text(OLD.source_path)))::text, NULL); RETURN NULL; END $$;


--
-- Name: veldmark_audit_unchanged(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_audit_unchanged() RETURNS trigger
    LANGUAGE plpgsql
    AS $$ BEGIN RAISE EXCEPTION 'the audit trail is never changed' USING ERRCODE = 'insufficient_privilege'; END $$;


--
-- Name: veldmark_identity_by_hand(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_identity_by_hand() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO 'public', 'pg_temp'
    AS $$ DECLARE store_owner TEXT; changed RECORD; before TEXT; after TEXT; BEGIN SELECT tableowner INTO store_owner FROM pg_tables WHERE schemaname = current_schema() AND tablename = 'identities'; IF pg_has_role(CURRENT_USER, store_owner, 'MEMBER') THEN RETURN NULL; END IF; IF TG_OP = 'UPDATE' THEN IF OLD.state = 'committed' AND NEW.state = 'retired' THEN RETURN NULL; END IF; END IF; IF TG_OP <> 'INSERT' THEN before := row_to_json(OLD)::text; changed := OLD; END IF; IF TG_OP <> 'DELETE' THEN after := row_to_json(NEW)::text; changed := NEW; END IF; PERFORM veldmark_audit_identity_by_hand(COALESCE(changed.serial_hex, '') || ' ' || COALESCE(changed.mac, ''), before, after); RETURN NULL; END $$;


--
-- Name: veldmark_ledger_advance_pool(text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_ledger_advance_pool(text) RETURNS SETOF bigint
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $_$ UPDATE pools SET next_index = next_index + 1 WHERE name = $1 AND next_index < size RETURNING next_index $_$;


--
-- Name: veldmark_ledger_commit_seen(text, bytea, bytea, bigint, text, bigint, text, text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_ledger_commit_seen(text, bytea, bytea, bigint, text, bigint, text, text, text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $_$ UPDATE identities SET state = 'committed', job_id = $1, station = $2, host = $3, process_id = $4, process_start = $5, board = $6, changed_at = $7, db_user = SESSION_USER WHERE serial_hex = $8 AND mac = $9 AND state NOT IN ('committed', 'retired') $_$;


--
-- Name: veldmark_ledger_enter_found(text, text, text, text, bytea, bytea, bigint, text, bigint, text, bytea); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_ledger_enter_found(text, text, text, text, bytea, bytea, bigint, text, bigint, text, bytea) RETURNS SETOF text
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $_$ INSERT INTO identities (serial_hex, mac, pool, state, job_id, station, host, process_id, process_start, board, changed_at, reason, db_user) VALUES ($1, $2, $3, 'committed', $4, $5, $6, $7, $8, $9, $10, $11, SESSION_USER) ON CONFLICT DO NOTHING RETURNING state $_$;


--
-- Name: veldmark_ledger_enter_voided(text, text, text, bigint, text, bytea); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_ledger_enter_voided(text, text, text, bigint, text, bytea) RETURNS SETOF bigint
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $_$ INSERT INTO identities (serial_hex, mac, pool, pool_index, state, changed_at, reason, db_user) SELECT $1, $2, $3, $4, 'voided', $5, $6, SESSION_USER WHERE NOT EXISTS (SELECT 1 FROM identities WHERE serial_hex = $1 OR mac = $2 OR (pool = $3 AND pool_index = $4)) AND EXISTS (SELECT 1 FROM pools p WHERE p.name = $3 AND $4 >= 0 AND $4 < p.next_index AND $2 = substr(lpad(to_hex(p.mac_first + $4), 12, '0'), 1, 2) || ':' || substr(lpad(to_hex(p.mac_first + $4), 12, '0'), 3, 2) || ':' || substr(lpad(to_hex(p.mac_first + $4), 12, '0'), 5, 2) || ':' || substr(lpad(to_hex(p.mac_first + $4), 12, '0'), 7, 2) || ':' || substr(lpad(to_hex(p.mac_first + $4), 12, '0'), 9, 2) || ':' || substr(lpad(to_hex(p.mac_first + $4), 12, '0'), 11, 2)) RETURNING pool_index $_$;


--
-- Name: veldmark_ledger_note_history(text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_ledger_note_history(text, text) RETURNS SETOF text
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $_$ UPDATE pools SET issued_on = $1 FROM (SELECT name AS pool, issued_on AS before FROM pools WHERE name = $2) AS earlier WHERE pools.name = earlier.pool AND (pools.issued_on IS NULL OR pools.issued_on <> $1) RETURNING COALESCE(earlier.before, '') $_$;


--
-- Name: veldmark_ledger_reserve_new(text, text, text, bigint, text, bytea, bytea, bigint, text, bigint, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_ledger_reserve_new(text, text, text, bigint, text, bytea, bytea, bigint, text, bigint, text) RETURNS SETOF bigint
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $_$ INSERT INTO identities (serial_hex, mac, pool, pool_index, state, job_id, station, host, process_id, process_start, board, changed_at, db_user) SELECT $1, $2, $3, $4, 'reserved', $5, $6, $7, $8, $9, $10, $11, SESSION_USER WHERE NOT EXISTS (SELECT 1 FROM identities WHERE serial_hex = $1 OR mac = $2 OR (pool = $3 AND pool_index = $4)) AND EXISTS (SELECT 1 FROM pools p WHERE p.name = $3 AND $4 >= 0 AND $4 < p.next_index AND $2 = substr(lpad(to_hex(p.mac_first + $4), 12, '0'), 1, 2) || ':' || substr(lpad(to_hex(p.mac_first + $4), 12, '0'), 3, 2) || ':' || substr(lpad(to_hex(p.mac_first + $4), 12, '0'), 5, 2) || ':' || substr(lpad(to_hex(p.mac_first + $4), 12, '0'), 7, 2) || ':' || substr(lpad(to_hex(p.mac_first + $4), 12, '0'), 9, 2) || ':' || substr(lpad(to_hex(p.mac_first + $4), 12, '0'), 11, 2)) RETURNING pool_index $_$;


--
-- Name: veldmark_ledger_settle(text, text, bytea, bytea, bigint, text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_ledger_settle(text, text, bytea, bytea, bigint, text, text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $_$ UPDATE identities SET state = $1, job_id = $2, station = $3, host = $4, board = $5, changed_at = $6 WHERE serial_hex = $7 AND state = 'reserved' AND $1 IN ('committed', 'released', 'voided') AND db_user = SESSION_USER $_$;


--
-- Name: veldmark_ledger_take_released(text, bytea, bytea, bigint, text, bigint, text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_ledger_take_released(text, bytea, bytea, bigint, text, bigint, text, text) RETURNS SETOF bigint
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $_$ UPDATE identities SET state = 'reserved', job_id = $1, station = $2, host = $3, process_id = $4, process_start = $5, board = $6, changed_at = $7, db_user = SESSION_USER WHERE serial_hex = (SELECT r.serial_hex FROM identities r WHERE r.pool = $8 AND r.state = 'released' AND NOT EXISTS (SELECT 1 FROM job_identities s WHERE (s.serial_hex = r.serial_hex AND s.serial_valid = 1) OR (s.mac = r.mac AND s.mac_valid = 1)) ORDER BY r.pool_index LIMIT 1 FOR UPDATE SKIP LOCKED) AND state = 'released' RETURNING pool_index $_$;


--
-- Name: veldmark_ledger_void_gone(text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_ledger_void_gone(text, text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $_$ UPDATE identities SET state = 'voided', changed_at = $1 WHERE serial_hex = $2 AND state = 'reserved' AND db_user = SESSION_USER $_$;


--
-- Name: veldmark_ledger_void_released(text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_ledger_void_released(text, text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $_$ UPDATE identities SET state = 'voided', changed_at = $1 WHERE serial_hex = $2 AND state = 'released' $_$;


--
-- Name: veldmark_ledger_void_unsettled(text, bytea, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_ledger_void_unsettled(text, bytea, text) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $_$ UPDATE identities SET state = 'voided', changed_at = $1, reason = $2 WHERE pool = $3 AND state IN ('reserved', 'released') $_$;


--
-- Name: veldmark_station_name_held(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_station_name_held() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $$ DECLARE holder TEXT; store_owner TEXT; BEGIN SELECT tableowner INTO store_owner FROM pg_tables WHERE schemaname = current_schema() AND tablename = 'jobs'; IF NEW.db_user IS NULL OR pg_has_role(NEW.db_user, store_owner, 'MEMBER') OR EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = 'veldmark_engineer' AND pg_has_role(NEW.db_user, r.oid, 'MEMBER')) THEN RETURN NEW; END IF; INSERT INTO station_names (station, db_user, bound_at) VALUES (NEW.station, NEW.db_user, to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')) ON CONFLICT (station) DO NOTHING; SELECT db_user INTO holder FROM station_names WHERE station = NEW.station; IF holder <> NEW.db_user THEN RAISE EXCEPTION 'station name % is another login''s (%), not %''s: each station name belongs to the login that first wrote under it', veldmark_text(NEW.station), holder, NEW.db_user USING ERRCODE = '42501'; END IF; RETURN NEW; END; $$;


--
-- Name: veldmark_text(bytea); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.veldmark_text(bytes bytea) RETURNS text
    LANGUAGE plpgsql IMMUTABLE
    AS $$ BEGIN RETURN convert_from(bytes, 'UTF8'); EXCEPTION WHEN OTHERS THEN RETURN encode(bytes, 'escape'); END $$;


SET default_tablespace = '';

SET default_table_access_method = heap;

--
-- Name: audit; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.audit (
    id bigint NOT NULL,
    noted_at text NOT NULL,
    db_user text,
    host bytea,
    client text,
    command text,
    action text NOT NULL,
    subject text NOT NULL,
    before_value text,
    after_value text
);


--
-- Name: audit_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

ALTER TABLE public.audit ALTER COLUMN id ADD GENERATED ALWAYS AS IDENTITY (
    SEQUENCE NAME public.audit_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1
);


--
-- Name: identities; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.identities (
    serial_hex text,
    mac text,
    pool text,
    pool_index bigint,
    state text NOT NULL,
    job_id text,
    station bytea,
    host bytea,
    process_id bigint,
    process_start text,
    board bigint,
    changed_at text NOT NULL,
    reason bytea,
    db_user text,
    CONSTRAINT identities_check CHECK (((serial_hex IS NOT NULL) OR (mac IS NOT NULL)))
);


--
-- Name: job_files; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.job_files (
    job_id text NOT NULL,
    "position" bigint NOT NULL,
    role text NOT NULL,
    slot bigint NOT NULL,
    path bytea NOT NULL,
    address text NOT NULL,
    size bigint NOT NULL,
    sha256 text NOT NULL
);


--
-- Name: job_identities; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.job_identities (
    job_id text NOT NULL,
    moment text NOT NULL,
    serial_hex text NOT NULL,
    serial_text text NOT NULL,
    serial_key bytea NOT NULL,
    serial_valid bigint NOT NULL,
    mac text NOT NULL,
    mac_valid bigint NOT NULL
);


--
-- Name: jobs; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.jobs (
    job_id text NOT NULL,
    station bytea NOT NULL,
    host bytea NOT NULL,
    program text NOT NULL,
    version text NOT NULL,
    process_id bigint NOT NULL,
    process_start text NOT NULL,
    board bigint NOT NULL,
    kind text NOT NULL,
    options text NOT NULL,
    started_at text NOT NULL,
    ended_at text,
    seconds double precision,
    result text NOT NULL,
    status bytea,
    messages text,
    bytes_written bigint,
    sectors_erased bigint,
    sectors_skipped bigint,
    verified bigint,
    first_difference text,
    identity_action text,
    identity_pool text,
    recipe text,
    recipe_version bigint,
    label text,
    db_user text DEFAULT CURRENT_USER,
    stored_at text
);


--
-- Name: pools; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.pools (
    name text NOT NULL,
    serial_format text NOT NULL,
    first_number bigint NOT NULL,
    last_number bigint NOT NULL,
    mac_first bigint NOT NULL,
    mac_last bigint NOT NULL,
    size bigint NOT NULL,
    next_index bigint NOT NULL,
    created_at text NOT NULL,
    issued_on text,
    failover_margin bigint DEFAULT 100 NOT NULL
);


--
-- Name: recipe_files; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.recipe_files (
    name text NOT NULL,
    version bigint NOT NULL,
    "position" bigint NOT NULL,
    role text NOT NULL,
    path bytea NOT NULL,
    size bigint NOT NULL,
    sha256 text NOT NULL
);


--
-- Name: recipes; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.recipes (
    name text NOT NULL,
    version bigint NOT NULL,
    job text NOT NULL,
    settings text NOT NULL,
    source text NOT NULL,
    source_path bytea NOT NULL,
    added_at text NOT NULL,
    station bytea NOT NULL,
    host bytea NOT NULL
);


--
-- Name: station_names; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.station_names (
    station bytea NOT NULL,
    db_user text NOT NULL,
    bound_at text NOT NULL
);


--
-- Name: stations; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.stations (
    station bytea NOT NULL,
    host bytea NOT NULL,
    program text NOT NULL,
    version text NOT NULL,
    process_id bigint NOT NULL,
    process_start text NOT NULL,
    recipe text,
    recipe_version bigint,
    start_mode text NOT NULL,
    heads text NOT NULL,
    passed bigint NOT NULL,
    failed bigint NOT NULL,
    started_at text NOT NULL,
    seen_at text NOT NULL,
    stopped_at text,
    note text,
    db_user text DEFAULT CURRENT_USER
);


--
-- Name: veldmark_schema; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.veldmark_schema (
    version integer NOT NULL
);


--
-- Data for Name: audit; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.audit OVERRIDING SYSTEM VALUE VALUES (1, '2027-01-05T02:47:46.750Z', 'postgres', '\x766d', '127.0.0.1', 'veldmark-cli -q --store postgresql://postgres@127.0.0.1:33659/s11 pool add line --serial-format VM{:06} --first 1 --last 99 --mac-first 02:56:4d:00:00:00 --mac-last 02:56:4d:00:00:62', 'pool added', 'line', NULL, '{"size": 99, "mac_last": 2569682288738, "mac_first": 2569682288640, "last_number": 99, "first_number": 1, "serial_format": "VM{:06}"}');
INSERT INTO public.audit OVERRIDING SYSTEM VALUE VALUES (2, '2027-01-05T02:47:46.840Z', 'postgres', '\x766d', '127.0.0.1', 'veldmark-cli -q --store postgresql://postgres@127.0.0.1:33659/s11 provision --board 4 --pool line --replace --reason new SPI flash', 'identity retired', '564d303030303034 02:56:4d:00:00:03', '{"pool": "line", "board": 4, "state": "committed", "job_id": "e4dd27a5-314f-4745-8e17-5ba6952a0668", "reason": null, "station": "vm"}', '{"pool": "line", "board": 4, "state": "retired", "job_id": "d42ca072-0e72-4c17-b209-3023f277e787", "reason": "new SPI flash", "station": "vm"}');
INSERT INTO public.audit OVERRIDING SYSTEM VALUE VALUES (3, '2027-01-05T02:47:46.921Z', 'postgres', '\x766d', '127.0.0.1', 'veldmark-cli -q --store postgresql://postgres@127.0.0.1:33659/s11 recipe add /tmp/tmp.sc8w5g5dUA/krv-main.toml', 'recipe added', 'krv-main@1', NULL, '{"job": "write", "settings": "{\"system-data\":true,\"uimage\":\"/tmp/tmp.sc8w5g5dUA/demo/images/uImage\",\"verify\":true,\"provision\":\"line\"}", "source_path": "/tmp/tmp.sc8w5g5dUA/krv-main.toml"}');


--
-- Data for Name: identities; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.identities VALUES ('564d303030303031', '02:56:4d:00:00:01', 'line', NULL, 'committed', 'e6ca2b75-20c0-4071-9b27-ea2ba991419d', '\x766d', '\x766d', 1260, 'e5e169a1-1728-403b-97de-5538630116da/2601852', 1, '2027-01-05T02:47:46.751Z', '\x666f756e64206f6e206120626f617264', 'postgres');
INSERT INTO public.identities VALUES ('564d303030303033', '02:56:4d:00:00:02', 'line', 2, 'committed', 'a82c3446-1b67-4af3-8513-8bce47aec44d', '\x766d', '\x766d', 1267, 'e5e169a1-1728-403b-97de-5538630116da/2601866', 3, '2027-01-05T02:47:46.780Z', NULL, 'postgres');
INSERT INTO public.identities VALUES ('564d303030303034', '02:56:4d:00:00:03', 'line', 3, 'retired', 'd42ca072-0e72-4c17-b209-3023f277e787', '\x766d', '\x766d', 1269, 'e5e169a1-1728-403b-97de-5538630116da/2601869', 4, '2027-01-05T02:47:46.839Z', '\x6e65772053504920666c617368', 'postgres');
INSERT INTO public.identities VALUES ('564d303030303035', '02:56:4d:00:00:04', 'line', 4, 'committed', 'd42ca072-0e72-4c17-b209-3023f277e787', '\x766d', '\x766d', 1271, 'e5e169a1-1728-403b-97de-5538630116da/2601872', 4, '2027-01-05T02:47:46.842Z', NULL, 'postgres');
INSERT INTO public.identities VALUES ('564d303030303530', '02:56:4d:00:00:31', 'line', NULL, 'committed', '3dec657c-4c17-4f51-a1e9-dcebf285df43', '\x766d', '\x766d', 1274, 'e5e169a1-1728-403b-97de-5538630116da/2601877', 5, '2027-01-05T02:47:46.897Z', '\x666f756e64206f6e206120626f617264', 'postgres');


--
-- Data for Name: job_files; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.job_files VALUES ('e6ca2b75-20c0-4071-9b27-ea2ba991419d', 0, 'spi-boot', 0, '\x2f746d702f746d702e736338773567356455412f64656d6f2f73646b2f747135737069626f6f742e62696e', '0x00000000', 24576, '1c091c72906767c21d2bd07f0f9b695cef977025b91cdaad535ee299ab112ba0');
INSERT INTO public.job_files VALUES ('e6ca2b75-20c0-4071-9b27-ea2ba991419d', 1, 'spi-boot2', 0, '\x2f746d702f746d702e736338773567356455412f64656d6f2f73646b2f747135626f6f74322e62696e', '0x00010000', 196608, '05729936fe9a647812b39020e289b7dd6016cc1709147986904a26e1e918a543');
INSERT INTO public.job_files VALUES ('e6ca2b75-20c0-4071-9b27-ea2ba991419d', 2, 'image', 1, '\x2f746d702f746d702e736338773567356455412f64656d6f2f696d616765732f752d626f6f742e62696e', '0x00000000', 196608, 'e605adf8801200edbd24898bcf663e5251fd6a5785ad5b54af7a15bf4967b137');
INSERT INTO public.job_files VALUES ('3dec657c-4c17-4f51-a1e9-dcebf285df43', 0, 'spi-boot', 0, '\x2f746d702f746d702e736338773567356455412f64656d6f2f73646b2f747135737069626f6f742e62696e', '0x00000000', 24576, '1c091c72906767c21d2bd07f0f9b695cef977025b91cdaad535ee299ab112ba0');
INSERT INTO public.job_files VALUES ('3dec657c-4c17-4f51-a1e9-dcebf285df43', 1, 'spi-boot2', 0, '\x2f746d702f746d702e736338773567356455412f64656d6f2f73646b2f747135626f6f74322e62696e', '0x00010000', 196608, '05729936fe9a647812b39020e289b7dd6016cc1709147986904a26e1e918a543');
INSERT INTO public.job_files VALUES ('3dec657c-4c17-4f51-a1e9-dcebf285df43', 2, 'image', 1, '\x2f746d702f746d702e736338773567356455412f64656d6f2f696d616765732f752d626f6f742e62696e', '0x00000000', 196608, 'e605adf8801200edbd24898bcf663e5251fd6a5785ad5b54af7a15bf4967b137');


--
-- Data for Name: job_identities; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.job_identities VALUES ('e6ca2b75-20c0-4071-9b27-ea2ba991419d', 'start', '564d303030303031', 'VM000001', '\x564d303030303031', 1, '02:56:4d:00:00:01', 1);
INSERT INTO public.job_identities VALUES ('e6ca2b75-20c0-4071-9b27-ea2ba991419d', 'end', '564d303030303031', 'VM000001', '\x564d303030303031', 1, '02:56:4d:00:00:01', 1);
INSERT INTO public.job_identities VALUES ('a82c3446-1b67-4af3-8513-8bce47aec44d', 'start', 'ffffffffffffffff', '........', '\x', 0, 'ff:ff:ff:ff:ff:ff', 0);
INSERT INTO public.job_identities VALUES ('a82c3446-1b67-4af3-8513-8bce47aec44d', 'end', '564d303030303033', 'VM000003', '\x564d303030303033', 1, '02:56:4d:00:00:02', 1);
INSERT INTO public.job_identities VALUES ('e4dd27a5-314f-4745-8e17-5ba6952a0668', 'start', 'ffffffffffffffff', '........', '\x', 0, 'ff:ff:ff:ff:ff:ff', 0);
INSERT INTO public.job_identities VALUES ('e4dd27a5-314f-4745-8e17-5ba6952a0668', 'end', '564d303030303034', 'VM000004', '\x564d303030303034', 1, '02:56:4d:00:00:03', 1);
INSERT INTO public.job_identities VALUES ('d42ca072-0e72-4c17-b209-3023f277e787', 'start', '564d303030303034', 'VM000004', '\x564d303030303034', 1, '02:56:4d:00:00:03', 1);
INSERT INTO public.job_identities VALUES ('d42ca072-0e72-4c17-b209-3023f277e787', 'end', '564d303030303035', 'VM000005', '\x564d303030303035', 1, '02:56:4d:00:00:04', 1);
INSERT INTO public.job_identities VALUES ('3dec657c-4c17-4f51-a1e9-dcebf285df43', 'start', '564d303030303530', 'VM000050', '\x564d303030303530', 1, '02:56:4d:00:00:31', 1);
INSERT INTO public.job_identities VALUES ('3dec657c-4c17-4f51-a1e9-dcebf285df43', 'end', 'ffffffffffffffff', '........', '\x', 0, 'ff:ff:ff:ff:ff:ff', 0);


--
-- Data for Name: jobs; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.jobs VALUES ('e6ca2b75-20c0-4071-9b27-ea2ba991419d', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 1260, 'e5e169a1-1728-403b-97de-5538630116da/2601852', 1, 'image', '{"chip_erase":false,"skip_unchanged":false,"system_data":true,"verify":false}', '2027-01-05T02:47:46.675Z', '2027-01-05T02:47:46.693Z', 0.017718791, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 548864, 3, 0, 0, NULL, NULL, NULL, NULL, NULL, NULL, 'postgres', '2027-01-05T02:47:46.675Z');
INSERT INTO public.jobs VALUES ('a82c3446-1b67-4af3-8513-8bce47aec44d', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 1267, 'e5e169a1-1728-403b-97de-5538630116da/2601866', 3, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2027-01-05T02:47:46.773Z', '2027-01-05T02:47:46.780Z', 0.007275807, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'provisioned', 'line', NULL, NULL, NULL, 'postgres', '2027-01-05T02:47:46.773Z');
INSERT INTO public.jobs VALUES ('e4dd27a5-314f-4745-8e17-5ba6952a0668', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 1269, 'e5e169a1-1728-403b-97de-5538630116da/2601869', 4, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2027-01-05T02:47:46.804Z', '2027-01-05T02:47:46.811Z', 0.007182107, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'provisioned', 'line', NULL, NULL, NULL, 'postgres', '2027-01-05T02:47:46.804Z');
INSERT INTO public.jobs VALUES ('d42ca072-0e72-4c17-b209-3023f277e787', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 1271, 'e5e169a1-1728-403b-97de-5538630116da/2601872', 4, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2027-01-05T02:47:46.834Z', '2027-01-05T02:47:46.843Z', 0.008604991, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'replaced', 'line', NULL, NULL, NULL, 'postgres', '2027-01-05T02:47:46.835Z');
INSERT INTO public.jobs VALUES ('3dec657c-4c17-4f51-a1e9-dcebf285df43', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 1274, 'e5e169a1-1728-403b-97de-5538630116da/2601877', 5, 'image', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2027-01-05T02:47:46.882Z', '2027-01-05T02:47:46.898Z', 0.015977082, 'warnings', '\xe5ae8ce4ba862e2e2e205741524e4e494e472d496e76616c642d536572616c202c205741524e4e494e472d496e76616c642d4d414320', '[{"id":null,"text":"WARNNING-Invald-Seral","warning":true},{"id":null,"text":"WARNNING-Invald-MAC","warning":true}]', 417792, 2, 0, 0, NULL, 'found', NULL, NULL, NULL, NULL, 'postgres', '2027-01-05T02:47:46.882Z');


--
-- Data for Name: pools; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.pools VALUES ('line', 'VM{:06}', 1, 99, 2569682288640, 2569682288738, 99, 5, '2027-01-05T02:47:46.748Z', '7727146796814351334/00000001', 100);


--
-- Data for Name: recipe_files; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.recipe_files VALUES ('krv-main', 1, 0, 'uimage', '\x2f746d702f746d702e736338773567356455412f64656d6f2f696d616765732f75496d616765', 1179648, '98bb0a18a2a7500ca6f7b8ab43ef84f98ac6b57fdbd97a2c36ba3f9c66674087');
INSERT INTO public.recipe_files VALUES ('krv-main', 1, 1, 'spi-boot', '\x2f746d702f746d702e736338773567356455412f64656d6f2f73646b2f747135737069626f6f742e62696e', 24576, '1c091c72906767c21d2bd07f0f9b695cef977025b91cdaad535ee299ab112ba0');
INSERT INTO public.recipe_files VALUES ('krv-main', 1, 2, 'spi-boot2', '\x2f746d702f746d702e736338773567356455412f64656d6f2f73646b2f747135626f6f74322e62696e', 196608, '05729936fe9a647812b39020e289b7dd6016cc1709147986904a26e1e918a543');


--
-- Data for Name: recipes; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.recipes VALUES ('krv-main', 1, 'write', '{"system-data":true,"uimage":"/tmp/tmp.sc8w5g5dUA/demo/images/uImage","verify":true,"provision":"line"}', 'name = "krv-main"
uimage = "/tmp/tmp.sc8w5g5dUA/demo/images/uImage"
system-data = true
verify = true
provision = "line"
', '\x2f746d702f746d702e736338773567356455412f6b72762d6d61696e2e746f6d6c', '2027-01-05T02:47:46.919Z', '\x766d', '\x766d');


--
-- Data for Name: station_names; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: stations; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.stations VALUES ('\x6c696e652d31', '\x766d', 'veldmark-cli', '0.1.0', 1280, 'e5e169a1-1728-403b-97de-5538630116da/2601883', 'krv-main', 1, 'auto', '[{"board":9,"state":"empty","progress":0,"serial":"","serial_hex":"","mac":"","seconds":0.0,"reason":""}]', 0, 0, '2027-01-05T02:47:46.947Z', '2027-01-05T02:47:49.927Z', '2027-01-05T02:47:49.926Z', NULL, 'postgres');


--
-- Data for Name: veldmark_schema; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.veldmark_schema VALUES (11);


--
-- Name: audit_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.audit_id_seq', 3, true);


--
-- Name: audit audit_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.audit
    ADD CONSTRAINT audit_pkey PRIMARY KEY (id);


--
-- Name: identities identities_mac_key; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.identities
    ADD CONSTRAINT identities_mac_key UNIQUE (mac);


--
-- Name: identities identities_serial_hex_key; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.identities
    ADD CONSTRAINT identities_serial_hex_key UNIQUE (serial_hex);


--
-- Name: job_files job_files_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.job_files
    ADD CONSTRAINT job_files_pkey PRIMARY KEY (job_id, "position");


--
-- Name: job_identities job_identities_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.job_identities
    ADD CONSTRAINT job_identities_pkey PRIMARY KEY (job_id, moment);


--
-- Name: jobs jobs_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.jobs
    ADD CONSTRAINT jobs_pkey PRIMARY KEY (job_id);


--
-- Name: pools pools_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.pools
    ADD CONSTRAINT pools_pkey PRIMARY KEY (name);


--
-- Name: recipe_files recipe_files_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.recipe_files
    ADD CONSTRAINT recipe_files_pkey PRIMARY KEY (name, version, "position");


--
-- Name: recipes recipes_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.recipes
    ADD CONSTRAINT recipes_pkey PRIMARY KEY (name, version);


--
-- Name: station_names station_names_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.station_names
    ADD CONSTRAINT station_names_pkey PRIMARY KEY (station);


--
-- Name: stations stations_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.stations
    ADD CONSTRAINT stations_pkey PRIMARY KEY (station, host);


--
-- Name: audit_by_time; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX audit_by_time ON public.audit USING btree (noted_at);


--
-- Name: identities_by_mac; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX identities_by_mac ON public.job_identities USING btree (mac);


--
-- Name: identities_by_pool; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX identities_by_pool ON public.identities USING btree (pool, state, pool_index);


--
-- Name: identities_by_serial_hex; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX identities_by_serial_hex ON public.job_identities USING btree (serial_hex);


--
-- Name: identities_by_serial_key; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX identities_by_serial_key ON public.job_identities USING btree (serial_key);


--
-- Name: identities_by_serial_text; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX identities_by_serial_text ON public.job_identities USING btree (serial_text);


--
-- Name: identities_by_station; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX identities_by_station ON public.identities USING btree (station, state);


--
-- Name: identities_outside_pools; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX identities_outside_pools ON public.identities USING btree (pool_index) WHERE (pool_index IS NULL);


--
-- Name: jobs_by_result; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX jobs_by_result ON public.jobs USING btree (result, stored_at);


--
-- Name: jobs_by_station; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX jobs_by_station ON public.jobs USING btree (station, result, stored_at);


--
-- Name: jobs_by_station_time; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX jobs_by_station_time ON public.jobs USING btree (station, stored_at);


--
-- Name: jobs_by_time; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX jobs_by_time ON public.jobs USING btree (stored_at, kind, result, station, recipe);


--
-- Name: identities audit_identity_by_hand; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER audit_identity_by_hand AFTER INSERT OR DELETE OR UPDATE ON public.identities FOR EACH ROW EXECUTE FUNCTION public.veldmark_identity_by_hand();


--
-- Name: identities audit_identity_removed; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER audit_identity_removed AFTER DELETE ON public.identities FOR EACH ROW EXECUTE FUNCTION public.veldmark_audit_identity_removed();


--
-- Name: identities audit_identity_retired; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER audit_identity_retired AFTER UPDATE OF state ON public.identities FOR EACH ROW WHEN (((new.state = 'retired'::text) AND (old.state <> 'retired'::text))) EXECUTE FUNCTION public.veldmark_audit_identity_retired();


--
-- Name: audit audit_not_truncated; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER audit_not_truncated BEFORE TRUNCATE ON public.audit FOR EACH STATEMENT EXECUTE FUNCTION public.veldmark_audit_unchanged();


--
-- Name: pools audit_pool_added; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER audit_pool_added AFTER INSERT ON public.pools FOR EACH ROW EXECUTE FUNCTION public.veldmark_audit_pool_added();


--
-- Name: pools audit_pool_changed; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER audit_pool_changed AFTER UPDATE OF name, serial_format, first_number, last_number, mac_first, mac_last, size ON public.pools FOR EACH ROW EXECUTE FUNCTION public.veldmark_audit_pool_changed();


--
-- Name: pools audit_pool_removed; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER audit_pool_removed AFTER DELETE ON public.pools FOR EACH ROW EXECUTE FUNCTION public.veldmark_audit_pool_removed();


--
-- Name: recipes audit_recipe_added; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER audit_recipe_added AFTER INSERT ON public.recipes FOR EACH ROW EXECUTE FUNCTION public.veldmark_audit_recipe_added();


--
-- Name: recipes audit_recipe_changed; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER audit_recipe_changed AFTER UPDATE ON public.recipes FOR EACH ROW EXECUTE FUNCTION public.veldmark_audit_recipe_changed();


--
-- Name: recipe_files audit_recipe_file_changed; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER audit_recipe_file_changed AFTER UPDATE ON public.recipe_files FOR EACH ROW EXECUTE FUNCTION public.veldmark_audit_recipe_file_changed();


--
-- Name: recipe_files audit_recipe_file_removed; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER audit_recipe_file_removed AFTER DELETE ON public.recipe_files FOR EACH ROW EXECUTE FUNCTION public.veldmark_audit_recipe_file_removed();


--
-- Name: recipes audit_recipe_removed; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER audit_recipe_removed AFTER DELETE ON public.recipes FOR EACH ROW EXECUTE FUNCTION public.veldmark_audit_recipe_removed();


--
-- Name: audit audit_unchanged; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER audit_unchanged BEFORE DELETE OR UPDATE ON public.audit FOR EACH ROW EXECUTE FUNCTION public.veldmark_audit_unchanged();


--
-- Name: jobs jobs_name_held; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER jobs_name_held BEFORE INSERT ON public.jobs FOR EACH ROW EXECUTE FUNCTION public.veldmark_station_name_held();


--
-- Name: stations stations_name_held; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER stations_name_held BEFORE INSERT ON public.stations FOR EACH ROW EXECUTE FUNCTION public.veldmark_station_name_held();


--
-- Name: identities identities_pool_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.identities
    ADD CONSTRAINT identities_pool_fkey FOREIGN KEY (pool) REFERENCES public.pools(name);


--
-- Name: job_files job_files_job_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.job_files
    ADD CONSTRAINT job_files_job_id_fkey FOREIGN KEY (job_id) REFERENCES public.jobs(job_id);


--
-- Name: job_identities job_identities_job_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.job_identities
    ADD CONSTRAINT job_identities_job_id_fkey FOREIGN KEY (job_id) REFERENCES public.jobs(job_id);


--
-- Name: recipe_files recipe_files_name_version_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.recipe_files
    ADD CONSTRAINT recipe_files_name_version_fkey FOREIGN KEY (name, version) REFERENCES public.recipes(name, version);


--
-- Name: job_files; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.job_files ENABLE ROW LEVEL SECURITY;

--
-- Name: job_files job_files_of_own_jobs; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY job_files_of_own_jobs ON public.job_files FOR INSERT WITH CHECK ((EXISTS ( SELECT 1
   FROM public.jobs
  WHERE ((jobs.job_id = job_files.job_id) AND (jobs.db_user = CURRENT_USER)))));


--
-- Name: job_files job_files_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY job_files_read ON public.job_files FOR SELECT USING (true);


--
-- Name: job_identities; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.job_identities ENABLE ROW LEVEL SECURITY;

--
-- Name: job_identities job_identities_of_own_jobs; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY job_identities_of_own_jobs ON public.job_identities FOR INSERT WITH CHECK ((EXISTS ( SELECT 1
   FROM public.jobs
  WHERE ((jobs.job_id = job_identities.job_id) AND (jobs.db_user = CURRENT_USER)))));


--
-- Name: job_identities job_identities_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY job_identities_read ON public.job_identities FOR SELECT USING (true);


--
-- Name: jobs; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.jobs ENABLE ROW LEVEL SECURITY;

--
-- Name: jobs jobs_begun; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY jobs_begun ON public.jobs FOR INSERT WITH CHECK ((db_user = CURRENT_USER));


--
-- Name: jobs jobs_completed; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY jobs_completed ON public.jobs FOR UPDATE USING ((db_user = CURRENT_USER)) WITH CHECK ((db_user = CURRENT_USER));


--
-- Name: jobs jobs_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY jobs_read ON public.jobs FOR SELECT USING (true);


--
-- Name: stations; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.stations ENABLE ROW LEVEL SECURITY;

--
-- Name: stations stations_beat; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY stations_beat ON public.stations FOR INSERT WITH CHECK ((db_user = CURRENT_USER));


--
-- Name: stations stations_own_beat; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY stations_own_beat ON public.stations FOR UPDATE USING (((db_user = CURRENT_USER) OR (db_user IS NULL))) WITH CHECK ((db_user = CURRENT_USER));


--
-- Name: stations stations_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY stations_read ON public.stations FOR SELECT USING (true);


--
-- PostgreSQL database dump complete
--

\unrestrict lbsk4ZG67gHX1N8DuuGhckDdLdjRluaCoKq1fQT0muBQJO8vGlhUAeeZieS5eio

