// The page's fixed markup and the references to its live elements.

const listClasses = "list-group flex-grow-1 overflow-auto";

const layout = `
<div class="app-container d-flex flex-column vh-100">
  <main class="row g-0 flex-grow-1 overflow-hidden app-body">
    <h1 class="visually-hidden">Mirvale</h1>
    <section class="col-12 col-lg-5 d-flex flex-column p-2 panel-left border-end-lg" aria-labelledby="added-title">
      <h2 class="h5 panel-title" id="added-title">Lista de cidades</h2>
      <div id="added-list" class="${listClasses}" role="listbox" aria-label="Cidades adicionadas"></div>
      <div class="d-flex flex-wrap gap-2 mt-2">
        <button type="button" id="btn-refresh" class="btn btn-secondary btn-sm">Atualizar</button>
        <button type="button" id="btn-map" class="btn btn-secondary btn-sm">Mapa</button>
        <button type="button" id="btn-remove-city" class="btn btn-danger btn-sm">Apagar contrato</button>
        <button type="button" id="btn-remove-all" class="btn btn-danger btn-sm">Apagar tudo</button>
      </div>
    </section>
    <section class="col-12 col-lg-7 d-flex flex-column p-2 panel-right" aria-labelledby="pick-title">
      <h2 class="visually-hidden" id="pick-title">Adicionar cidade</h2>
      <div class="row gx-2 gy-0 mb-2 headers-row">
        <div class="col-uf"><strong>UF</strong></div>
        <div class="col"><strong>Cidade</strong></div>
      </div>
      <div class="row gx-2 gy-0 lists-row flex-grow-1 overflow-hidden mb-2">
        <div class="col-uf d-flex flex-column h-100">
          <div id="uf-list" class="${listClasses}" role="listbox" aria-label="UFs"></div>
        </div>
        <div class="col d-flex flex-column h-100">
          <div id="city-list" class="${listClasses}" role="listbox" aria-label="Cidades"></div>
        </div>
      </div>
      <div class="controls-container">
        <input type="search" id="search" class="form-control mb-2" autocomplete="off"
               placeholder="Buscar cidade (todas as UFs)..." aria-label="Buscar cidade (todas as UFs)"
               aria-controls="city-list">
        <div class="d-flex flex-wrap gap-2 align-items-center controls-row">
          <label class="form-label mb-0" for="deploy-select">Deploy</label>
          <select id="deploy-select" class="form-select form-select-sm deploy-select"></select>
          <label class="form-label mb-0" for="env-select">Ambiente</label>
          <select id="env-select" class="form-select form-select-sm env-select"></select>
          <button type="button" id="btn-add" class="btn btn-primary btn-sm" disabled>Adicionar</button>
        </div>
        <div class="page-status mt-2">
          <p id="status" class="mb-0" role="status"></p>
          <p id="alert" class="mb-0 status-error" role="alert"></p>
        </div>
      </div>
    </section>
  </main>
  <section class="log-panel border-top" aria-labelledby="log-title">
    <div class="p-2 d-flex flex-column h-100">
      <h2 class="h6 log-title" id="log-title">Log</h2>
      <pre id="log" class="small mb-0 flex-grow-1 overflow-auto log-area" role="log" aria-live="polite"
           aria-labelledby="log-title" tabindex="0"></pre>
    </div>
  </section>
</div>`;

// Filled by buildLayout.
export const els = {};

export function buildLayout() {
  document.getElementById("app").innerHTML = layout;
  const byId = (id) => document.getElementById(id);
  Object.assign(els, {
    addedList: byId("added-list"),
    ufList: byId("uf-list"),
    cityList: byId("city-list"),
    search: byId("search"),
    deploySelect: byId("deploy-select"),
    envSelect: byId("env-select"),
    addButton: byId("btn-add"),
    refreshButton: byId("btn-refresh"),
    removeCityButton: byId("btn-remove-city"),
    removeAllButton: byId("btn-remove-all"),
    log: byId("log"),
    status: byId("status"),
    alert: byId("alert"),
  });
}
