// The line's dashboard: the stations by their heartbeat, passes and failures by hour (an SVG
// chart drawn here: nothing is fetched from elsewhere), failures by reason, the pools and when
// each runs out, the history search, and for an engineer's login the audit trail. Every list also
// downloads as CSV.
import { $, fillTable, getJson, link, percent, queryOf, showError, utcOf } from "/assets/common.js";

const SVG = "http://www.w3.org/2000/svg";
const PAGE = 50;
let offset = 0;

function svg(name, attributes) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
  return element;
}

function rangeQuery() {
  const form = $("range").elements;
  return queryOf({
    since: utcOf(form.since.value),
    until: utcOf(form.until.value),
    station: form.station.value,
    recipe: form.recipe.value,
  });
}

function heads(station) {
  return station.heads.map((head) => `${head.board}:${head.state}`).join(" ");
}

async function showStations() {
  const { stations } = await getJson("/api/v1/stations");
  fillTable(
    $("stations"),
    stations.map((s) => [
      s.station,
      s.host,
      s.state,
      s.recipe === null ? "-" : s.recipe_version === null ? `${s.recipe} (file)` : `${s.recipe}@${s.recipe_version}`,
      heads(s),
      s.passed,
      s.failed,
      s.last_pass || "-",
      s.seen,
    ]),
    "no station has beaten yet",
  );
  // The range's choices: every station the store knows of.
  const select = $("range").elements.station;
  for (const s of stations) {
    if (![...select.options].some((option) => option.value === s.station)) select.add(new Option(s.station, s.station));
  }
  for (const row of $("stations").tBodies[0].rows) {
    if (row.cells.length > 2) row.cells[2].className = `state ${row.cells[2].textContent}`;
  }
}

// Every hour from since to until (or now), "2026-12-18T10:00:00Z", at most a month of them.
function hoursOf(since, until) {
  const hour = 3600 * 1000;
  const first = Math.floor(Date.parse(since) / hour) * hour;
  const last = Math.min(until ? Date.parse(until) - 1 : Date.now(), first + 31 * 24 * hour);
  const hours = [];
  for (let t = first; t <= last; t += hour) hours.push(`${new Date(t).toISOString().slice(0, 13)}:00:00Z`);
  return hours;
}

// Stacked bars: passed below, failed above, one per hour of the range.
function drawChart(hours, since, until) {
  const byHour = new Map();
  for (const name of hoursOf(since, until)) byHour.set(name, { passed: 0, failed: 0 });
  for (const h of hours) {
    const sum = byHour.get(h.hour) || { passed: 0, failed: 0 };
    sum.passed += h.passed;
    sum.failed += h.failed;
    byHour.set(h.hour, sum);
  }
  const entries = [...byHour.entries()].sort(([a], [b]) => a.localeCompare(b));
  const figure = $("chart");
  figure.replaceChildren();
  if (entries.every(([, s]) => s.passed + s.failed === 0)) {
    figure.textContent = "no board ended in this range";
    return;
  }
  const width = 900, height = 220, left = 40, bottom = 40;
  const most = Math.max(...entries.map(([, s]) => s.passed + s.failed), 1);
  const step = (width - left) / entries.length;
  const chart = svg("svg", { viewBox: `0 0 ${width} ${height}`, role: "img", class: "chart" });
  const scale = (n) => ((height - bottom - 10) * n) / most;
  chart.append(svg("line", { x1: left, y1: height - bottom, x2: width, y2: height - bottom, class: "axis" }));
  const top = svg("text", { x: left - 6, y: height - bottom - scale(most) + 4, class: "label", "text-anchor": "end" });
  top.textContent = String(most);
  chart.append(top);
  entries.forEach(([hour, s], i) => {
    const x = left + i * step + step * 0.1;
    const w = Math.max(step * 0.8, 1);
    const passed = svg("rect", { x, y: height - bottom - scale(s.passed), width: w, height: scale(s.passed), class: "passed" });
    const failed = svg("rect", {
      x, y: height - bottom - scale(s.passed + s.failed), width: w, height: scale(s.failed), class: "failed",
    });
    for (const bar of [passed, failed]) {
      const title = svg("title", {});
      title.textContent = `${hour}: ${s.passed} passed, ${s.failed} failed`;
      bar.append(title);
      chart.append(bar);
    }
    if (entries.length <= 24 || i % Math.ceil(entries.length / 24) === 0) {
      const label = svg("text", { x: x + w / 2, y: height - bottom + 14, class: "label", "text-anchor": "middle" });
      label.textContent = hour.slice(11, 13);
      chart.append(label);
    }
  });
  const caption = svg("text", { x: left, y: height - 6, class: "label" });
  caption.textContent = `${entries[0][0].slice(0, 10)} … ${entries[entries.length - 1][0].slice(0, 13)} UTC, by hour (green passed, red failed)`;
  chart.append(caption);
  figure.append(chart);
}

async function showSummary() {
  const query = rangeQuery();
  const summary = await getJson(`/api/v1/summary?${query}`);
  drawChart(summary.hours, summary.since, summary.until);
  const byKey = new Map();
  // Refused jobs (boards the station turned away, a line's faults) are counted apart: the yield is
  // the boards' own.
  let passed = 0, failed = 0, refused = 0;
  for (const h of summary.hours) {
    const key = `${h.station}\u0000${h.recipe ?? ""}`;
    const sum = byKey.get(key) || { station: h.station, recipe: h.recipe, passed: 0, failed: 0, refused: 0 };
    sum.passed += h.passed;
    sum.failed += h.failed;
    sum.refused += h.refused;
    byKey.set(key, sum);
    passed += h.passed;
    failed += h.failed;
    refused += h.refused;
  }
  $("totals").textContent = `${passed} passed, ${failed} failed, yield ${percent(passed + failed ? passed / (passed + failed) : null)}; ${refused} refused`;
  fillTable(
    $("yields"),
    [...byKey.values()].map((s) => [
      s.station, s.recipe ?? "-", s.passed, s.failed,
      percent(s.passed + s.failed ? s.passed / (s.passed + s.failed) : null), s.refused,
    ]),
    "no board ended in this range",
  );
  fillTable(
    $("failures"),
    summary.failures.map((f) => [
      f.jobs, f.refused ? "refused" : "failed", f.message, f.reason,
      link(`/line/job?id=${encodeURIComponent(f.last_job_id)}`, "newest"),
    ]),
    "no failure in this range",
  );
  for (const list of ["hours", "failures"]) {
    const csv = queryOf(Object.fromEntries(query));
    csv.set("format", "csv");
    csv.set("list", list);
    $(`${list}-csv`).href = `/api/v1/summary?${csv}`;
  }
  const recipes = $("range").elements.recipe;
  for (const h of summary.hours) {
    if (h.recipe && ![...recipes.options].some((option) => option.value === h.recipe)) recipes.add(new Option(h.recipe, h.recipe));
  }
}

async function showPools() {
  const { pools } = await getJson("/api/v1/pools");
  fillTable(
    $("pools"),
    pools.map((p) => [p.name, p.size, p.free, p.committed, p.voided, p.issued_last_day, p.runs_out || "-"]),
    "no pool",
  );
  pools.forEach((p, i) => {
    if (p.low) $("pools").tBodies[0].rows[i].classList.add("low");
  });
}

function searchQuery() {
  const form = $("search").elements;
  return queryOf({
    serial: form.serial.value.trim(),
    mac: form.mac.value.trim(),
    station: form.station.value.trim(),
    result: form.result.value,
    since: utcOf(form.since.value),
    until: utcOf(form.until.value),
  });
}

async function showJobs() {
  const query = searchQuery();
  const page = new URLSearchParams(query);
  page.set("limit", PAGE);
  page.set("offset", offset);
  const answer = await getJson(`/api/v1/jobs?${page}`);
  fillTable(
    $("jobs"),
    answer.jobs.map((job) => {
      const identity = job.identity_at_end || job.identity || {};
      return [
        job.started,
        job.station,
        job.board,
        job.job,
        job.result,
        identity.serial_text || "-",
        identity.mac || "-",
        job.recipe ? `${job.recipe.name}${job.recipe.version === null ? "" : `@${job.recipe.version}`}` : "-",
        link(`/line/job?id=${encodeURIComponent(job.job_id)}`, job.job_id),
      ];
    }),
    "no job matches",
  );
  $("page").textContent = answer.jobs.length ? `${offset + 1}–${offset + answer.jobs.length}` : "";
  $("previous").disabled = offset === 0;
  $("next").disabled = !answer.more;
  page.set("format", "csv");
  $("jobs-csv").href = `/api/v1/jobs?${page}`;
}

// The audit trail, shown only where the store's login may read it (an engineer's; a viewer's is
// answered 403, and the section stays hidden).
async function showAudit() {
  const answer = await getJson("/api/v1/audit?limit=50").catch((error) => {
    if (error.status === 403) return null;
    throw error;
  });
  if (answer === null) return;
  const text = (value) => (value === null || value === undefined ? "" : typeof value === "string" ? value : JSON.stringify(value));
  fillTable(
    $("audit"),
    answer.audit.map((a) => [a.at, text(a.user), [a.host, a.client].filter(Boolean).join(" "), a.action, a.subject, text(a.command), text(a.before), text(a.after)]),
    "nothing noted yet",
  );
  $("audit-section").hidden = false;
}

// Each part shows its own trouble and leaves the others be.
async function run(part) {
  try {
    await part();
  } catch (error) {
    showError(error);
  }
}

$("range").addEventListener("submit", (event) => {
  event.preventDefault();
  $("said").textContent = "";
  run(showSummary);
});
$("search").addEventListener("submit", (event) => {
  event.preventDefault();
  $("said").textContent = "";
  offset = 0;
  run(showJobs);
});
$("next").addEventListener("click", () => {
  offset += PAGE;
  run(showJobs);
});
$("previous").addEventListener("click", () => {
  offset = Math.max(0, offset - PAGE);
  run(showJobs);
});

run(showStations);
run(showSummary);
run(showPools);
run(showJobs);
run(showAudit);
// The stations' states and the pools change as the line works.
setInterval(() => {
  run(showStations);
  run(showPools);
}, 10000);
