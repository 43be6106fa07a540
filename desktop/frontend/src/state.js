// What the page knows beside its three lists (each list keeps its own entries and selection).
export const state = {
  // The UF whose cities the city list shows; "" while it shows search results or a placeholder.
  citiesUF: "",
  deployType: "CLOUD",
  envType: "Default",
  deployTypes: [],
  envTypes: [],
  // The trimmed search text last applied.
  searchText: "",
  // The municipalities the city list shows, as {city, uf}, in its order.
  cities: [],
};
