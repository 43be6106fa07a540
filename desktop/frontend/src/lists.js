// The three list boxes: rendering from an array, selection by click through `data-idx`, and the
// keyboard of a list box (one tab stop per list, arrows, Home and End).
import { escapeHtml } from "./escape.js";

function entryIndex(list, target) {
  const entry = target instanceof Element ? target.closest("[data-idx]") : null;
  if (!entry || !list.contains(entry)) return -1;
  const idx = Number(entry.getAttribute("data-idx"));
  return Number.isFinite(idx) && idx >= 0 && idx < list._items.length ? idx : -1;
}

function optionAt(list, idx) {
  return list.querySelector(`[data-idx="${idx}"]`);
}

// Keys that move the selection, as the index they lead to from the selected entry `current`.
function keyTarget(key, current, count) {
  switch (key) {
    case "ArrowDown":
      return Math.min(current + 1, count - 1);
    case "ArrowUp":
      return Math.max(current - 1, 0);
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return -1;
  }
}

// Focuses an entry and brings it into view with the least scrolling.
export function focusEntry(list, idx) {
  const option = optionAt(list, idx);
  if (!option) return;
  option.focus({ preventScroll: true });
  option.scrollIntoView({ block: "nearest" });
}

// Selects entry `idx` exactly as a click on it would, and keeps the focus on it.
export function selectEntry(list, idx) {
  if (idx < 0 || idx >= list._items.length || !list._onSelect) return;
  focusEntry(list, idx);
  list._onSelect(idx);
}

function wire(list) {
  list.addEventListener("click", (event) => {
    const idx = entryIndex(list, event.target);
    if (idx >= 0 && list._onSelect) list._onSelect(idx);
  });
  list.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const count = list._items.length;
    if (count === 0) return;
    if (event.key === "Enter" && list._onEnter) {
      const idx = entryIndex(list, event.target);
      if (idx < 0) return;
      // Enter would also click the entry; the list's Enter action replaces that.
      event.preventDefault();
      list._onEnter(idx);
      return;
    }
    // With nothing selected yet, the first arrow selects the entry that holds the focus.
    const current = list.querySelector(".active") ? entryIndex(list, event.target) : -1;
    const target =
      current < 0 && (event.key === "ArrowDown" || event.key === "ArrowUp")
        ? Math.max(entryIndex(list, event.target), 0)
        : keyTarget(event.key, current, count);
    if (target < 0) return;
    event.preventDefault();
    selectEntry(list, target);
  });
  list._wired = true;
}

// Shows `items` as entries, the one at `selectedIndex` active; `onSelect(idx)` runs when an entry
// is picked. The active entry (or the first) is the list's one tab stop; when the list held the
// focus, the focus stays on that entry after the redraw.
export function renderList(list, items, selectedIndex, onSelect) {
  list._onSelect = onSelect;
  if (!list._wired) wire(list);
  list._items = items;
  const hadFocus = list.contains(document.activeElement);
  if (items.length === 0) {
    list.innerHTML = "";
    return;
  }
  const stop = selectedIndex >= 0 && selectedIndex < items.length ? selectedIndex : 0;
  const parts = new Array(items.length);
  for (let i = 0; i < items.length; i++) {
    const active = i === selectedIndex;
    parts[i] =
      `<button type="button" data-idx="${i}" role="option" aria-selected="${active}"` +
      ` tabindex="${i === stop ? 0 : -1}"` +
      ` class="list-group-item list-group-item-action text-start${active ? " active" : ""}">` +
      `${escapeHtml(items[i])}</button>`;
  }
  list.innerHTML = parts.join("");
  if (hadFocus) optionAt(list, stop)?.focus({ preventScroll: true });
}

// A single entry that is not an option ("Nenhum resultado.", "-", ...). Assistive technology
// sees an empty list box rather than a list box holding something that is not an option.
export function renderPlaceholder(list, text) {
  list._items = [];
  list.innerHTML =
    `<div class="list-group-item list-empty" aria-hidden="true">${escapeHtml(text)}</div>`;
}
