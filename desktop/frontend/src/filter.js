// The filter box over the added list: rows whose city, UF, deploy type or environment match
// every word typed, and the count of rows shown ("15.871 linhas"; filtered "120 de 15.871").
// The list keeps its selected row through a filter change or a reload while the row is shown.
import { els } from "./layout.js";

let list;
let all = [];
let words = [];
let emptyText = "";

// "15871" -> "15.871", as Portuguese writes it, whatever the locale of the browser.
export function grouped(n) {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ".");
}

// Upper case without accents, so that "sao" finds "SÃO" and "São".
function folded(text) {
  return text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toUpperCase().trim();
}

// "CIDADE - UF - TIPO[ - AMBIENTE]": a word matches part of the city, or the whole UF, type or
// environment ("Default" when the label has none).
function matches(label) {
  const parts = folded(label).split(" - ");
  const [city = "", uf = "", deploy = "", env = "DEFAULT"] = parts;
  return words.every((w) => city.includes(w) || w === uf || w === deploy || w === env);
}

function render() {
  const keep = list.selectedItem;
  const shown = words.length === 0 ? all : all.filter(matches);
  const total = grouped(all.length);
  const unit = all.length === 1 ? "linha" : "linhas";
  els.addedCount.textContent =
    shown.length === all.length ? `${total} ${unit}` : `${grouped(shown.length)} de ${total}`;
  if (all.length === 0) {
    list.showPlaceholder(emptyText);
  } else if (shown.length === 0) {
    list.showPlaceholder("Nenhuma linha corresponde ao filtro.");
  } else {
    list.show(shown, keep === undefined ? -1 : shown.indexOf(keep));
  }
}

// Shows the file's rows through the filter; `placeholder` when the file has none.
export function showAddedRows(labels, placeholder) {
  all = labels;
  emptyText = placeholder;
  render();
}

// The box goes above the added list; `addedList` is that list box.
export function initFilter(addedList) {
  list = addedList;
  const box = document.createElement("div");
  box.className = "d-flex flex-shrink-0 align-items-center gap-2 mb-2";
  box.innerHTML = `
    <input type="search" id="added-filter" class="form-control form-control-sm" autocomplete="off"
           placeholder="Filtrar por cidade, UF ou ambiente..." aria-label="Filtrar a lista de cidades"
           aria-controls="added-list">
    <span id="added-count" class="small muted-text text-nowrap" aria-live="polite"></span>`;
  els.addedList.before(box);
  els.addedFilter = box.querySelector("#added-filter");
  els.addedCount = box.querySelector("#added-count");
  els.addedFilter.addEventListener("input", () => {
    words = folded(els.addedFilter.value).split(/\s+/).filter(Boolean);
    render();
  });
  els.addedFilter.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && els.addedFilter.value) {
      els.addedFilter.value = "";
      words = [];
      render();
    }
  });
}
