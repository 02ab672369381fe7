--
-- PostgreSQL database dump
--

\restrict oAdXe8PKxsqrUJ0uF3zZCFIFHCcpnRk66vlf9ytoXNpL6C778f8Zehxvu9fdFMZ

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
    recipe_version bigint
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
-- Name: veldmark_schema; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.veldmark_schema (
    version integer NOT NULL
);


--
-- Data for Name: identities; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.identities VALUES ('564d303030303031', '02:56:4d:00:00:01', 'line', NULL, 'committed', 'da7053ab-504b-4997-af10-a5d1761ee49e', '\x766d', '\x766d', 17944, '30a6265d-bdfd-49ec-8f40-39f810023de1/2756090', 1, '2026-12-18T04:57:55.647Z', '\x666f756e64206f6e206120626f617264');
INSERT INTO public.identities VALUES ('564d303030303033', '02:56:4d:00:00:02', 'line', 2, 'committed', '5583a0ed-406a-42b1-9922-b5d0aca3ddc8', '\x766d', '\x766d', 17951, '30a6265d-bdfd-49ec-8f40-39f810023de1/2756115', 3, '2026-12-18T04:57:55.719Z', NULL);
INSERT INTO public.identities VALUES ('564d303030303034', '02:56:4d:00:00:03', 'line', 3, 'retired', '67368df3-65ae-4971-9ea2-555fa327a3dd', '\x766d', '\x766d', 17953, '30a6265d-bdfd-49ec-8f40-39f810023de1/2756122', 4, '2026-12-18T04:57:55.860Z', '\x6e65772053504920666c617368');
INSERT INTO public.identities VALUES ('564d303030303035', '02:56:4d:00:00:04', 'line', 4, 'committed', '67368df3-65ae-4971-9ea2-555fa327a3dd', '\x766d', '\x766d', 17955, '30a6265d-bdfd-49ec-8f40-39f810023de1/2756129', 4, '2026-12-18T04:57:55.864Z', NULL);
INSERT INTO public.identities VALUES ('564d303030303530', '02:56:4d:00:00:31', 'line', NULL, 'committed', 'd16af408-0924-42a1-bb8a-502ce64e1aa4', '\x766d', '\x766d', 17958, '30a6265d-bdfd-49ec-8f40-39f810023de1/2756140', 5, '2026-12-18T04:57:55.989Z', '\x666f756e64206f6e206120626f617264');


--
-- Data for Name: job_files; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.job_files VALUES ('da7053ab-504b-4997-af10-a5d1761ee49e', 0, 'spi-boot', 0, '\x2f746d702f746d702e706a573168507a4550302f64656d6f2f73646b2f747135737069626f6f742e62696e', '0x00000000', 24576, '1c091c72906767c21d2bd07f0f9b695cef977025b91cdaad535ee299ab112ba0');
INSERT INTO public.job_files VALUES ('da7053ab-504b-4997-af10-a5d1761ee49e', 1, 'spi-boot2', 0, '\x2f746d702f746d702e706a573168507a4550302f64656d6f2f73646b2f747135626f6f74322e62696e', '0x00010000', 196608, '05729936fe9a647812b39020e289b7dd6016cc1709147986904a26e1e918a543');
INSERT INTO public.job_files VALUES ('da7053ab-504b-4997-af10-a5d1761ee49e', 2, 'image', 1, '\x2f746d702f746d702e706a573168507a4550302f64656d6f2f696d616765732f752d626f6f742e62696e', '0x00000000', 196608, 'e605adf8801200edbd24898bcf663e5251fd6a5785ad5b54af7a15bf4967b137');
INSERT INTO public.job_files VALUES ('d16af408-0924-42a1-bb8a-502ce64e1aa4', 0, 'spi-boot', 0, '\x2f746d702f746d702e706a573168507a4550302f64656d6f2f73646b2f747135737069626f6f742e62696e', '0x00000000', 24576, '1c091c72906767c21d2bd07f0f9b695cef977025b91cdaad535ee299ab112ba0');
INSERT INTO public.job_files VALUES ('d16af408-0924-42a1-bb8a-502ce64e1aa4', 1, 'spi-boot2', 0, '\x2f746d702f746d702e706a573168507a4550302f64656d6f2f73646b2f747135626f6f74322e62696e', '0x00010000', 196608, '05729936fe9a647812b39020e289b7dd6016cc1709147986904a26e1e918a543');
INSERT INTO public.job_files VALUES ('d16af408-0924-42a1-bb8a-502ce64e1aa4', 2, 'image', 1, '\x2f746d702f746d702e706a573168507a4550302f64656d6f2f696d616765732f752d626f6f742e62696e', '0x00000000', 196608, 'e605adf8801200edbd24898bcf663e5251fd6a5785ad5b54af7a15bf4967b137');


--
-- Data for Name: job_identities; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.job_identities VALUES ('da7053ab-504b-4997-af10-a5d1761ee49e', 'start', '564d303030303031', 'VM000001', '\x564d303030303031', 1, '02:56:4d:00:00:01', 1);
INSERT INTO public.job_identities VALUES ('da7053ab-504b-4997-af10-a5d1761ee49e', 'end', '564d303030303031', 'VM000001', '\x564d303030303031', 1, '02:56:4d:00:00:01', 1);
INSERT INTO public.job_identities VALUES ('5583a0ed-406a-42b1-9922-b5d0aca3ddc8', 'start', 'ffffffffffffffff', '........', '\x', 0, 'ff:ff:ff:ff:ff:ff', 0);
INSERT INTO public.job_identities VALUES ('5583a0ed-406a-42b1-9922-b5d0aca3ddc8', 'end', '564d303030303033', 'VM000003', '\x564d303030303033', 1, '02:56:4d:00:00:02', 1);
INSERT INTO public.job_identities VALUES ('fd690151-179b-4078-8b11-c171901302f8', 'start', 'ffffffffffffffff', '........', '\x', 0, 'ff:ff:ff:ff:ff:ff', 0);
INSERT INTO public.job_identities VALUES ('fd690151-179b-4078-8b11-c171901302f8', 'end', '564d303030303034', 'VM000004', '\x564d303030303034', 1, '02:56:4d:00:00:03', 1);
INSERT INTO public.job_identities VALUES ('67368df3-65ae-4971-9ea2-555fa327a3dd', 'start', '564d303030303034', 'VM000004', '\x564d303030303034', 1, '02:56:4d:00:00:03', 1);
INSERT INTO public.job_identities VALUES ('67368df3-65ae-4971-9ea2-555fa327a3dd', 'end', '564d303030303035', 'VM000005', '\x564d303030303035', 1, '02:56:4d:00:00:04', 1);
INSERT INTO public.job_identities VALUES ('d16af408-0924-42a1-bb8a-502ce64e1aa4', 'start', '564d303030303530', 'VM000050', '\x564d303030303530', 1, '02:56:4d:00:00:31', 1);
INSERT INTO public.job_identities VALUES ('d16af408-0924-42a1-bb8a-502ce64e1aa4', 'end', 'ffffffffffffffff', '........', '\x', 0, 'ff:ff:ff:ff:ff:ff', 0);


--
-- Data for Name: jobs; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.jobs VALUES ('da7053ab-504b-4997-af10-a5d1761ee49e', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 17944, '30a6265d-bdfd-49ec-8f40-39f810023de1/2756090', 1, 'image', '{"chip_erase":false,"skip_unchanged":false,"system_data":true,"verify":false}', '2026-12-18T04:57:55.491Z', '2026-12-18T04:57:55.526Z', 0.03447323, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 548864, 3, 0, 0, NULL, NULL, NULL, NULL, NULL);
INSERT INTO public.jobs VALUES ('5583a0ed-406a-42b1-9922-b5d0aca3ddc8', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 17951, '30a6265d-bdfd-49ec-8f40-39f810023de1/2756115', 3, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2026-12-18T04:57:55.710Z', '2026-12-18T04:57:55.720Z', 0.009603303, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'provisioned', 'line', NULL, NULL);
INSERT INTO public.jobs VALUES ('fd690151-179b-4078-8b11-c171901302f8', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 17953, '30a6265d-bdfd-49ec-8f40-39f810023de1/2756122', 4, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2026-12-18T04:57:55.781Z', '2026-12-18T04:57:55.790Z', 0.009025093, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'provisioned', 'line', NULL, NULL);
INSERT INTO public.jobs VALUES ('67368df3-65ae-4971-9ea2-555fa327a3dd', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 17955, '30a6265d-bdfd-49ec-8f40-39f810023de1/2756129', 4, 'provision', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2026-12-18T04:57:55.855Z', '2026-12-18T04:57:55.865Z', 0.010272317, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 256, 0, 0, 0, NULL, 'replaced', 'line', NULL, NULL);
INSERT INTO public.jobs VALUES ('d16af408-0924-42a1-bb8a-502ce64e1aa4', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 17958, '30a6265d-bdfd-49ec-8f40-39f810023de1/2756140', 5, 'image', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2026-12-18T04:57:55.955Z', '2026-12-18T04:57:55.990Z', 0.035696469, 'warnings', '\xe5ae8ce4ba862e2e2e205741524e4e494e472d496e76616c642d536572616c202c205741524e4e494e472d496e76616c642d4d414320', '[{"id":null,"text":"WARNNING-Invald-Seral","warning":true},{"id":null,"text":"WARNNING-Invald-MAC","warning":true}]', 417792, 2, 0, 0, NULL, 'found', NULL, NULL, NULL);


--
-- Data for Name: pools; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.pools VALUES ('line', 'VM{:06}', 1, 99, 2569682288640, 2569682288738, 99, 5, '2026-12-18T04:57:55.642Z');


--
-- Data for Name: recipe_files; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.recipe_files VALUES ('krv-main', 1, 0, 'uimage', '\x2f746d702f746d702e706a573168507a4550302f64656d6f2f696d616765732f75496d616765', 1179648, '98bb0a18a2a7500ca6f7b8ab43ef84f98ac6b57fdbd97a2c36ba3f9c66674087');
INSERT INTO public.recipe_files VALUES ('krv-main', 1, 1, 'spi-boot', '\x2f746d702f746d702e706a573168507a4550302f64656d6f2f73646b2f747135737069626f6f742e62696e', 24576, '1c091c72906767c21d2bd07f0f9b695cef977025b91cdaad535ee299ab112ba0');
INSERT INTO public.recipe_files VALUES ('krv-main', 1, 2, 'spi-boot2', '\x2f746d702f746d702e706a573168507a4550302f64656d6f2f73646b2f747135626f6f74322e62696e', 196608, '05729936fe9a647812b39020e289b7dd6016cc1709147986904a26e1e918a543');


--
-- Data for Name: recipes; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.recipes VALUES ('krv-main', 1, 'write', '{"system-data":true,"uimage":"/tmp/tmp.pjW1hPzEP0/demo/images/uImage","verify":true,"provision":"line"}', 'name = "krv-main"
uimage = "/tmp/tmp.pjW1hPzEP0/demo/images/uImage"
system-data = true
verify = true
provision = "line"
', '\x2f746d702f746d702e706a573168507a4550302f6b72762d6d61696e2e746f6d6c', '2026-12-18T04:57:56.065Z', '\x766d', '\x766d');


--
-- Data for Name: veldmark_schema; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.veldmark_schema VALUES (4);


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
-- Name: recipe_files recipe_files_name_version_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.recipe_files
    ADD CONSTRAINT recipe_files_name_version_fkey FOREIGN KEY (name, version) REFERENCES public.recipes(name, version);


--
-- PostgreSQL database dump complete
--

\unrestrict oAdXe8PKxsqrUJ0uF3zZCFIFHCcpnRk66vlf9ytoXNpL6C778f8Zehxvu9fdFMZ

