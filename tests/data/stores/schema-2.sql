--
-- PostgreSQL database dump
--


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

SET default_tablespace = '';

SET default_table_access_method = heap;

--
-- Name: identities; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.identities (
    serial_hex text NOT NULL,
    mac text NOT NULL,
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
    reason bytea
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
    identity_action text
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
    created_at text NOT NULL
);


--
-- Name: veldmark_schema; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.veldmark_schema (
    version integer NOT NULL
);


--
-- Data for Name: identities; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.identities VALUES ('564d303030303031', '02:56:4d:00:00:00', 'line', 0, 'committed', 'a3a6f90b-fdd5-4a1e-966f-d048588b492a', '\x766d', '\x766d', 13384, 'f7bb79d1-d65c-4b2c-a880-cf2835e8554b/287618', 3, '2026-12-17T13:48:41.483Z', NULL);
INSERT INTO public.identities VALUES ('564d303030303032', '02:56:4d:00:00:01', 'line', 1, 'retired', '61ac8b02-92d4-42e5-a88a-9aaa2c7a9b92', '\x766d', '\x766d', 13386, 'f7bb79d1-d65c-4b2c-a880-cf2835e8554b/287620', 4, '2026-12-17T13:48:41.534Z', '\x6e65772053504920666c617368');
INSERT INTO public.identities VALUES ('564d303030303033', '02:56:4d:00:00:02', 'line', 2, 'committed', '61ac8b02-92d4-42e5-a88a-9aaa2c7a9b92', '\x766d', '\x766d', 13388, 'f7bb79d1-d65c-4b2c-a880-cf2835e8554b/287623', 4, '2026-12-17T13:48:41.536Z', NULL);


--
-- Data for Name: job_files; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.job_files VALUES ('07f90ff8-8420-4f32-a3e3-fc259b58412b', 0, 'spi-boot', 0, '\x2f746d702f746d702e504f79724c6b6e7570612f64656d6f2f73646b2f747135737069626f6f742e62696e', '0x00000000', 24576, '1c091c72906767c21d2bd07f0f9b695cef977025b91cdaad535ee299ab112ba0');
INSERT INTO public.job_files VALUES ('07f90ff8-8420-4f32-a3e3-fc259b58412b', 1, 'spi-boot2', 0, '\x2f746d702f746d702e504f79724c6b6e7570612f64656d6f2f73646b2f747135626f6f74322e62696e', '0x00010000', 196608, '05729936fe9a647812b39020e289b7dd6016cc1709147986904a26e1e918a543');
INSERT INTO public.job_files VALUES ('07f90ff8-8420-4f32-a3e3-fc259b58412b', 2, 'image', 1, '\x2f746d702f746d702e504f79724c6b6e7570612f64656d6f2f696d616765732f752d626f6f742e62696e', '0x00000000', 196608, 'e605adf8801200edbd24898bcf663e5251fd6a5785ad5b54af7a15bf4967b137');


--
-- Data for Name: job_identities; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.job_identities VALUES ('07f90ff8-8420-4f32-a3e3-fc259b58412b', 'start', '564d303030303031', 'VM000001', '\x564d303030303031', 1, '02:56:4d:00:00:01', 1);
INSERT INTO public.job_identities VALUES ('07f90ff8-8420-4f32-a3e3-fc259b58412b', 'end', '564d303030303031', 'VM000001', '\x564d303030303031', 1, '02:56:4d:00:00:01', 1);
INSERT INTO public.job_identities VALUES ('a3a6f90b-fdd5-4a1e-966f-d048588b492a', 'start', 'ffffffffffffffff', '........', '\x', 0, 'ff:ff:ff:ff:ff:ff', 0);
INSERT INTO public.job_identities VALUES ('a3a6f90b-fdd5-4a1e-966f-d048588b492a', 'end', '564d303030303031', 'VM000001', '\x564d303030303031', 1, '02:56:4d:00:00:00', 1);
INSERT INTO public.job_identities VALUES ('c302a5c3-ed2e-422d-ae68-e3c2fa48bd76', 'start', 'ffffffffffffffff', '........', '\x', 0, 'ff:ff:ff:ff:ff:ff', 0);
INSERT INTO public.job_identities VALUES ('c302a5c3-ed2e-422d-ae68-e3c2fa48bd76', 'end', '564d303030303032', 'VM000002', '\x564d303030303032', 1, '02:56:4d:00:00:01', 1);
INSERT INTO public.job_identities VALUES ('61ac8b02-92d4-42e5-a88a-9aaa2c7a9b92', 'start', '564d303030303032', 'VM000002', '\x564d303030303032', 1, '02:56:4d:00:00:01', 1);
INSERT INTO public.job_identities VALUES ('61ac8b02-92d4-42e5-a88a-9aaa2c7a9b92', 'end', '564d303030303033', 'VM000003', '\x564d303030303033', 1, '02:56:4d:00:00:02', 1);


--
-- Data for Name: jobs; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.jobs VALUES ('07f90ff8-8420-4f32-a3e3-fc259b58412b', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 13377, 'f7bb79d1-d65c-4b2c-a880-cf2835e8554b/287600', 1, 'image', '{"chip_erase":false,"skip_unchanged":false,"system_data":true,"verify":false}', '2026-12-17T13:48:41.333Z', '2026-12-17T13:48:41.359Z', 0.02360838, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 548864, 3, 0, 0, NULL, NULL);
INSERT INTO public.jobs VALUES ('a3a6f90b-fdd5-4a1e-966f-d048588b492a', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 13384, 'f7bb79d1-d65c-4b2c-a880-cf2835e8554b/287618', 3, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2026-12-17T13:48:41.479Z', '2026-12-17T13:48:41.484Z', 0.004666965, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'provisioned');
INSERT INTO public.jobs VALUES ('c302a5c3-ed2e-422d-ae68-e3c2fa48bd76', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 13386, 'f7bb79d1-d65c-4b2c-a880-cf2835e8554b/287620', 4, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2026-12-17T13:48:41.506Z', '2026-12-17T13:48:41.510Z', 0.003765499, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'provisioned');
INSERT INTO public.jobs VALUES ('61ac8b02-92d4-42e5-a88a-9aaa2c7a9b92', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 13388, 'f7bb79d1-d65c-4b2c-a880-cf2835e8554b/287623', 4, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2026-12-17T13:48:41.532Z', '2026-12-17T13:48:41.537Z', 0.004534678, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'replaced');


--
-- Data for Name: pools; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.pools VALUES ('line', 'VM{:06}', 1, 99, 2569682288640, 2569682288738, 99, 3, '2026-12-17T13:48:41.456Z');


--
-- Data for Name: veldmark_schema; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.veldmark_schema VALUES (2);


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
-- Name: jobs_by_result; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX jobs_by_result ON public.jobs USING btree (result, started_at);


--
-- Name: jobs_by_station; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX jobs_by_station ON public.jobs USING btree (station, result);


--
-- Name: jobs_by_time; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX jobs_by_time ON public.jobs USING btree (started_at);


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
-- PostgreSQL database dump complete
--


