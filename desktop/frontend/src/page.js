// The page's behaviour: loading the lists from the back end, the operator's actions and the
// activity-log poll. Each list redraws itself when its own entries or selection change.
import { asList, call, note } from "./backend.js";
import { escapeHtml } from "./escape.js";
import { checkFile, fileSeen, initFileWatch } from "./file-watch.js";
import { initFilter, showAddedRows } from "./filter.js";
import { initHistory, offerUndo } from "./history.js";
import { buildLayout, els } from "./layout.js";
import { createListBox } from "./list-box.js";
import { openMap } from "./map.js";
import { state } from "./state.js";

const pollIntervalMs = 1000;
const defaultDeployTypes = ["ONPREMISE", "CLOUD"];
const defaultEnvTypes = ["Default", "Demo", "Teste"];

// Made by startPage once the layout exists.
let addedList;
let ufList;
let cityList;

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

// `uf`: the UF the names belong to, "" for search results.
function showCities(names, uf) {
  state.citiesUF = uf;
  if (names.length === 0) {
    cityList.showPlaceholder(state.searchText ? "Nenhum resultado." : "Selecione uma UF.");
  } else {
    cityList.show(names);
  }
  updateAddButton();
}

// Runs `request` for the city list and shows its answer while it is still the latest.
async function fillCities(uf, request, failurePrefix) {
  const isLatest = cityRequest();
  let names;
  try {
    names = asList(await request());
  } catch (err) {
    note(failurePrefix + errorText(err));
    names = [];
  }
  if (isLatest()) showCities(names, uf);
}

function loadCities(uf) {
  return fillCities(uf, () => call("ListCities", uf), "Falha ao carregar cidades de " + uf + ": ");
}

async function loadUFs() {
  let ufs;
  try {
    ufs = asList(await call("ListUFs"));
  } catch (err) {
    note("Falha ao carregar UFs: " + errorText(err));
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

async function loadAdded() {
  const isLatest = addedRequest();
  // The file's identity before its rows: a change after this look is seen by the next one.
  await fileSeen();
  let labels;
  try {
    labels = asList(await call("ListAdded"));
  } catch (err) {
    note("Falha ao listar cidades adicionadas: " + errorText(err));
    labels = [];
  }
  if (!isLatest()) return;
  showAddedRows(labels, "Nenhuma cidade adicionada.");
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
  await fillCities("", () => call("SearchCities", query), "Falha na busca: ");
}

async function findUFOfCity(city) {
  for (const uf of ufList.items) {
    try {
      if (asList(await call("ListCities", uf)).includes(city)) return uf;
    } catch {
      // A UF that cannot be listed is skipped.
    }
  }
  return "";
}

async function addSelected() {
  const city = cityList.selectedItem;
  if (city === undefined) return;
  // The UF of the names shown, which a UF clicked since may not have replaced yet.
  let uf = state.citiesUF;
  if (!uf) {
    uf = await findUFOfCity(city);
    if (!uf) {
      note("UF nao determinada para " + city + ". Selecione uma UF.");
      return;
    }
  }
  els.addButton.disabled = true;
  note("Adicionando " + city + "/" + uf + "...");
  try {
    const result = await call("AddCity", uf, city, state.deployType, state.envType);
    note(result ? "Falha ao adicionar " + city + ": " + result : "Cidade " + city + " adicionada.");
    if (!result) offerUndo(`Adicionar ${city}/${uf}`);
  } catch (err) {
    note("Falha ao adicionar " + city + ": " + errorText(err));
  }
  cityList.select(-1);
  updateAddButton();
  await loadAdded();
  if (selectedUF()) await loadCities(selectedUF());
}

async function removeSelected() {
  const label = addedList.selectedItem;
  if (label === undefined) {
    note("Selecione uma cidade na lista da esquerda para apagar.");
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
  let ok = false;
  try {
    const result = await call(method, ...args);
    ok = !result;
    note(result ? failedPrefix + result : done);
  } catch (err) {
    note(failedPrefix + errorText(err));
  }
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
  els.log.textContent = lines.join("\n");
  els.log.scrollTop = els.log.scrollHeight;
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
