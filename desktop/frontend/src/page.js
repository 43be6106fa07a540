// The page's behaviour: loading the lists from the back end, the operator's actions and the
// activity-log poll. Each list redraws itself when its own entries or selection change.
import { asList, call } from "./backend.js";
import { escapeHtml } from "./escape.js";
import { checkFile, fileSeen, initFileWatch } from "./file-watch.js";
import { initFilter, showAddedRows } from "./filter.js";
import { initHistory, offerUndo } from "./history.js";
import { buildLayout, els } from "./layout.js";
import { createListBox } from "./list-box.js";
import { createLogView } from "./log-view.js";
import { openMap } from "./map.js";
import { state } from "./state.js";
import { bindStatus, say } from "./status.js";

const pollIntervalMs = 1000;
const defaultDeployTypes = ["ONPREMISE", "CLOUD"];
const defaultEnvTypes = ["Default", "Demo", "Teste"];

// Made by startPage once the layout exists.
let addedList;
let ufList;
let cityList;
let logView;

const note = (message) => say(message);
const fail = (message) => say(message, "error");

// Counts the requests for one list: an answer is used only while its request is still the
// latest for that list, so that a slow answer never replaces a newer one.
function latestRequests() {
  let latest = 0;
  return () => {
    const mine = ++latest;
    return () => mine === latest;
  };
}
const cityRequest = latestRequests();
const addedRequest = latestRequests();

function errorText(err) {
  return err && err.message ? err.message : String(err);
}

const selectedUF = () => ufList.selectedItem ?? "";

function updateAddButton() {
  els.addButton.disabled = cityList.selected < 0;
}

// A municipality of the city list as shown: "TRINDADE — GO" for a search result, which may
// come from any UF; the bare name in a UF's list.
const shownName = (m) => (state.citiesUF ? m.city : `${m.city} — ${m.uf}`);
const sameCity = (a, b) => a.city === b.city && a.uf === b.uf;

// `found`: municipalities ({city, uf}); `uf`: the UF they all belong to, "" for search results.
// The selected municipality stays selected (and focused, when the list had the focus) if the new
// list holds it: an answer that arrives after the operator picked from an earlier one must not
// take the pick away.
function showCities(found, uf) {
  const picked = cityList.selected >= 0 ? state.cities[cityList.selected] : null;
  state.citiesUF = uf;
  state.cities = found;
  if (found.length === 0) {
    cityList.showPlaceholder(state.searchText ? "Nenhum resultado." : "Selecione uma UF.");
  } else {
    const keep = picked ? found.findIndex((m) => sameCity(m, picked)) : -1;
    cityList.show(found.map(shownName), keep);
  }
  updateAddButton();
}

// Runs `request` for the city list and shows its answer while it is still the latest.
async function fillCities(uf, request, failurePrefix) {
  const isLatest = cityRequest();
  let found;
  let failed = false;
  try {
    found = await request();
  } catch (err) {
    fail(failurePrefix + errorText(err));
    found = [];
    failed = true;
  }
  if (!isLatest()) return;
  showCities(found, uf);
  if (!uf && !failed) announceResults(found.length);
}

function announceResults(count) {
  if (count === 0) note("Nenhum resultado.");
  else if (count === 1) note("1 resultado.");
  else note(`${count} resultados.`);
}

function loadCities(uf) {
  return fillCities(uf, async () => asList(await call("ListCities", uf)).map((city) => ({ city, uf })),
                    "Falha ao carregar cidades de " + uf + ": ");
}

// The page's search: each result with its UF, as FindCities answers them (one JSON text).
async function findCities(query) {
  const text = await call("FindCities", query);
  const parsed = typeof text === "string" ? JSON.parse(text) : [];
  return asList(parsed).filter((m) => m && typeof m.city === "string" && typeof m.uf === "string");
}

async function loadUFs() {
  let ufs;
  try {
    ufs = asList(await call("ListUFs"));
  } catch (err) {
    fail("Falha ao carregar UFs: " + errorText(err));
    ufs = [];
  }
  if (ufs.length === 0) {
    ufList.showPlaceholder("-");
    cityRequest();  // no answer still on its way may fill the list now
    showCities([], "");
    return;
  }
  ufList.show(ufs, 0);
  await loadCities(ufs[0]);
}

// Reloads the added list; true when the file could be read. The back end answers no list
// (null) when it cannot read the file: that is a failure, shown in the list's place, not an
// empty file.
async function loadAdded() {
  const isLatest = addedRequest();
  // The file's identity before its rows: a change after this look is seen by the next one.
  await fileSeen();
  let labels;
  let failure = "";
  try {
    labels = await call("ListAdded");
    if (!Array.isArray(labels)) failure = "o arquivo de parametros nao pode ser lido (detalhes no Log).";
  } catch (err) {
    failure = errorText(err);
  }
  if (!isLatest()) return !failure;
  if (failure) {
    addedList.showPlaceholder(`Erro: ${failure}`, { error: true });
    fail("Falha ao listar cidades adicionadas: " + failure);
  } else {
    const hadRows = addedList.items.length > 0;
    showAddedRows(labels, "Nenhuma cidade adicionada.");
    if (labels.length === 0 && hadRows) note("Nenhuma cidade adicionada.");
  }
  return !failure;
}

async function selectUF(uf) {
  if (!uf) return;
  ufList.select(ufList.items.indexOf(uf));
  ufList.revealSelected();
  state.searchText = "";
  els.search.value = "";
  await loadCities(uf);
}

async function applySearch(text) {
  state.searchText = (text ?? "").trim();
  cityList.select(-1);
  updateAddButton();
  if (state.searchText === "") {
    const uf = selectedUF();
    if (uf) {
      await loadCities(uf);
    } else {
      cityRequest();  // a search still on its way must not fill the list now
      showCities([], "");
    }
    return;
  }
  ufList.select(-1);
  const query = state.searchText;
  await fillCities("", () => findCities(query), "Falha na busca: ");
}

// Adds the selected municipality, with the UF it came with. The focus stays in the city list,
// on the entry just added, so that the operator goes on with the next city (a button that
// disables itself would drop the focus to the page); the new row is selected and scrolled into
// view in the added list.
async function addSelected() {
  const at = cityList.selected;
  const picked = at >= 0 ? state.cities[at] : undefined;
  if (!picked) return;
  const { city, uf } = picked;
  if (document.activeElement === els.addButton) cityList.focusEntry(at);
  els.addButton.disabled = true;
  note("Adicionando " + city + "/" + uf + "...");
  let ok = false;
  try {
    const result = await call("AddCity", uf, city, state.deployType, state.envType);
    if (result) fail("Falha ao adicionar " + city + ": " + result);
    else ok = true;
    if (!result) offerUndo(`Adicionar ${city}/${uf}`);
  } catch (err) {
    fail("Falha ao adicionar " + city + ": " + errorText(err));
  }
  // A failed add keeps its city selected, so that trying again is one click.
  if (ok) cityList.select(-1);
  updateAddButton();
  const before = new Set(addedList.items);
  await loadAdded();
  if (ok) {
    note("Cidade " + city + "/" + uf + " adicionada.");
    revealAdded(city, uf, before);
  }
  if (selectedUF()) await loadCities(selectedUF());
  if (!ok && cityList.selected < 0) {
    const again = state.cities.findIndex((c) => c.city === city && c.uf === uf);
    if (again >= 0) {
      cityList.select(again);
      cityList.revealSelected();
      updateAddButton();
    }
  }
}

// Selects the row an add wrote (the new label of that city and UF) and scrolls it into view,
// without taking the focus.
function revealAdded(city, uf, before) {
  const prefix = `${city} - ${uf} - `;
  const labels = addedList.items;
  let idx = labels.findIndex((l) => l.startsWith(prefix) && !before.has(l));
  if (idx < 0) idx = labels.findIndex((l) => l.startsWith(prefix));
  if (idx < 0) return;
  addedList.select(idx);
  addedList.revealSelected();
}

async function removeSelected() {
  const label = addedList.selectedItem;
  if (label === undefined) {
    fail("Selecione uma cidade na lista da esquerda para apagar.");
    return;
  }
  if (await changeList(`Removendo ${label}...`, "Cidade removida.", "Falha ao remover: ",
                       "RemoveCity", label)) {
    offerUndo(`Apagar contrato ${label}`);
  }
}

async function removeAllCities() {
  if (await changeList("Apagando todas as cidades...", "Todas as cidades foram removidas.",
                       "Falha ao apagar tudo: ", "RemoveAll")) {
    offerUndo("Apagar tudo");
  }
}

async function refreshList() {
  await changeList("Atualizando lista...", "Lista atualizada.", "Falha ao atualizar: ", "Refresh");
}

// One action on the added list: a bound method that answers "" on success or the error's text.
// Notes the start and the outcome, then reloads the list whatever happened; true on success.
async function changeList(starting, done, failedPrefix, method, ...args) {
  note(starting);
  let outcome;
  let ok = false;
  try {
    const result = await call(method, ...args);
    ok = !result;
    outcome = result ? () => fail(failedPrefix + result) : () => note(done);
  } catch (err) {
    outcome = () => fail(failedPrefix + errorText(err));
  }
  // A reload that fails says so itself, after the action's own outcome.
  outcome();
  await loadAdded();
  return ok;
}

// Selects the added row with this label as a click on it would (reloading the list once when it
// does not hold the label); false when the file has no such row.
async function selectAddedByLabel(label) {
  let idx = addedList.items.indexOf(label);
  if (idx < 0) {
    await loadAdded();
    idx = addedList.items.indexOf(label);
  }
  if (idx >= 0) addedList.pick(idx);
  return idx >= 0;
}

async function pollLog() {
  checkFile();
  let lines;
  try {
    lines = await call("GetLogs");
  } catch {
    return;  // the next poll tries again
  }
  if (!Array.isArray(lines)) return;
  logView.update(lines);
}

function fillSelect(select, values, preferred) {
  select.innerHTML = values
    .map((v) => `<option value="${escapeHtml(v)}">${escapeHtml(v)}</option>`)
    .join("");
  const chosen = values.includes(preferred) ? preferred : values[0];
  select.value = chosen;
  return chosen;
}

function fillTypeSelects() {
  const deploy = state.deployTypes.length > 0 ? state.deployTypes : defaultDeployTypes;
  const env = state.envTypes.length > 0 ? state.envTypes : defaultEnvTypes;
  state.deployType = fillSelect(els.deploySelect, deploy, "CLOUD");
  state.envType = fillSelect(els.envSelect, env, "Default");
}

function createLists() {
  bindStatus(els.status, els.alert);
  logView = createLogView(els.log);
  addedList = createListBox(els.addedList);
  ufList = createListBox(els.ufList, { onSelect: (idx) => selectUF(ufList.items[idx]) });
  cityList = createListBox(els.cityList, {
    onSelect: updateAddButton,
    // Enter on the selected city adds it, as the add button does; on another city it selects it.
    onEnter: (idx) => {
      if (idx !== cityList.selected) {
        cityList.pick(idx);
      } else if (!els.addButton.disabled) {
        addSelected();
      }
    },
  });
}

function wireEvents() {
  els.search.addEventListener("input", () => applySearch(els.search.value));
  els.search.addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      els.search.value = "";
      applySearch("");
    } else if (event.key === "ArrowDown" && cityList.items.length > 0) {
      event.preventDefault();
      cityList.pick(0);
    }
  });
  els.addButton.addEventListener("click", addSelected);
  els.refreshButton.addEventListener("click", refreshList);
  const mapButton = document.getElementById("btn-map");
  mapButton.addEventListener("click", () => openMap(mapButton, selectAddedByLabel));
  els.removeCityButton.addEventListener("click", removeSelected);
  els.removeAllButton.addEventListener("click", removeAllCities);
  els.deploySelect.addEventListener("change", () => {
    state.deployType = els.deploySelect.value;
  });
  els.envSelect.addEventListener("change", () => {
    state.envType = els.envSelect.value;
  });
}

// The type selects, from the back end's lists (defaults when it has none or fails).
async function loadTypes() {
  try {
    const [deploy, env] = await Promise.all([call("GetDeployTypes"), call("GetEnvTypes")]);
    state.deployTypes = asList(deploy);
    state.envTypes = asList(env);
  } catch {
    state.deployTypes = [];
    state.envTypes = [];
  }
  fillTypeSelects();
}

// Every first call goes out at once: none waits for another's answer, and each list or select is
// drawn as soon as its own answer is in (the city list follows the UFs').
export async function startPage() {
  buildLayout();
  createLists();
  wireEvents();
  initFilter(addedList);
  initHistory(loadAdded);
  await Promise.all([loadTypes(), loadUFs(), initFileWatch(loadAdded), loadAdded()]);
  setInterval(pollLog, pollIntervalMs);
  pollLog();
}
