--
-- PostgreSQL database dump
--

\restrict GafTSu3QWaHpAcIH7ULAfJEF8kF9kXzEFenLtX4tNzjLYh89qFrOSnARgNm3awQ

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
    identity_pool text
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

INSERT INTO public.identities VALUES ('564d303030303031', '02:56:4d:00:00:01', 'line', NULL, 'committed', '16c9638a-b344-4d83-a93f-6718565c4a82', '\x766d', '\x766d', 8584, '30a6265d-bdfd-49ec-8f40-39f810023de1/1575830', 1, '2026-12-18T01:41:12.975Z', '\x666f756e64206f6e206120626f617264');
INSERT INTO public.identities VALUES ('564d303030303033', '02:56:4d:00:00:02', 'line', 2, 'committed', '543edab2-3747-483d-84cc-78fcafc9a616', '\x766d', '\x766d', 8591, '30a6265d-bdfd-49ec-8f40-39f810023de1/1575848', 3, '2026-12-18T01:41:13.027Z', NULL);
INSERT INTO public.identities VALUES ('564d303030303034', '02:56:4d:00:00:03', 'line', 3, 'retired', '0e8c4b81-32b5-4585-a4e6-ddcc070b2dde', '\x766d', '\x766d', 8593, '30a6265d-bdfd-49ec-8f40-39f810023de1/1575853', 4, '2026-12-18T01:41:13.124Z', '\x6e65772053504920666c617368');
INSERT INTO public.identities VALUES ('564d303030303035', '02:56:4d:00:00:04', 'line', 4, 'committed', '0e8c4b81-32b5-4585-a4e6-ddcc070b2dde', '\x766d', '\x766d', 8595, '30a6265d-bdfd-49ec-8f40-39f810023de1/1575858', 4, '2026-12-18T01:41:13.127Z', NULL);
INSERT INTO public.identities VALUES ('564d303030303530', '02:56:4d:00:00:31', 'line', NULL, 'committed', '501aade0-a155-4f5e-a31b-71dded06bafc', '\x766d', '\x766d', 8598, '30a6265d-bdfd-49ec-8f40-39f810023de1/1575865', 5, '2026-12-18T01:41:13.220Z', '\x666f756e64206f6e206120626f617264');


--
-- Data for Name: job_files; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.job_files VALUES ('16c9638a-b344-4d83-a93f-6718565c4a82', 0, 'spi-boot', 0, '\x2f746d702f746d702e716363585734436b45322f64656d6f2f73646b2f747135737069626f6f742e62696e', '0x00000000', 24576, '1c091c72906767c21d2bd07f0f9b695cef977025b91cdaad535ee299ab112ba0');
INSERT INTO public.job_files VALUES ('16c9638a-b344-4d83-a93f-6718565c4a82', 1, 'spi-boot2', 0, '\x2f746d702f746d702e716363585734436b45322f64656d6f2f73646b2f747135626f6f74322e62696e', '0x00010000', 196608, '05729936fe9a647812b39020e289b7dd6016cc1709147986904a26e1e918a543');
INSERT INTO public.job_files VALUES ('16c9638a-b344-4d83-a93f-6718565c4a82', 2, 'image', 1, '\x2f746d702f746d702e716363585734436b45322f64656d6f2f696d616765732f752d626f6f742e62696e', '0x00000000', 196608, 'e605adf8801200edbd24898bcf663e5251fd6a5785ad5b54af7a15bf4967b137');
INSERT INTO public.job_files VALUES ('501aade0-a155-4f5e-a31b-71dded06bafc', 0, 'spi-boot', 0, '\x2f746d702f746d702e716363585734436b45322f64656d6f2f73646b2f747135737069626f6f742e62696e', '0x00000000', 24576, '1c091c72906767c21d2bd07f0f9b695cef977025b91cdaad535ee299ab112ba0');
INSERT INTO public.job_files VALUES ('501aade0-a155-4f5e-a31b-71dded06bafc', 1, 'spi-boot2', 0, '\x2f746d702f746d702e716363585734436b45322f64656d6f2f73646b2f747135626f6f74322e62696e', '0x00010000', 196608, '05729936fe9a647812b39020e289b7dd6016cc1709147986904a26e1e918a543');
INSERT INTO public.job_files VALUES ('501aade0-a155-4f5e-a31b-71dded06bafc', 2, 'image', 1, '\x2f746d702f746d702e716363585734436b45322f64656d6f2f696d616765732f752d626f6f742e62696e', '0x00000000', 196608, 'e605adf8801200edbd24898bcf663e5251fd6a5785ad5b54af7a15bf4967b137');


--
-- Data for Name: job_identities; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.job_identities VALUES ('16c9638a-b344-4d83-a93f-6718565c4a82', 'start', '564d303030303031', 'VM000001', '\x564d303030303031', 1, '02:56:4d:00:00:01', 1);
INSERT INTO public.job_identities VALUES ('16c9638a-b344-4d83-a93f-6718565c4a82', 'end', '564d303030303031', 'VM000001', '\x564d303030303031', 1, '02:56:4d:00:00:01', 1);
INSERT INTO public.job_identities VALUES ('543edab2-3747-483d-84cc-78fcafc9a616', 'start', 'ffffffffffffffff', '........', '\x', 0, 'ff:ff:ff:ff:ff:ff', 0);
INSERT INTO public.job_identities VALUES ('543edab2-3747-483d-84cc-78fcafc9a616', 'end', '564d303030303033', 'VM000003', '\x564d303030303033', 1, '02:56:4d:00:00:02', 1);
INSERT INTO public.job_identities VALUES ('8b66e246-9e8c-4fef-8ec9-55d1d48b3aff', 'start', 'ffffffffffffffff', '........', '\x', 0, 'ff:ff:ff:ff:ff:ff', 0);
INSERT INTO public.job_identities VALUES ('8b66e246-9e8c-4fef-8ec9-55d1d48b3aff', 'end', '564d303030303034', 'VM000004', '\x564d303030303034', 1, '02:56:4d:00:00:03', 1);
INSERT INTO public.job_identities VALUES ('0e8c4b81-32b5-4585-a4e6-ddcc070b2dde', 'start', '564d303030303034', 'VM000004', '\x564d303030303034', 1, '02:56:4d:00:00:03', 1);
INSERT INTO public.job_identities VALUES ('0e8c4b81-32b5-4585-a4e6-ddcc070b2dde', 'end', '564d303030303035', 'VM000005', '\x564d303030303035', 1, '02:56:4d:00:00:04', 1);
INSERT INTO public.job_identities VALUES ('501aade0-a155-4f5e-a31b-71dded06bafc', 'start', '564d303030303530', 'VM000050', '\x564d303030303530', 1, '02:56:4d:00:00:31', 1);
INSERT INTO public.job_identities VALUES ('501aade0-a155-4f5e-a31b-71dded06bafc', 'end', 'ffffffffffffffff', '........', '\x', 0, 'ff:ff:ff:ff:ff:ff', 0);


--
-- Data for Name: jobs; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.jobs VALUES ('16c9638a-b344-4d83-a93f-6718565c4a82', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 8584, '30a6265d-bdfd-49ec-8f40-39f810023de1/1575830', 1, 'image', '{"chip_erase":false,"skip_unchanged":false,"system_data":true,"verify":false}', '2026-12-18T01:41:12.863Z', '2026-12-18T01:41:12.886Z', 0.022480128, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 548864, 3, 0, 0, NULL, NULL, NULL);
INSERT INTO public.jobs VALUES ('543edab2-3747-483d-84cc-78fcafc9a616', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 8591, '30a6265d-bdfd-49ec-8f40-39f810023de1/1575848', 3, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2026-12-18T01:41:13.021Z', '2026-12-18T01:41:13.027Z', 0.006685777, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'provisioned', 'line');
INSERT INTO public.jobs VALUES ('8b66e246-9e8c-4fef-8ec9-55d1d48b3aff', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 8593, '30a6265d-bdfd-49ec-8f40-39f810023de1/1575853', 4, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2026-12-18T01:41:13.072Z', '2026-12-18T01:41:13.078Z', 0.006052072, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'provisioned', 'line');
INSERT INTO public.jobs VALUES ('0e8c4b81-32b5-4585-a4e6-ddcc070b2dde', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 8595, '30a6265d-bdfd-49ec-8f40-39f810023de1/1575858', 4, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2026-12-18T01:41:13.121Z', '2026-12-18T01:41:13.127Z', 0.006756332, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'replaced', 'line');
INSERT INTO public.jobs VALUES ('501aade0-a155-4f5e-a31b-71dded06bafc', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 8598, '30a6265d-bdfd-49ec-8f40-39f810023de1/1575865', 5, 'image', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2026-12-18T01:41:13.196Z', '2026-12-18T01:41:13.221Z', 0.025156954, 'warnings', '\xe5ae8ce4ba862e2e2e205741524e4e494e472d496e76616c642d536572616c202c205741524e4e494e472d496e76616c642d4d414320', '[{"id":null,"text":"WARNNING-Invald-Seral","warning":true},{"id":null,"text":"WARNNING-Invald-MAC","warning":true}]', 417792, 2, 0, 0, NULL, 'found', NULL);


--
-- Data for Name: pools; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.pools VALUES ('line', 'VM{:06}', 1, 99, 2569682288640, 2569682288738, 99, 5, '2026-12-18T01:41:12.971Z');


--
-- Data for Name: veldmark_schema; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.veldmark_schema VALUES (3);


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

\unrestrict GafTSu3QWaHpAcIH7ULAfJEF8kF9kXzEFenLtX4tNzjLYh89qFrOSnARgNm3awQ

