// The operator page: a tile per head, kept up to date by the station's event stream. Every
// text from a board or the store is set as text, never as markup.
const tiles = new Map();
const $ = (id) => document.getElementById(id);

function tileOf(board) {
  let tile = tiles.get(board);
  if (!tile) {
    tile = $("tile").content.firstElementChild.cloneNode(true);
    tile.dataset.board = board;
    tile.querySelector(".board").textContent = board;
    tile.querySelector(".rerun").addEventListener("click", () => post(`/api/v1/heads/${board}/rerun`));
    const after = [...tiles.keys()].filter((b) => b > board).sort((a, b) => a - b)[0];
    $("heads").insertBefore(tile, after === undefined ? null : tiles.get(after));
    tiles.set(board, tile);
  }
  return tile;
}

function elapsed(seconds) {
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

function showHead(head) {
  const tile = tileOf(head.board);
  tile.className = `tile ${head.state}`;
  tile.querySelector(".state").textContent = head.state;
  const progress = tile.querySelector("progress");
  progress.hidden = head.state !== "running";
  progress.value = head.progress;
  tile.querySelector(".status").textContent = head.status;
  tile.querySelector(".serial").textContent = head.serial || "-";
  tile.querySelector(".mac").textContent = head.mac || "-";
  const timed = ["running", "passed", "failed"].includes(head.state);
  tile.querySelector(".seconds").textContent = timed ? elapsed(head.seconds) : "-";
  const reason = tile.querySelector(".reason");
  const label = head.label || "";
  reason.textContent = head.state === "failed" ? head.reason || "" : label;
  // A label that could not be printed is the operator's to see at once, apart from one printed.
  reason.classList.toggle("printed", head.state !== "failed" && label.startsWith("printed"));
  reason.classList.toggle("unprinted", head.state !== "failed" && label.startsWith("not printed"));
  tile.querySelector(".rerun").hidden = head.state !== "done";
}

function showCounters(counters) {
  $("passed").textContent = counters.passed;
  $("failed").textContent = counters.failed;
  const ended = counters.passed + counters.failed;
  $("yield").textContent = ended > 0 ? `${Math.round(counters.yield * 100)} %` : "-";
  $("rate").textContent = ended > 0 ? counters.boards_per_hour.toFixed(1) : "-";
}

// The recipe's pool: a warning when fewer identities are left than the last day gave boards.
let pool = null;
async function checkPool() {
  if (!pool) return;
  const response = await fetch("/api/v1/pools").catch(() => null);
  if (!response || !response.ok) return;
  const found = (await response.json()).pools.find((p) => p.name === pool);
  const warning = $("pool-warning");
  warning.hidden = !found || !found.low;
  if (found && found.low) {
    warning.textContent = found.free === 0
      ? `Pool ${found.name} is used up: no identity is left for a new board.`
      : `Pool ${found.name}: ${found.free} identities left, fewer than the last day used (${found.issued_last_day}); it runs out about ${found.runs_out.slice(0, 16).replace("T", " ")} UTC.`;
  }
}
setInterval(checkPool, 30000);

function showStation(station) {
  if (station.pool !== pool) {
    pool = station.pool;
    checkPool();
  }
  $("station-name").textContent = station.name;
  const version = station.recipe.version === null ? "" : `@${station.recipe.version}`;
  $("recipe-name").textContent = `${station.recipe.name}${version}`;
  $("start").hidden = station.start !== "button";
  showCounters(station.counters);
}

// The control token, typed into a masked field: what was typed, or "" when cancelled.
function askToken() {
  const dialog = $("token-dialog");
  const input = $("token-input");
  input.value = "";
  return new Promise((resolve) => {
    dialog.addEventListener("close", () => resolve(dialog.returnValue === "ok" ? input.value : ""),
      { once: true });
    dialog.showModal();
  });
}

// A POST with the station's control token, asked once and kept for this tab.
async function post(path) {
  let token = sessionStorage.getItem("veldmark-token");
  if (!token) {
    token = await askToken();
    if (!token) return;
    sessionStorage.setItem("veldmark-token", token);
  }
  const response = await fetch(path, { method: "POST", headers: { Authorization: `Bearer ${token}` } });
  const answer = await response.json().catch(() => ({}));
  if (response.status === 401) sessionStorage.removeItem("veldmark-token");
  $("said").textContent = response.ok
    ? path.endsWith("/start") ? `${answer.started} attached board(s) started` : "run again"
    : answer.error || `refused (${response.status})`;
}

$("start").addEventListener("click", () => post("/api/v1/start"));

const events = new EventSource("/api/v1/events");
// While the station does not answer, what the page shows is no more what its heads hold: the
// tiles greyed and the buttons off until it is back.
function running(yes) {
  document.body.classList.toggle("stopped", !yes);
  $("connection").textContent = yes ? "live" : "station not running: reconnecting…";
  $("connection").className = yes ? "online" : "offline";
  for (const button of document.querySelectorAll("#start, .rerun")) button.disabled = !yes;
}
events.addEventListener("open", () => running(true));
events.addEventListener("error", () => running(false));
events.addEventListener("station", (event) => showStation(JSON.parse(event.data)));
events.addEventListener("head", (event) => showHead(JSON.parse(event.data)));
events.addEventListener("counters", (event) => showCounters(JSON.parse(event.data)));
events.addEventListener("said", (event) => {
  $("said").textContent = JSON.parse(event.data).text;
});
