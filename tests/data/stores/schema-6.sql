--
-- PostgreSQL database dump
--

\restrict iFP0LNXl6bel8CJKdES17gjL3hxK1OapEb1ki5NsBDrR2qXV6Cma5zL84MG4vZF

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
    identity_pool text,
    recipe text,
    recipe_version bigint,
    label text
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
    note text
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

INSERT INTO public.identities VALUES ('564d303030303031', '02:56:4d:00:00:01', 'line', NULL, 'committed', 'cff8fcbc-95c8-4631-a929-224d1e5b9a3f', '\x766d', '\x766d', 24254, '22665726-9d84-43df-a1ed-4e5fac3dda67/123043', 1, '2027-01-03T01:58:16.699Z', '\x666f756e64206f6e206120626f617264');
INSERT INTO public.identities VALUES ('564d303030303033', '02:56:4d:00:00:02', 'line', 2, 'committed', 'f7f2a507-a161-4f0d-93c0-ba75844b0921', '\x766d', '\x766d', 24261, '22665726-9d84-43df-a1ed-4e5fac3dda67/123051', 3, '2027-01-03T01:58:16.712Z', NULL);
INSERT INTO public.identities VALUES ('564d303030303034', '02:56:4d:00:00:03', 'line', 3, 'retired', '0b46b328-32bc-4bfe-a2c8-84671c4f23a3', '\x766d', '\x766d', 24263, '22665726-9d84-43df-a1ed-4e5fac3dda67/123052', 4, '2027-01-03T01:58:16.736Z', '\x6e65772053504920666c617368');
INSERT INTO public.identities VALUES ('564d303030303035', '02:56:4d:00:00:04', 'line', 4, 'committed', '0b46b328-32bc-4bfe-a2c8-84671c4f23a3', '\x766d', '\x766d', 24265, '22665726-9d84-43df-a1ed-4e5fac3dda67/123053', 4, '2027-01-03T01:58:16.737Z', NULL);
INSERT INTO public.identities VALUES ('564d303030303530', '02:56:4d:00:00:31', 'line', NULL, 'committed', '03cb1947-356b-4157-9294-6f73f2378eff', '\x766d', '\x766d', 24268, '22665726-9d84-43df-a1ed-4e5fac3dda67/123056', 5, '2027-01-03T01:58:16.771Z', '\x666f756e64206f6e206120626f617264');


--
-- Data for Name: job_files; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.job_files VALUES ('cff8fcbc-95c8-4631-a929-224d1e5b9a3f', 0, 'spi-boot', 0, '\x2f746d702f746d702e4845736e58516270484a2f64656d6f2f73646b2f747135737069626f6f742e62696e', '0x00000000', 24576, '1c091c72906767c21d2bd07f0f9b695cef977025b91cdaad535ee299ab112ba0');
INSERT INTO public.job_files VALUES ('cff8fcbc-95c8-4631-a929-224d1e5b9a3f', 1, 'spi-boot2', 0, '\x2f746d702f746d702e4845736e58516270484a2f64656d6f2f73646b2f747135626f6f74322e62696e', '0x00010000', 196608, '05729936fe9a647812b39020e289b7dd6016cc1709147986904a26e1e918a543');
INSERT INTO public.job_files VALUES ('cff8fcbc-95c8-4631-a929-224d1e5b9a3f', 2, 'image', 1, '\x2f746d702f746d702e4845736e58516270484a2f64656d6f2f696d616765732f752d626f6f742e62696e', '0x00000000', 196608, 'e605adf8801200edbd24898bcf663e5251fd6a5785ad5b54af7a15bf4967b137');
INSERT INTO public.job_files VALUES ('03cb1947-356b-4157-9294-6f73f2378eff', 0, 'spi-boot', 0, '\x2f746d702f746d702e4845736e58516270484a2f64656d6f2f73646b2f747135737069626f6f742e62696e', '0x00000000', 24576, '1c091c72906767c21d2bd07f0f9b695cef977025b91cdaad535ee299ab112ba0');
INSERT INTO public.job_files VALUES ('03cb1947-356b-4157-9294-6f73f2378eff', 1, 'spi-boot2', 0, '\x2f746d702f746d702e4845736e58516270484a2f64656d6f2f73646b2f747135626f6f74322e62696e', '0x00010000', 196608, '05729936fe9a647812b39020e289b7dd6016cc1709147986904a26e1e918a543');
INSERT INTO public.job_files VALUES ('03cb1947-356b-4157-9294-6f73f2378eff', 2, 'image', 1, '\x2f746d702f746d702e4845736e58516270484a2f64656d6f2f696d616765732f752d626f6f742e62696e', '0x00000000', 196608, 'e605adf8801200edbd24898bcf663e5251fd6a5785ad5b54af7a15bf4967b137');


--
-- Data for Name: job_identities; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.job_identities VALUES ('cff8fcbc-95c8-4631-a929-224d1e5b9a3f', 'start', '564d303030303031', 'VM000001', '\x564d303030303031', 1, '02:56:4d:00:00:01', 1);
INSERT INTO public.job_identities VALUES ('cff8fcbc-95c8-4631-a929-224d1e5b9a3f', 'end', '564d303030303031', 'VM000001', '\x564d303030303031', 1, '02:56:4d:00:00:01', 1);
INSERT INTO public.job_identities VALUES ('f7f2a507-a161-4f0d-93c0-ba75844b0921', 'start', 'ffffffffffffffff', '........', '\x', 0, 'ff:ff:ff:ff:ff:ff', 0);
INSERT INTO public.job_identities VALUES ('f7f2a507-a161-4f0d-93c0-ba75844b0921', 'end', '564d303030303033', 'VM000003', '\x564d303030303033', 1, '02:56:4d:00:00:02', 1);
INSERT INTO public.job_identities VALUES ('5ec7625e-312c-49f9-9821-9a975290b44f', 'start', 'ffffffffffffffff', '........', '\x', 0, 'ff:ff:ff:ff:ff:ff', 0);
INSERT INTO public.job_identities VALUES ('5ec7625e-312c-49f9-9821-9a975290b44f', 'end', '564d303030303034', 'VM000004', '\x564d303030303034', 1, '02:56:4d:00:00:03', 1);
INSERT INTO public.job_identities VALUES ('0b46b328-32bc-4bfe-a2c8-84671c4f23a3', 'start', '564d303030303034', 'VM000004', '\x564d303030303034', 1, '02:56:4d:00:00:03', 1);
INSERT INTO public.job_identities VALUES ('0b46b328-32bc-4bfe-a2c8-84671c4f23a3', 'end', '564d303030303035', 'VM000005', '\x564d303030303035', 1, '02:56:4d:00:00:04', 1);
INSERT INTO public.job_identities VALUES ('03cb1947-356b-4157-9294-6f73f2378eff', 'start', '564d303030303530', 'VM000050', '\x564d303030303530', 1, '02:56:4d:00:00:31', 1);
INSERT INTO public.job_identities VALUES ('03cb1947-356b-4157-9294-6f73f2378eff', 'end', 'ffffffffffffffff', '........', '\x', 0, 'ff:ff:ff:ff:ff:ff', 0);


--
-- Data for Name: jobs; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.jobs VALUES ('cff8fcbc-95c8-4631-a929-224d1e5b9a3f', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 24254, '22665726-9d84-43df-a1ed-4e5fac3dda67/123043', 1, 'image', '{"chip_erase":false,"skip_unchanged":false,"system_data":true,"verify":false}', '2027-01-03T01:58:16.649Z', '2027-01-03T01:58:16.659Z', 0.010655703, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 548864, 3, 0, 0, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO public.jobs VALUES ('f7f2a507-a161-4f0d-93c0-ba75844b0921', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 24261, '22665726-9d84-43df-a1ed-4e5fac3dda67/123051', 3, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2027-01-03T01:58:16.709Z', '2027-01-03T01:58:16.712Z', 0.002910311, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'provisioned', 'line', NULL, NULL, NULL);
INSERT INTO public.jobs VALUES ('5ec7625e-312c-49f9-9821-9a975290b44f', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 24263, '22665726-9d84-43df-a1ed-4e5fac3dda67/123052', 4, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2027-01-03T01:58:16.722Z', '2027-01-03T01:58:16.725Z', 0.002449133, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'provisioned', 'line', NULL, NULL, NULL);
INSERT INTO public.jobs VALUES ('0b46b328-32bc-4bfe-a2c8-84671c4f23a3', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 24265, '22665726-9d84-43df-a1ed-4e5fac3dda67/123053', 4, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2027-01-03T01:58:16.734Z', '2027-01-03T01:58:16.737Z', 0.003044961, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'replaced', 'line', NULL, NULL, NULL);
INSERT INTO public.jobs VALUES ('03cb1947-356b-4157-9294-6f73f2378eff', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 24268, '22665726-9d84-43df-a1ed-4e5fac3dda67/123056', 5, 'image', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2027-01-03T01:58:16.761Z', '2027-01-03T01:58:16.771Z', 0.010199973, 'warnings', '\xe5ae8ce4ba862e2e2e205741524e4e494e472d496e76616c642d536572616c202c205741524e4e494e472d496e76616c642d4d414320', '[{"id":null,"text":"WARNNING-Invald-Seral","warning":true},{"id":null,"text":"WARNNING-Invald-MAC","warning":true}]', 417792, 2, 0, 0, NULL, 'found', NULL, NULL, NULL, NULL);


--
-- Data for Name: pools; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.pools VALUES ('line', 'VM{:06}', 1, 99, 2569682288640, 2569682288738, 99, 5, '2027-01-03T01:58:16.698Z');


--
-- Data for Name: recipe_files; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.recipe_files VALUES ('krv-main', 1, 0, 'uimage', '\x2f746d702f746d702e4845736e58516270484a2f64656d6f2f696d616765732f75496d616765', 1179648, '98bb0a18a2a7500ca6f7b8ab43ef84f98ac6b57fdbd97a2c36ba3f9c66674087');
INSERT INTO public.recipe_files VALUES ('krv-main', 1, 1, 'spi-boot', '\x2f746d702f746d702e4845736e58516270484a2f64656d6f2f73646b2f747135737069626f6f742e62696e', 24576, '1c091c72906767c21d2bd07f0f9b695cef977025b91cdaad535ee299ab112ba0');
INSERT INTO public.recipe_files VALUES ('krv-main', 1, 2, 'spi-boot2', '\x2f746d702f746d702e4845736e58516270484a2f64656d6f2f73646b2f747135626f6f74322e62696e', 196608, '05729936fe9a647812b39020e289b7dd6016cc1709147986904a26e1e918a543');


--
-- Data for Name: recipes; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.recipes VALUES ('krv-main', 1, 'write', '{"system-data":true,"uimage":"/tmp/tmp.HEsnXQbpHJ/demo/images/uImage","verify":true,"provision":"line"}', 'name = "krv-main"
uimage = "/tmp/tmp.HEsnXQbpHJ/demo/images/uImage"
system-data = true
verify = true
provision = "line"
', '\x2f746d702f746d702e4845736e58516270484a2f6b72762d6d61696e2e746f6d6c', '2027-01-03T01:58:16.783Z', '\x766d', '\x766d');


--
-- Data for Name: stations; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.stations VALUES ('\x6c696e652d31', '\x766d', 'veldmark-cli', '0.1.0', 24274, '22665726-9d84-43df-a1ed-4e5fac3dda67/123059', 'krv-main', 1, 'auto', '[{"board":9,"state":"empty","progress":0,"serial":"","mac":"","seconds":0.0,"reason":""}]', 0, 0, '2027-01-03T01:58:16.795Z', '2027-01-03T01:58:19.814Z', '2027-01-03T01:58:19.814Z', NULL);


--
-- Data for Name: veldmark_schema; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.veldmark_schema VALUES (6);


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
-- Name: stations stations_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.stations
    ADD CONSTRAINT stations_pkey PRIMARY KEY (station, host);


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

CREATE INDEX jobs_by_result ON public.jobs USING btree (result, started_at);


--
-- Name: jobs_by_station; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX jobs_by_station ON public.jobs USING btree (station, result, started_at);


--
-- Name: jobs_by_station_time; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX jobs_by_station_time ON public.jobs USING btree (station, started_at);


--
-- Name: jobs_by_time; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX jobs_by_time ON public.jobs USING btree (started_at, kind, result, station, recipe);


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
-- PostgreSQL database dump complete
--

\unrestrict iFP0LNXl6bel8CJKdES17gjL3hxK1OapEb1ki5NsBDrR2qXV6Cma5zL84MG4vZF

