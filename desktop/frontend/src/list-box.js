// One list box of the page: its entries, its selection and its callbacks, and the keyboard of a
// list box (one tab stop per list, Up, Down, Home, End, Enter). Only what changed is redrawn: new
// entries rebuild the list, a new selection touches the two entries whose state changed.
//
// Every list is windowed, whatever its length: only the entries in and near view are in the
// document, between two spacers that keep the scroll height, and the scroll handler (which runs
// before the frame is drawn) brings in the entries of the new view. Drawing a list whole up to a
// few hundred entries was measured no quicker in Chromium and slower in the window, where a
// search's few hundred results cost a keystroke a visible delay. Entries are one line high, so
// that an entry's place is its index times the measured height. The tab stop (the selected
// entry, else the first) and the focused entry always stay in the document; each option carries
// aria-setsize and aria-posinset.
import { escapeHtml } from "./escape.js";

// Entries rendered beyond each edge of the view, so that a scroll finds them already drawn.
const overscan = 20;
// Used until an entry has been measured (a list not laid out yet has no height to measure).
const estimatedEntryHeight = 36;

function entryMarkup(item, idx, active, tabStop, setSize) {
  return (
    `<button type="button" data-idx="${idx}" role="option" aria-selected="${active}"` +
    ` tabindex="${tabStop ? 0 : -1}" aria-setsize="${setSize}" aria-posinset="${idx + 1}"` +
    ` class="list-group-item list-group-item-action text-start${active ? " active" : ""}">` +
    `${escapeHtml(item)}</button>`
  );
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

// `element`: the list box element. `onSelect(idx)` runs when the operator picks an entry (click
// or keys); `onEnter(idx)`, when given, replaces Enter's click on an entry.
export function createListBox(element, { onSelect = () => {}, onEnter = null } = {}) {
  let items = [];
  let selected = -1;
  let windowed = false;  // false while the list shows a placeholder
  let entryHeight = 0;
  const rows = new Map();  // index -> entry element, for the entries in the document
  let spacers = [];

  const tabStop = () => (selected >= 0 ? selected : 0);

  function focusedIndex() {
    const active = document.activeElement;
    if (!active || !element.contains(active)) return -1;
    const idx = Number(active.getAttribute("data-idx"));
    return Number.isInteger(idx) && rows.get(idx) === active ? idx : -1;
  }

  function indexOf(target) {
    const entry = target instanceof Element ? target.closest("[data-idx]") : null;
    if (!entry || !element.contains(entry)) return -1;
    const idx = Number(entry.getAttribute("data-idx"));
    return Number.isInteger(idx) && idx >= 0 && idx < items.length ? idx : -1;
  }

  // The top of entry `idx` inside the scrolled content: the first entry alone has a top border.
  const entryTop = (idx) => (idx === 0 ? 0 : idx * entryHeight + 1);

  // An entry's height, from the bottoms of the first two (a selected second entry draws its top
  // border over the first one's bottom, which leaves the bottoms where they were); a single entry
  // is that height and its top border.
  function measure() {
    const first = rows.get(0);
    const second = rows.get(1);
    if (!first) return;
    const bottom = first.getBoundingClientRect().bottom;
    const height = second
      ? second.getBoundingClientRect().bottom - bottom
      : bottom - first.getBoundingClientRect().top - 1;
    if (height > 0) entryHeight = height;
  }

  // The indexes the window shows for the current scroll position, with the tab stop and the
  // focused entry wherever they are.
  function wantedIndexes(scrollTop = element.scrollTop) {
    const height = entryHeight || estimatedEntryHeight;
    const first = Math.max(0, Math.floor(scrollTop / height) - overscan);
    const last = Math.min(items.length - 1,
                          Math.ceil((scrollTop + element.clientHeight) / height) + overscan);
    const wanted = [];
    for (let i = first; i <= last; i++) wanted.push(i);
    for (const keep of new Set([tabStop(), focusedIndex()])) {
      if (keep >= 0 && keep < items.length && (keep < first || keep > last)) wanted.push(keep);
    }
    return wanted.sort((a, b) => a - b);
  }

  // Brings the document's entries to `wanted` (ascending): entries already there stay (the
  // focused one keeps the focus), the others are removed or created, and a spacer fills each gap.
  function syncEntries(wanted) {
    const keep = new Set(wanted);
    for (const [idx, row] of rows) {
      if (!keep.has(idx)) {
        row.remove();
        rows.delete(idx);
      }
    }
    for (const spacer of spacers) spacer.remove();
    spacers = [];
    const missing = wanted.filter((idx) => !rows.has(idx));
    if (missing.length > 0) {
      const stop = tabStop();
      const parsed = document.createElement("template");
      parsed.innerHTML = missing
        .map((idx) => entryMarkup(items[idx], idx, idx === selected, idx === stop, items.length))
        .join("");
      const created = [...parsed.content.children];
      missing.forEach((idx, n) => rows.set(idx, created[n]));
    }
    let previous = null;  // the last node placed
    let next = 0;         // the first index not yet covered
    const place = (node) => {
      if (previous) previous.after(node);
      else element.prepend(node);
      previous = node;
    };
    for (const idx of wanted) {
      // The entry after a spacer draws its own top border, where its neighbour's bottom would be.
      if (idx > next) place(spacer(entryTop(idx) - entryTop(next) - 1));
      const row = rows.get(idx);
      if (row.previousSibling !== previous || (!previous && element.firstChild !== row)) place(row);
      else previous = row;
      next = idx + 1;
    }
    if (next < items.length) {
      place(spacer(entryTop(items.length) - entryTop(next)));
    }
  }

  function spacer(height) {
    const node = document.createElement("div");
    node.className = "list-spacer";
    node.setAttribute("aria-hidden", "true");
    node.style.height = `${height}px`;
    spacers.push(node);
    return node;
  }

  function renderWindow() {
    if (!windowed) return;
    // Not measured yet (the list had no layout when it was filled): fill it again.
    if (!entryHeight) {
      rebuild();
      return;
    }
    const wanted = wantedIndexes();
    if (wanted.length === rows.size && wanted.every((idx) => rows.has(idx))) return;
    syncEntries(wanted);
  }

  // Replaces the whole content with the window of the entries at the current scroll position.
  function rebuild() {
    const hadFocus = element.contains(document.activeElement);
    const scrollTop = element.scrollTop;
    rows.clear();
    spacers = [];
    windowed = items.length > 0;
    element.classList.toggle("list-windowed", windowed);
    element.innerHTML = "";
    if (windowed) {
      if (!entryHeight) {
        syncEntries([0, 1].filter((idx) => idx < items.length));
        measure();
      }
      // Emptied, the list scrolled back to its top: the window is taken where it was.
      syncEntries(wantedIndexes(scrollTop));
      element.scrollTop = scrollTop;
    }
    if (hadFocus) rows.get(tabStop())?.focus({ preventScroll: true });
  }

  function markEntry(idx, active, stop) {
    const row = rows.get(idx);
    if (!row) return;
    row.classList.toggle("active", active);
    row.setAttribute("aria-selected", String(active));
    row.tabIndex = stop ? 0 : -1;
  }

  // Scrolls the least that shows entry `idx`.
  function reveal(idx) {
    if (!windowed) return;
    const top = entryTop(idx);
    const bottom = entryTop(idx + 1);
    if (top < element.scrollTop) element.scrollTop = top;
    else if (bottom > element.scrollTop + element.clientHeight) {
      element.scrollTop = bottom - element.clientHeight;
    }
    renderWindow();
  }

  const list = {
    get items() {
      return items;
    },
    get selected() {
      return selected;
    },
    get selectedItem() {
      return selected >= 0 ? items[selected] : undefined;
    },

    // Shows `newItems` with the entry at `selectedIndex` (-1 for none) selected. When the list
    // held the focus, the focus moves to its tab stop.
    show(newItems, selectedIndex = -1) {
      items = newItems;
      selected = selectedIndex >= 0 && selectedIndex < items.length ? selectedIndex : -1;
      rebuild();
    },

    // A single entry that is not an option ("Nenhum resultado.", "-", ...). Assistive technology
    // sees an empty list box rather than a list box holding something that is not an option.
    showPlaceholder(text) {
      items = [];
      selected = -1;
      rows.clear();
      spacers = [];
      windowed = false;
      element.classList.remove("list-windowed");
      element.innerHTML =
        `<div class="list-group-item list-empty" aria-hidden="true">${escapeHtml(text)}</div>`;
    },

    // Marks entry `idx` (-1: none) as the selected one; the callback does not run.
    select(idx) {
      const next = idx >= 0 && idx < items.length ? idx : -1;
      if (next === selected) return;
      const oldStop = tabStop();
      markEntry(selected, false, false);
      selected = next;
      markEntry(oldStop, false, false);
      markEntry(tabStop(), selected >= 0, true);
      if (windowed && !rows.has(tabStop())) renderWindow();
    },

    // Scrolls the least that shows the selected entry.
    revealSelected() {
      if (selected >= 0) reveal(selected);
    },

    // Picks entry `idx` exactly as a click would, brings it into view and gives it the focus.
    pick(idx) {
      if (idx < 0 || idx >= items.length) return;
      list.select(idx);
      reveal(idx);
      rows.get(idx)?.focus({ preventScroll: true });
      onSelect(idx);
    },
  };

  element.addEventListener("click", (event) => {
    const idx = indexOf(event.target);
    if (idx < 0) return;
    list.select(idx);
    onSelect(idx);
  });
  element.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (items.length === 0) return;
    const idx = indexOf(event.target);
    if (event.key === "Enter" && onEnter) {
      if (idx < 0) return;
      // Enter would also click the entry; the list's Enter action replaces that.
      event.preventDefault();
      onEnter(idx);
      return;
    }
    // With nothing selected yet, the first arrow selects the entry that holds the focus.
    const target =
      selected < 0 && (event.key === "ArrowDown" || event.key === "ArrowUp")
        ? Math.max(idx, 0)
        : keyTarget(event.key, selected, items.length);
    if (target < 0) return;
    event.preventDefault();
    list.pick(target);
  });
  element.addEventListener("scroll", renderWindow, { passive: true });
  new ResizeObserver(() => renderWindow()).observe(element);
  return list;
}
