// Pagina provisoria: mostra as UFs do catalogo enquanto a pagina definitiva nao existe.
const app = document.getElementById("app");
app.innerHTML =
  '<main class="placeholder"><h1>Mirvale</h1>' +
  "<p>Pagina provisoria. UFs do catalogo:</p>" +
  '<ul id="ufs" class="ufs"><li>Carregando...</li></ul></main>';
const list = document.getElementById("ufs");

function show(items) {
  list.replaceChildren(
    ...items.map((text) => {
      const li = document.createElement("li");
      li.textContent = text;
      return li;
    }),
  );
}

App.ListUFs().then(
  (ufs) => show(Array.isArray(ufs) && ufs.length > 0 ? ufs : ["Nenhuma UF disponivel."]),
  (err) => show(["Falha ao carregar UFs: " + (err && err.message ? err.message : err)]),
);
