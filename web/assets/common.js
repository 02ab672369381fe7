// What the line's pages share: fetching the API, and tables filled with text (never markup: every
// text from a board, a file name or the store is shown as the characters it is).
export const $ = (id) => document.getElementById(id);

// The API's answer, or an Error with its message (a 400 names the parameter) and its status.
export async function getJson(path) {
  const response = await fetch(path, { headers: { Accept: "application/json" } });
  const answer = await response.json().catch(() => ({}));
  if (!response.ok) throw Object.assign(new Error(answer.error || `${path}: ${response.status}`), { status: response.status });
  return answer;
}

// A table's body made again from rows, each a list of cells: a text, or a node (a link).
export function fillTable(table, rows, empty = "none") {
  const body = table.tBodies[0] || table.createTBody();
  body.replaceChildren();
  for (const cells of rows) {
    const tr = body.insertRow();
    for (const value of cells) {
      const td = tr.insertCell();
      if (value instanceof Node) td.append(value);
      else td.textContent = value === null || value === undefined ? "" : String(value);
    }
  }
  if (rows.length === 0) {
    const td = body.insertRow().insertCell();
    td.colSpan = table.tHead ? table.tHead.rows[0].cells.length : 1;
    td.className = "none";
    td.textContent = empty;
  }
}

export function link(href, text) {
  const a = document.createElement("a");
  a.href = href;
  a.textContent = text;
  return a;
}

export const percent = (value) => (value === null || value === undefined ? "-" : `${Math.round(value * 100)} %`);

// A query string of the fields that hold something.
export function queryOf(fields) {
  const query = new URLSearchParams();
  for (const [name, value] of Object.entries(fields)) {
    if (value !== "" && value !== null && value !== undefined) query.set(name, value);
  }
  return query;
}

// A datetime-local field's value as the API takes it (UTC, from the browser's own zone).
export function utcOf(local) {
  if (!local) return "";
  const when = new Date(local);
  return Number.isNaN(when.getTime()) ? local : when.toISOString().slice(0, 19);
}

export function showError(error) {
  $("said").textContent = error.message;
}
