// What the page knows: the lists it shows and what is selected in them. Selections are indexes
// into the list currently shown, -1 for none.
export const state = {
  ufs: [],
  selectedUF: "",
  centerCities: [],
  selectedCenter: -1,
  addedCities: [],
  selectedAdded: -1,
  deployType: "CLOUD",
  envType: "Default",
  deployTypes: [],
  envTypes: [],
  searchText: "",
};
