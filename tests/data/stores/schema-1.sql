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
    first_difference text
);


--
-- Name: veldmark_schema; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.veldmark_schema (
    version integer NOT NULL
);


--
-- Data for Name: job_files; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.job_files VALUES ('256ba02b-7d97-4390-887e-d6af5848bb8a', 0, 'spi-boot', 0, '\x2f746d702f746d702e4950305a436c38796c752f64656d6f2f73646b2f747135737069626f6f742e62696e', '0x00000000', 24576, '1c091c72906767c21d2bd07f0f9b695cef977025b91cdaad535ee299ab112ba0');
INSERT INTO public.job_files VALUES ('256ba02b-7d97-4390-887e-d6af5848bb8a', 1, 'spi-boot2', 0, '\x2f746d702f746d702e4950305a436c38796c752f64656d6f2f73646b2f747135626f6f74322e62696e', '0x00010000', 196608, '05729936fe9a647812b39020e289b7dd6016cc1709147986904a26e1e918a543');
INSERT INTO public.job_files VALUES ('256ba02b-7d97-4390-887e-d6af5848bb8a', 2, 'image', 1, '\x2f746d702f746d702e4950305a436c38796c752f64656d6f2f696d616765732f752d626f6f742e62696e', '0x00000000', 196608, 'e605adf8801200edbd24898bcf663e5251fd6a5785ad5b54af7a15bf4967b137');
INSERT INTO public.job_files VALUES ('fdbddb2e-afe3-4b31-89cd-0f75a1d6ad91', 0, 'spi-boot', 0, '\x2f746d702f746d702e4950305a436c38796c752f64656d6f2f73646b2f747135737069626f6f742e62696e', '0x00000000', 24576, '1c091c72906767c21d2bd07f0f9b695cef977025b91cdaad535ee299ab112ba0');
INSERT INTO public.job_files VALUES ('fdbddb2e-afe3-4b31-89cd-0f75a1d6ad91', 1, 'spi-boot2', 0, '\x2f746d702f746d702e4950305a436c38796c752f64656d6f2f73646b2f747135626f6f74322e62696e', '0x00010000', 196608, '05729936fe9a647812b39020e289b7dd6016cc1709147986904a26e1e918a543');
INSERT INTO public.job_files VALUES ('fdbddb2e-afe3-4b31-89cd-0f75a1d6ad91', 2, 'image', 2, '\x2f746d702f746d702e4950305a436c38796c752f64656d6f2f696d616765732f75496d616765', '0x00200000', 1179648, '98bb0a18a2a7500ca6f7b8ab43ef84f98ac6b57fdbd97a2c36ba3f9c66674087');


--
-- Data for Name: job_identities; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.job_identities VALUES ('256ba02b-7d97-4390-887e-d6af5848bb8a', 'start', '564d303030303031', 'VM000001', '\x564d303030303031', 1, '02:56:4d:00:00:01', 1);
INSERT INTO public.job_identities VALUES ('256ba02b-7d97-4390-887e-d6af5848bb8a', 'end', '564d303030303031', 'VM000001', '\x564d303030303031', 1, '02:56:4d:00:00:01', 1);
INSERT INTO public.job_identities VALUES ('fdbddb2e-afe3-4b31-89cd-0f75a1d6ad91', 'start', '564d303030303032', 'VM000002', '\x564d303030303032', 1, '02:56:4d:00:00:02', 1);
INSERT INTO public.job_identities VALUES ('fdbddb2e-afe3-4b31-89cd-0f75a1d6ad91', 'end', '564d303030303032', 'VM000002', '\x564d303030303032', 1, '02:56:4d:00:00:02', 1);


--
-- Data for Name: jobs; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.jobs VALUES ('256ba02b-7d97-4390-887e-d6af5848bb8a', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 11078, 'f7bb79d1-d65c-4b2c-a880-cf2835e8554b/203111', 1, 'image', '{"chip_erase":false,"skip_unchanged":false,"system_data":true,"verify":false}', '2026-12-17T13:34:36.486Z', '2026-12-17T13:34:36.619Z', 0.129971409, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 548864, 3, 0, 0, NULL);
INSERT INTO public.jobs VALUES ('2cdbb2ed-4020-4234-bce3-54cfd57a72ed', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 11082, 'f7bb79d1-d65c-4b2c-a880-cf2835e8554b/203137', 2, 'verify', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":false}', '2026-12-17T13:34:36.736Z', '2026-12-17T13:34:36.752Z', 0.015636739, 'failed', '\x42494eefbe8cefbda7efbdb2efbe9932203a20464c415348e8aaade381bfe8bebce381bf202e2e2e2030783030333130303030', '[]', 0, 0, 0, 0, '0x00200000');
INSERT INTO public.jobs VALUES ('fdbddb2e-afe3-4b31-89cd-0f75a1d6ad91', '\x766d', '\x766d', 'veldmark-cli', '0.1.0', 11084, 'f7bb79d1-d65c-4b2c-a880-cf2835e8554b/203150', 2, 'image', '{"chip_erase":false,"skip_unchanged":false,"system_data":false,"verify":true}', '2026-12-17T13:34:36.837Z', '2026-12-17T13:34:36.998Z', 0.141286448, 'ok', '\xe5ae8ce4ba862e2e2e', '[]', 1400832, 9, 0, 1, NULL);


--
-- Data for Name: veldmark_schema; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.veldmark_schema VALUES (1);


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
-- Name: identities_by_mac; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX identities_by_mac ON public.job_identities USING btree (mac);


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


