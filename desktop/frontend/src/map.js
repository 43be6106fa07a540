// The "Mapa" dialog (a Bootstrap modal): the parameter file's rows on an outline of Brazil drawn
// from the municipal seats, offline, with the rows whose coordinates the back end flags in a
// warning colour and a line to their seat, and the flagged rows again as a table (the text
// alternative, operable by keyboard). Hovering a point names its row; clicking it selects that
// row in the added list and closes the dialog. The data comes from the bound GetMapData.
import { call } from "./backend.js";
import { escapeHtml } from "./escape.js";
import { draw, envCount, prepare, rowsAt, shapedEnvs } from "./map-draw.js";
import "./map.css";
import { state } from "./state.js";
import { say } from "./status.js";

// The colour slots' names: the environment types the back end lists (the first three have a
// shape each), then the rest; map.css colours their swatches (the page's policy allows no inline
// styles in markup), each with the shape its rows are drawn with (map-draw.js).
function legendNames(envTypes) {
  const names = envTypes.slice(0, shapedEnvs).map(String);
  return [...names, "Outro", "Coordenadas suspeitas"];
}

function legendMarkup(envTypes) {
  const names = legendNames(envTypes);
  // Slots without a type of their own (fewer than three types) have no rows: left out.
  const slots = [...names.keys()].map((k) => (k < names.length - 2 ? k : k - names.length + envCount + 1));
  return names
    .map((name, k) =>
      `<li class="list-inline-item"><svg class="map-swatch map-swatch-${slots[k]}" viewBox="0 0 15 15" aria-hidden="true">${swatchShapes[slots[k]]}</svg>${escapeHtml(name)}</li>`)
    .join("");
}
const swatchShapes = [
  `<rect x="5" y="5" width="5" height="5"/>`,
  `<path d="M2 2h11v11h-11z M4 4v7h7v-7z" fill-rule="evenodd"/>`,
  `<path d="M0 6.5h15v2h-15z M6.5 0h2v15h-2z"/>`,
  `<path d="M4 4h7v7h-7z M5 5v5h5v-5z" fill-rule="evenodd"/>`,
  `<rect x="3" y="3" width="9" height="9"/>`,
];

const markup = `
<div class="modal map-dialog" id="map-dialog" tabindex="-1" aria-labelledby="map-title" aria-hidden="true">
  <div class="modal-dialog modal-xl">
    <div class="modal-content">
      <div class="modal-header">
        <h2 class="modal-title h5" id="map-title">Mapa</h2>
        <button type="button" class="btn-close" data-bs-dismiss="modal" aria-label="Fechar"></button>
      </div>
      <div class="modal-body">
        <ul class="map-legend list-inline small mb-2" id="map-legend"></ul>
        <div class="map-frame">
          <canvas id="map-canvas" role="img" aria-label="Mapa do Brasil"></canvas>
          <div id="map-tip" class="map-tip" role="tooltip" hidden></div>
        </div>
        <p id="map-summary" class="map-summary small mt-2 mb-2" aria-live="polite"></p>
        <p id="map-error" class="map-error mt-2 mb-2" role="alert" hidden></p>
        <div class="table-responsive" id="map-table" tabindex="-1">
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
let drawnWidth = 0;    // the frame's width the last drawing was fitted to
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
    error: byId("map-error"),
    table: byId("map-table"),
    flagged: byId("map-flagged"),
    legend: byId("map-legend"),
  });
  // While the dialog is open the page behind it is inert: neither focus nor a screen reader's
  // cursor reaches it.
  const app = document.getElementById("app");
  ui.dialog.addEventListener("show.bs.modal", () => {
    app.inert = true;
  });
  ui.dialog.addEventListener("hide.bs.modal", () => {
    app.inert = false;
  });
  ui.dialog.addEventListener("keydown", keepTabInside);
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
    if (top !== undefined) pick(data.labels[top]);
  });
  ui.flagged.addEventListener("click", (event) => {
    const button = event.target instanceof Element ? event.target.closest("[data-row]") : null;
    if (button) pick(data.labels[Number(button.dataset.row)]);
  });
  window.addEventListener("resize", () => {
    if (ui.dialog.classList.contains("show")) redraw();
  });
  // The table filled after the first drawing may bring a scroll bar that narrows the frame.
  new ResizeObserver(() => {
    if (ui.dialog.classList.contains("show") && ui.canvas.parentElement.clientWidth !== drawnWidth) {
      redraw();
    }
  }).observe(ui.canvas.parentElement);
}

// Tab and Shift+Tab go round the dialog's own controls, whatever the browser would do at either
// end (leave for its own toolbar, or for the dialog's frame).
function keepTabInside(event) {
  if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey) return;
  const stops = [...ui.dialog.querySelectorAll("button, [href], input, select, textarea, [tabindex='0']")]
    .filter((el) => !el.disabled && el.getClientRects().length > 0);
  if (stops.length === 0) return;
  const at = stops.indexOf(document.activeElement);
  if (event.shiftKey && at <= 0) {
    event.preventDefault();
    stops.at(-1).focus();
  } else if (!event.shiftKey && (at < 0 || at === stops.length - 1)) {
    event.preventDefault();
    stops[0].focus();
  }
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
    const flag = data.details.get(i);
    return escapeHtml(data.labels[i]) + (flag ? `<br><small>${escapeHtml(flag.message)}</small>` : "");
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
  drawnWidth = ui.canvas.parentElement.clientWidth;
  const width = Math.max(200, drawnWidth);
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
    const flag = data.details.get(i);
    parts[k] =
      `<tr><td><button type="button" class="btn btn-link btn-sm p-0 text-start map-row" data-row="${i}">` +
      `${escapeHtml(data.labels[i])}</button></td><td>${escapeHtml(flag.message)}</td>` +
      `<td class="text-end">${typeof flag.km === "number" ? flag.km : ""}</td></tr>`;
  }
  ui.flagged.innerHTML =
    parts.length > 0 ? parts.join("") : `<tr><td colspan="3" class="map-none">Nenhuma coordenada suspeita.</td></tr>`;
  const rows = data.labels.length;
  // A file that cannot be read is a failure, not a file without suspect rows.
  ui.table.hidden = Boolean(data.error);
  ui.summary.hidden = Boolean(data.error);
  ui.error.hidden = !data.error;
  ui.error.textContent = data.error ? `Erro: nao foi possivel ler o arquivo de parametros: ${data.error}` : "";
  // Only the rows drawn count as on the map; those whose coordinates do not parse are named apart.
  const unplaced = rows - data.placed;
  ui.summary.textContent =
    `${data.placed} cidade(s) no mapa` +
    (unplaced > 0 ? `, ${unplaced} fora dele (coordenadas ilegiveis)` : "") +
    `, ${flagged.length} com coordenadas suspeitas.`;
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
  ui.legend.innerHTML = legendMarkup(state.envTypes);
  onPick = select;
  picked = "";
  opening = true;
  ui.modal.show();
  let text;
  const asked = performance.now();
  try {
    text = await call("GetMapData");
    performance.measure("map-call", { start: asked, end: performance.now() });
  } catch (err) {
    const reason = err && err.message ? err.message : String(err);
    say("Falha ao carregar o mapa: " + reason, "error");
    text = JSON.stringify({ seats: [], error: reason });
  }
  const started = performance.now();
  let doc;
  try {
    doc = JSON.parse(typeof text === "string" ? text : "{}");
  } catch {
    doc = {};
  }
  data = prepare(doc, state.envTypes);
  performance.measure("map-prepare", { start: started, end: performance.now() });
  redraw();
  // The map first: the table of flagged rows (hundreds of rows at large files) and the summary
  // follow once the drawing is on the screen, unless another answer came meanwhile.
  const shown = data;
  requestAnimationFrame(() =>
    setTimeout(() => {
      if (data !== shown) return;
      const tabled = performance.now();
      showTable();
      performance.measure("map-table", { start: tabled, end: performance.now() });
    }, 0),
  );
}
