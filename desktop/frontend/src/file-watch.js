// The file being worked on: its path shown above the added list (and in the title), and a look
// at its identity (one stat in the back end, never a read) at each poll and when the window
// gets the focus, so that a change by another program reloads the list.
import { call } from "./backend.js";
import { els } from "./layout.js";

let known = null;
let onChange = async () => {};
let looking = false;
let pathShown = false;
let noToken = false;

// The answer of a browser-mode server to a call without this run's token.
const noTokenError = "missing or wrong token";

function showNoToken() {
  const banner = document.createElement("div");
  banner.id = "no-token";
  banner.className = "alert alert-warning m-2";
  banner.setAttribute("role", "alert");
  banner.innerHTML = `<strong>Esta aba não tem o código de acesso do Mirvale.</strong>
    Sem ele nada do arquivo pode ser lido nem alterado. Abra o endereço completo que
    <code>mirvale --serve</code> mostrou ao iniciar (<code>http://127.0.0.1:PORTA/#token=...</code>),
    ou inicie o programa outra vez para obter um novo.`;
  document.getElementById("app").prepend(banner);
}

function showPath(path) {
  els.filePath.textContent = path ? `Arquivo: ${path}` : "";
  els.filePath.title = path;
  document.title = path ? `Mirvale — ${path}` : "Mirvale";
}

// Looks at the file once; a different identity than last time calls `onChange`.
export async function checkFile() {
  if (looking || noToken) return;
  looking = true;
  try {
    const state = JSON.parse(await call("GetFileState"));
    if (!pathShown) {
      pathShown = true;
      showPath(state.path);
    }
    const changed = known !== null && state.version !== known;
    known = state.version;
    if (changed) await onChange();
  } catch (err) {
    if (!noToken && String(err && err.message).includes(noTokenError)) {
      noToken = true;
      showNoToken();
    }
  } finally {
    looking = false;
  }
}

// After a change made here: the identity it left is the one known, so no second reload.
export async function fileSeen() {
  try {
    known = JSON.parse(await call("GetFileState")).version;
  } catch {
    // The next look compares with the older identity and reloads once more.
  }
}

export function initFileWatch(reloadList) {
  onChange = reloadList;
  const path = document.createElement("div");
  path.id = "file-path";
  // Never shrunk away by a long list below it (a clipped line has no height of its own).
  path.className = "small muted-text text-truncate flex-shrink-0 mb-1";
  document.getElementById("added-title").after(path);
  els.filePath = path;
  window.addEventListener("focus", checkFile);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") checkFile();
  });
  return checkFile();
}
