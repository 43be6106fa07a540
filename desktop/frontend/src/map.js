// The "Mapa" dialog (a Bootstrap modal): the parameter file's rows on an outline of Brazil drawn
// from the municipal seats, offline, with the rows whose coordinates the back end flags in a
// warning colour and a line to their seat, and the flagged rows again as a table (the text
// alternative, operable by keyboard). Hovering a point names its row; clicking it selects that
// row in the added list and closes the dialog. The data comes from the bound GetMapData.
import { call, note } from "./backend.js";
import { escapeHtml } from "./escape.js";
import { draw, envCount, prepare, rowsAt } from "./map_draw.js";
import "./map.css";

// Names of the colour slots, as map.css colours their swatches (the page's policy allows no
// inline styles in markup).
const legend = ["Default", "Demo", "Teste", "Outro", "Coordenadas suspeitas"];

const markup = `
<div class="modal fade map-dialog" id="map-dialog" tabindex="-1" aria-labelledby="map-title" aria-hidden="true">
  <div class="modal-dialog modal-xl modal-dialog-scrollable">
    <div class="modal-content">
      <div class="modal-header">
        <h5 class="modal-title" id="map-title">Mapa</h5>
        <button type="button" class="btn-close" data-bs-dismiss="modal" aria-label="Fechar"></button>
      </div>
      <div class="modal-body">
        <ul class="map-legend list-inline small mb-2">${legend
          .map((name, slot) =>
            `<li class="list-inline-item"><span class="map-swatch map-swatch-${slot}"></span>${name}</li>`)
          .join("")}</ul>
        <div class="map-frame">
          <canvas id="map-canvas" role="img" aria-label="Mapa do Brasil"></canvas>
          <div id="map-tip" class="map-tip" role="tooltip" hidden></div>
        </div>
        <p id="map-summary" class="map-summary small mt-2 mb-2" aria-live="polite"></p>
        <div class="table-responsive">
          <table class="table table-sm map-table mb-0">
            <caption class="visually-hidden">Linhas com coordenadas suspeitas</caption>
            <thead><tr><th scope="col">Cidade</th><th scope="col">Motivo</th><th scope="col" class="text-end">km</th></tr></thead>
            <tbody id="map-flagged"></tbody>
          </table>
        </div>
      </div>
    </div>
  </div>
</div>`;

const ui = {};
let data = null;       // prepare()'s result for the last answer
let positions = null;  // the rows' screen positions of the last drawing
let opening = false;   // between show() and the end of the dialog's fade-in
let picked = "";       // the label chosen in the dialog, selected once it has closed
let onPick = () => {};

function build() {
  document.body.insertAdjacentHTML("beforeend", markup);
  const byId = (id) => document.getElementById(id);
  Object.assign(ui, {
    dialog: byId("map-dialog"),
    canvas: byId("map-canvas"),
    tip: byId("map-tip"),
    summary: byId("map-summary"),
    flagged: byId("map-flagged"),
  });
  ui.modal = window.bootstrap.Modal.getOrCreateInstance(ui.dialog);
  ui.dialog.addEventListener("shown.bs.modal", () => {
    opening = false;
    redraw();
  });
  ui.dialog.addEventListener("hidden.bs.modal", () => {
    ui.tip.hidden = true;
    const label = picked;
    picked = "";
    if (label) onPick(label);
    else ui.opener?.focus();
  });
  ui.canvas.addEventListener("pointermove", (event) => hover(event));
  ui.canvas.addEventListener("pointerleave", () => {
    ui.tip.hidden = true;
    ui.canvas.style.cursor = "";
  });
  ui.canvas.addEventListener("click", (event) => {
    const [top] = hitsOf(event);
    if (top !== undefined) pick(data.rows[top].label);
  });
  ui.flagged.addEventListener("click", (event) => {
    const button = event.target instanceof Element ? event.target.closest("[data-row]") : null;
    if (button) pick(data.rows[Number(button.dataset.row)].label);
  });
  window.addEventListener("resize", () => {
    if (ui.dialog.classList.contains("show")) redraw();
  });
}

function pick(label) {
  picked = label;
  // Bootstrap ignores a hide while the dialog is still fading in: close once it is shown.
  if (opening) {
    ui.dialog.addEventListener("shown.bs.modal", () => ui.modal.hide(), { once: true });
  } else {
    ui.modal.hide();
  }
}

function hitsOf(event) {
  if (!data || !positions) return [];
  const box = ui.canvas.getBoundingClientRect();
  return rowsAt(positions, data.slot, event.clientX - box.left, event.clientY - box.top);
}

function hover(event) {
  const hits = hitsOf(event);
  ui.canvas.style.cursor = hits.length > 0 ? "pointer" : "";
  if (hits.length === 0) {
    ui.tip.hidden = true;
    return;
  }
  const shown = hits.slice(0, 4).map((i) => {
    const r = data.rows[i];
    return escapeHtml(r.label) + (r.flagged ? `<br><small>${escapeHtml(r.message)}</small>` : "");
  });
  if (hits.length > 4) shown.push(`+${hits.length - 4}`);
  ui.tip.innerHTML = shown.join("<br>");
  ui.tip.hidden = false;
  const box = ui.canvas.getBoundingClientRect();
  const x = event.clientX - box.left;
  const y = event.clientY - box.top;
  // Beside the pointer, flipped to the other side near the right and bottom edges.
  const tipW = ui.tip.offsetWidth;
  const tipH = ui.tip.offsetHeight;
  ui.tip.style.left = `${x + 12 + tipW > box.width ? Math.max(0, x - 12 - tipW) : x + 12}px`;
  ui.tip.style.top = `${y + 12 + tipH > box.height ? Math.max(0, y - 12 - tipH) : y + 12}px`;
}

function colours() {
  const style = getComputedStyle(ui.dialog);
  const v = (name) => style.getPropertyValue(name).trim();
  const slots = [];
  for (let s = 0; s < envCount; s++) slots.push(v(`--map-env-${s}`));
  slots.push(v("--map-flagged"));
  return { background: v("--map-bg"), seat: v("--map-seat"), line: v("--map-line"), slots };
}

// Sizes the canvas to its frame (sharp on high-density screens) and paints the last answer.
// Timed as "map-draw" in the page's performance entries.
function redraw() {
  if (!data || !ui.dialog.classList.contains("show")) return;
  const started = performance.now();
  const width = Math.max(200, ui.canvas.parentElement.clientWidth);
  const height = Math.round(Math.min(width * 0.95, Math.max(240, window.innerHeight * 0.6)));
  const ratio = window.devicePixelRatio || 1;
  ui.canvas.style.width = `${width}px`;
  ui.canvas.style.height = `${height}px`;
  ui.canvas.width = Math.round(width * ratio);
  ui.canvas.height = Math.round(height * ratio);
  const ctx = ui.canvas.getContext("2d");
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  positions = draw(ctx, width, height, data, colours());
  performance.measure("map-draw", { start: started, end: performance.now() });
}

function showTable() {
  const flagged = data.flagged;
  const parts = new Array(flagged.length);
  for (let k = 0; k < flagged.length; k++) {
    const i = flagged[k];
    const r = data.rows[i];
    parts[k] =
      `<tr><td><button type="button" class="btn btn-link btn-sm p-0 text-start map-row" data-row="${i}">` +
      `${escapeHtml(r.label)}</button></td><td>${escapeHtml(r.message)}</td>` +
      `<td class="text-end">${typeof r.km === "number" ? r.km : ""}</td></tr>`;
  }
  ui.flagged.innerHTML =
    parts.length > 0 ? parts.join("") : `<tr><td colspan="3" class="map-none">Nenhuma coordenada suspeita.</td></tr>`;
  const rows = data.rows.length;
  ui.summary.textContent = data.error
    ? `Falha ao ler o arquivo: ${data.error}`
    : `${rows} cidade(s) no mapa, ${flagged.length} com coordenadas suspeitas.`;
  ui.canvas.setAttribute(
    "aria-label",
    `Mapa do Brasil com ${data.placed} ponto(s); ${flagged.length} com coordenadas suspeitas, listadas na tabela abaixo.`,
  );
}

// Opens the dialog from `opener` (focus returns there on close) and loads the rows; `select`
// receives the label of a row picked on the map or in the table, after the dialog has closed.
export async function openMap(opener, select) {
  if (!ui.dialog) build();
  ui.opener = opener;
  onPick = select;
  picked = "";
  opening = true;
  ui.modal.show();
  let text;
  try {
    text = await call("GetMapData");
  } catch (err) {
    note("Falha ao carregar o mapa: " + (err && err.message ? err.message : String(err)));
    return;
  }
  const started = performance.now();
  let doc;
  try {
    doc = JSON.parse(typeof text === "string" ? text : "{}");
  } catch {
    doc = {};
  }
  data = prepare(doc);
  performance.measure("map-prepare", { start: started, end: performance.now() });
  showTable();
  redraw();
}
