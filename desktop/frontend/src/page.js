// The page's behaviour: loading the lists from the back end, rendering them from the state, the
// operator's actions and the activity-log poll.
import { asList, call, note } from "./backend.js";
import { escapeHtml } from "./escape.js";
import { buildLayout, els } from "./layout.js";
import { renderList, renderPlaceholder, selectEntry } from "./lists.js";
import { openMap } from "./map.js";
import { state } from "./state.js";

const pollIntervalMs = 1000;
const defaultDeployTypes = ["ONPREMISE", "CLOUD"];
const defaultEnvTypes = ["Default", "Demo", "Teste"];

// Counts the searches started; an answer is used only while its search is still the latest.
let searchGeneration = 0;

function errorText(err) {
  return err && err.message ? err.message : String(err);
}

export function updateAddButton() {
  els.addButton.disabled = !(
    state.selectedCenter >= 0 && state.selectedCenter < state.centerCities.length
  );
}

export function renderAll() {
  if (state.addedCities.length === 0) {
    renderPlaceholder(els.addedList, "Nenhuma cidade adicionada.");
  } else {
    renderList(els.addedList, state.addedCities, state.selectedAdded, (idx) => {
      state.selectedAdded = idx;
      renderAll();
    });
  }

  if (state.ufs.length === 0) {
    renderPlaceholder(els.ufList, "-");
  } else {
    const idx = state.selectedUF ? state.ufs.indexOf(state.selectedUF) : -1;
    renderList(els.ufList, state.ufs, idx, (i) => selectUF(state.ufs[i]));
    if (idx >= 0) {
      els.ufList.querySelector(`[data-idx="${idx}"]`)?.scrollIntoView({ block: "nearest" });
    }
  }

  if (state.centerCities.length === 0) {
    renderPlaceholder(els.cityList, state.searchText ? "Nenhum resultado." : "Selecione uma UF.");
  } else {
    renderList(els.cityList, state.centerCities, state.selectedCenter, (idx) => {
      state.selectedCenter = idx;
      renderAll();
      updateAddButton();
    });
  }

  updateAddButton();
}

export async function loadUFs() {
  try {
    state.ufs = asList(await call("ListUFs"));
    if (state.ufs.length > 0) {
      state.selectedUF = state.ufs[0];
      await loadCities(state.selectedUF);
    } else {
      state.selectedUF = "";
      state.centerCities = [];
    }
  } catch (err) {
    note("Falha ao carregar UFs: " + errorText(err));
    state.ufs = [];
    state.selectedUF = "";
    state.centerCities = [];
  }
  renderAll();
}

export async function loadCities(uf) {
  try {
    state.centerCities = asList(await call("ListCities", uf));
  } catch (err) {
    note("Falha ao carregar cidades de " + uf + ": " + errorText(err));
    state.centerCities = [];
  }
  state.selectedCenter = -1;
}

export async function loadAdded() {
  try {
    state.addedCities = asList(await call("ListAdded"));
  } catch (err) {
    note("Falha ao listar cidades adicionadas: " + errorText(err));
    state.addedCities = [];
  }
  state.selectedAdded = -1;
  renderAll();
}

export async function selectUF(uf) {
  if (!uf) return;
  searchGeneration++;
  state.selectedUF = uf;
  state.searchText = "";
  els.search.value = "";
  await loadCities(uf);
  renderAll();
}

export async function applySearch(text) {
  const generation = ++searchGeneration;
  state.searchText = (text ?? "").trim();
  state.selectedCenter = -1;
  if (state.searchText === "") {
    if (state.selectedUF) {
      await loadCities(state.selectedUF);
    } else {
      state.centerCities = [];
    }
  } else {
    state.selectedUF = "";
    let found;
    try {
      found = asList(await call("SearchCities", state.searchText));
    } catch (err) {
      if (generation !== searchGeneration) return;
      note("Falha na busca: " + errorText(err));
      found = [];
    }
    // A slower answer to an earlier keystroke must not replace the one for the text now shown.
    if (generation !== searchGeneration) return;
    state.centerCities = found;
  }
  renderAll();
}

export async function findUFOfCity(city) {
  for (const uf of state.ufs) {
    try {
      if (asList(await call("ListCities", uf)).includes(city)) return uf;
    } catch {
      // A UF that cannot be listed is skipped.
    }
  }
  return "";
}

export async function addSelected() {
  if (state.selectedCenter < 0) return;
  const city = state.centerCities[state.selectedCenter];
  let uf = state.selectedUF;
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
  } catch (err) {
    note("Falha ao adicionar " + city + ": " + errorText(err));
  }
  state.selectedCenter = -1;
  await loadAdded();
  if (state.selectedUF) await loadCities(state.selectedUF);
  renderAll();
}

export async function removeSelected() {
  const label = state.addedCities[state.selectedAdded];
  if (state.selectedAdded < 0 || label === undefined) {
    note("Selecione uma cidade na lista da esquerda para apagar.");
    return;
  }
  await changeList(`Removendo ${label}...`, "Cidade removida.", "Falha ao remover: ",
                   "RemoveCity", label);
}

export async function removeAllCities() {
  await changeList("Apagando todas as cidades...", "Todas as cidades foram removidas.",
                   "Falha ao apagar tudo: ", "RemoveAll");
}

export async function refreshList() {
  await changeList("Atualizando lista...", "Lista atualizada.", "Falha ao atualizar: ", "Refresh");
}

// One action on the added list: a bound method that answers "" on success or the error's text.
// Notes the start and the outcome, then reloads the list whatever happened.
async function changeList(starting, done, failedPrefix, method, ...args) {
  note(starting);
  try {
    const result = await call(method, ...args);
    note(result ? failedPrefix + result : done);
  } catch (err) {
    note(failedPrefix + errorText(err));
  }
  await loadAdded();
}

// Selects the added row with this label as a click on it would (reloading the list once when it
// does not hold the label); false when the file has no such row.
export async function selectAddedByLabel(label) {
  let idx = state.addedCities.indexOf(label);
  if (idx < 0) {
    await loadAdded();
    idx = state.addedCities.indexOf(label);
  }
  if (idx >= 0) selectEntry(els.addedList, idx);
  return idx >= 0;
}

export async function pollLog() {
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

export function fillTypeSelects() {
  const deploy = state.deployTypes.length > 0 ? state.deployTypes : defaultDeployTypes;
  const env = state.envTypes.length > 0 ? state.envTypes : defaultEnvTypes;
  state.deployType = fillSelect(els.deploySelect, deploy, "CLOUD");
  state.envType = fillSelect(els.envSelect, env, "Default");
}

export function wireEvents() {
  els.search.addEventListener("input", () => applySearch(els.search.value));
  els.search.addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      els.search.value = "";
      applySearch("");
    } else if (event.key === "ArrowDown" && state.centerCities.length > 0) {
      event.preventDefault();
      selectEntry(els.cityList, 0);
    }
  });
  // Enter on the selected city adds it, as the add button does; on another city it selects it.
  els.cityList._onEnter = (idx) => {
    if (idx !== state.selectedCenter) {
      selectEntry(els.cityList, idx);
    } else if (!els.addButton.disabled) {
      addSelected();
    }
  };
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

export async function startPage() {
  buildLayout();
  wireEvents();
  try {
    const [deploy, env] = await Promise.all([call("GetDeployTypes"), call("GetEnvTypes")]);
    state.deployTypes = asList(deploy);
    state.envTypes = asList(env);
  } catch {
    state.deployTypes = [];
    state.envTypes = [];
  }
  fillTypeSelects();
  await Promise.all([loadUFs(), loadAdded()]);
  setInterval(pollLog, pollIntervalMs);
  pollLog();
}
