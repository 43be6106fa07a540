// "Desfazer" after a change of the file made here, and the history view: the versions the
// program keeps of the file (newest first), any of which can be put back. Both are changes of
// the file themselves, so each can be undone in turn.
import { call } from "./backend.js";
import { escapeHtml } from "./escape.js";
import { grouped } from "./filter.js";
import { els } from "./layout.js";
import { say } from "./status.js";

let reload = async () => {};

// The back end answers one JSON text; anything else is an error of its own.
function parsed(text) {
  try {
    return JSON.parse(text);
  } catch {
    return { error: String(text) };
  }
}

function errorText(err) {
  return err && err.message ? err.message : String(err);
}

// After a change made on this page: what "Desfazer" would undo (the control's own words).
export function offerUndo(what) {
  els.undoButton.hidden = false;
  els.undoButton.title = `Desfazer: ${what}`;
  els.undoButton.setAttribute("aria-label", `Desfazer: ${what}`);
}

async function restore(method, ...args) {
  els.undoButton.hidden = true;
  let answer;
  try {
    answer = parsed(await call(method, ...args));
  } catch (err) {
    answer = { error: errorText(err) };
  }
  // Said after the reload, whose own notes (an emptied list) would otherwise replace it.
  await reload();
  if (answer.error) say(`Falha ao restaurar: ${answer.error}`, "error");
  else say(answer.restored);
  return !answer.error;
}

function count(n) {
  return n === null || n === undefined ? "?" : grouped(n);
}

function versionRow(v) {
  // The version is the file as the change found it: its rows are the change's "before".
  const change = `${count(v.rowsBefore)} → ${count(v.rowsAfter)} linhas (+${count(v.added)} −${count(v.removed)})`;
  return `<li class="list-group-item d-flex align-items-center gap-2">
      <span class="flex-grow-1"><strong>${escapeHtml(String(v.version))}</strong>
        · ${escapeHtml(v.time)} · antes de ${escapeHtml(v.label)}<br>
        <span class="small muted-text">${escapeHtml(v.label)}: ${escapeHtml(change)}</span></span>
      <button type="button" class="btn btn-secondary btn-sm" data-version="${escapeHtml(String(v.version))}"
              aria-label="Restaurar a versão ${escapeHtml(String(v.version))}">Restaurar</button>
    </li>`;
}

async function openHistory() {
  els.historyList.innerHTML = `<li class="list-group-item">Carregando...</li>`;
  if (!els.historyDialog.open) els.historyDialog.showModal();
  let answer;
  try {
    answer = parsed(await call("GetHistory"));
  } catch (err) {
    answer = { error: errorText(err), versions: [] };
  }
  const versions = Array.isArray(answer.versions) ? answer.versions : [];
  if (answer.error) {
    els.historyList.innerHTML = `<li class="list-group-item text-danger">${escapeHtml(answer.error)}</li>`;
  } else if (versions.length === 0) {
    els.historyList.innerHTML =
      `<li class="list-group-item">Nenhuma versão guardada: cada alteração guarda a versão que substitui.</li>`;
  } else {
    els.historyList.innerHTML = versions.map(versionRow).join("");
  }
}

// `reloadList` reloads the added list after a version was put back.
export function initHistory(reloadList) {
  reload = reloadList;
  const group = els.removeAllButton.parentElement;
  const undo = document.createElement("button");
  undo.type = "button";
  undo.id = "btn-undo";
  undo.className = "btn btn-warning btn-sm";
  undo.textContent = "Desfazer";
  undo.hidden = true;
  const history = document.createElement("button");
  history.type = "button";
  history.id = "btn-history";
  history.className = "btn btn-secondary btn-sm";
  history.textContent = "Histórico";
  group.append(undo, history);

  const dialog = document.createElement("dialog");
  dialog.id = "history-dialog";
  dialog.className = "history-dialog border rounded p-3";
  dialog.setAttribute("aria-labelledby", "history-title");
  dialog.innerHTML = `
    <div class="d-flex align-items-center mb-2">
      <h5 class="mb-0 flex-grow-1" id="history-title">Histórico de versões</h5>
      <button type="button" class="btn-close" aria-label="Fechar"></button>
    </div>
    <ul id="history-list" class="list-group history-list"></ul>`;
  document.body.append(dialog);
  Object.assign(els, {
    undoButton: undo,
    historyButton: history,
    historyDialog: dialog,
    historyList: dialog.querySelector("#history-list"),
  });

  undo.addEventListener("click", () => restore("Undo"));
  history.addEventListener("click", openHistory);
  dialog.querySelector(".btn-close").addEventListener("click", () => dialog.close());
  els.historyList.addEventListener("click", async (event) => {
    const button = event.target instanceof Element ? event.target.closest("[data-version]") : null;
    if (!button) return;
    button.disabled = true;
    if (await restore("RestoreVersion", button.dataset.version)) dialog.close();
    else await openHistory();
  });
}
