// A job's page: what it did, on which board, with which files (their SHA-256), the identity it
// found and left, its messages, its recipe and its label.
import { $, fillTable, getJson, showError } from "/assets/common.js";

function fact(name, value) {
  const dt = document.createElement("dt");
  dt.textContent = name;
  const dd = document.createElement("dd");
  dd.textContent = value === null || value === undefined || value === "" ? "-" : String(value);
  $("facts").append(dt, dd);
}

function identityRow(name, identity) {
  if (!identity) return [name, "-", "-", "-", "-"];
  const valid = [identity.serial_valid ? "serial" : "", identity.mac_valid ? "MAC" : ""].filter(Boolean).join(", ");
  return [name, identity.serial_text, identity.serial, identity.mac, valid || "neither"];
}

async function show() {
  const id = new URLSearchParams(location.search).get("id");
  if (!id) throw new Error("no job named: /line/job?id=JOB");
  $("job-id").textContent = id;
  const job = await getJson(`/api/v1/jobs/${encodeURIComponent(id)}`);
  document.title = `Veldmark job ${job.job_id}`;
  fact("result", job.result);
  fact("job", job.job);
  fact("status", job.status);
  fact("station", `${job.station} (${job.host})`);
  fact("board", job.board);
  fact("started (UTC)", job.started);
  fact("ended (UTC)", job.ended);
  fact("seconds", job.seconds.toFixed(2));
  fact("recipe", job.recipe ? `${job.recipe.name}${job.recipe.version === null ? " (file)" : `@${job.recipe.version}`}` : null);
  fact("identity", job.identity_action ? `${job.identity_action}${job.identity_pool ? ` from ${job.identity_pool}` : ""}` : null);
  fact("label", job.label);
  fact("program", `${job.program} ${job.version}`);
  fact("login", job.login);
  fact("written", `${job.bytes_written} bytes, ${job.sectors_erased} sectors erased, ${job.sectors_skipped} left as they were${job.verified ? ", verified" : ""}`);
  if (job.first_difference) fact("first difference", job.first_difference);
  fillTable($("identity"), [identityRow("before", job.identity), identityRow("after", job.identity_at_end)]);
  fillTable(
    $("files"),
    job.files.map((f) => [f.role, f.slot ?? "", f.address, f.size, f.path, f.sha256]),
    "no file",
  );
  fillTable($("messages"), job.messages.map((m) => [m.id ?? "", m.text, m.reason ?? ""]), "no message");
}

show().catch(showError);
