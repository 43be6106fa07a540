// One list box of the page: its entries, its selection and its callbacks, and the keyboard of a
// list box (one tab stop per list, Up, Down, PageUp, PageDown, Home, End, Enter, and type-ahead:
// letters jump to the next entry that starts with them). Only what changed is redrawn: new
// entries rebuild the list, a new selection touches the two entries whose state changed. An
// entry cut short by the list's width shows its whole text beside it on focus or hover (screen
// readers read the whole text anyway).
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
// Letters typed within this many milliseconds of each other make one type-ahead text.
const typeAheadMs = 800;

// Case and accents do not count in type-ahead.
const foldText = (text) =>
  String(text).normalize("NFD").replace(/\p{Mn}/gu, "").toLowerCase();

function entryMarkup(item, idx, active, tabStop, setSize) {
  return (
    `<button type="button" data-idx="${idx}" role="option" aria-selected="${active}"` +
    ` tabindex="${tabStop ? 0 : -1}" aria-setsize="${setSize}" aria-posinset="${idx + 1}"` +
    ` class="list-group-item list-group-item-action text-start${active ? " active" : ""}">` +
    `${escapeHtml(item)}</button>`
  );
}

// Keys that move the selection, as the index they lead to from the selected entry `current`;
// `page` entries per PageUp or PageDown.
function keyTarget(key, current, count, page) {
  switch (key) {
    case "ArrowDown":
      return Math.min(current + 1, count - 1);
    case "ArrowUp":
      return Math.max(current - 1, 0);
    case "PageDown":
      return Math.min(Math.max(current, 0) + page, count - 1);
    case "PageUp":
      return Math.max(current - page, 0);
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
  // The entry last selected or focused, the tab stop while nothing is selected (-1: the first).
  let place = -1;
  let windowed = false;  // false while the list shows a placeholder
  let entryHeight = 0;
  const rows = new Map();  // index -> entry element, for the entries in the document
  let spacers = [];
  let typed = "";
  let typedAt = -Infinity;

  const tabStop = () => (selected >= 0 ? selected : place >= 0 && place < items.length ? place : 0);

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
    // The tab stop stays where it was when the new entries have the same text there.
    show(newItems, selectedIndex = -1) {
      const oldStop = tabStop();
      const oldText = items[oldStop];
      items = newItems;
      selected = selectedIndex >= 0 && selectedIndex < items.length ? selectedIndex : -1;
      place = oldText !== undefined && items[oldStop] === oldText ? oldStop : -1;
      rebuild();
    },

    // A single entry that is not an option ("Nenhum resultado.", "-", ...). Assistive technology
    // sees an empty list box rather than a list box holding something that is not an option.
    // Screen readers meet it as a disabled option, so an empty list says why it is empty.
    // `error`: the text reports a failure (marked as such, not only in colour).
    showPlaceholder(text, { error = false } = {}) {
      items = [];
      selected = -1;
      place = -1;
      rows.clear();
      spacers = [];
      windowed = false;
      hideTip();
      element.classList.remove("list-windowed");
      element.innerHTML =
        `<div class="list-group-item list-empty${error ? " list-error" : ""}" role="option"` +
        ` aria-disabled="true" aria-selected="false">${escapeHtml(text)}</div>`;
    },

    // Marks entry `idx` (-1: none) as the selected one; the callback does not run. Clearing the
    // selection leaves the tab stop where the selection was.
    select(idx) {
      const next = idx >= 0 && idx < items.length ? idx : -1;
      if (next === selected) return;
      const oldStop = tabStop();
      const oldSelected = selected;
      if (selected >= 0) place = selected;
      selected = next;
      if (selected >= 0) place = selected;
      markEntry(oldSelected, false, false);
      markEntry(oldStop, false, false);
      markEntry(tabStop(), selected >= 0, true);
      if (windowed && !rows.has(tabStop())) renderWindow();
    },

    // Makes entry `idx` the tab stop and gives it the focus, without selecting it.
    focusEntry(idx) {
      if (idx < 0 || idx >= items.length) return;
      const oldStop = tabStop();
      place = idx;
      if (selected < 0) {
        markEntry(oldStop, false, false);
        markEntry(idx, false, true);
      }
      reveal(idx);
      rows.get(idx)?.focus({ preventScroll: true });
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
  // The next entry after `from` (wrapping) whose text starts with what was typed; repeating one
  // letter steps through the entries that start with it. -1 when none does.
  function typeAhead(key, now, from) {
    if (now - typedAt > typeAheadMs) typed = "";
    typedAt = now;
    typed += foldText(key);
    const oneLetter = [...typed].every((ch) => ch === typed[0]);
    const wanted = oneLetter ? typed[0] : typed;
    // A longer text may still match the entry it already reached.
    const first = oneLetter ? from + 1 : Math.max(from, 0);
    for (let k = 0; k < items.length; k++) {
      const i = (first + k) % items.length;
      if (foldText(items[i]).startsWith(wanted)) return i;
    }
    return -1;
  }

  const pageSize = () =>
    Math.max(1, Math.floor(element.clientHeight / (entryHeight || estimatedEntryHeight)) - 1);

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
    const current = selected >= 0 ? selected : idx;
    let target;
    if (event.key.length === 1 && (event.key !== " " || typed !== "")) {
      target = typeAhead(event.key, event.timeStamp, current);
      event.preventDefault();
      if (target < 0) return;
    } else {
      typed = "";  // any other key starts a new type-ahead text
      // With nothing selected yet, the first arrow selects the entry that holds the focus.
      target = selected < 0 && (event.key === "ArrowDown" || event.key === "ArrowUp")
        ? Math.max(idx, 0)
        : keyTarget(event.key, current, items.length, pageSize());
    }
    if (target < 0) return;
    event.preventDefault();
    list.pick(target);
  });
  element.addEventListener("scroll", () => {
    hideTip();
    renderWindow();
  }, { passive: true });
  // The whole text of an entry cut short, on focus or hover.
  element.addEventListener("focusin", (event) => showTip(event.target));
  element.addEventListener("focusout", hideTip);
  element.addEventListener("mouseover", (event) => showTip(event.target));
  element.addEventListener("mouseleave", hideTip);
  new ResizeObserver(() => renderWindow()).observe(element);
  return list;
}

// One floating box for the whole text of the entry under the pointer or the focus, when the
// list's width cuts it short. Hidden from assistive technology, which reads the entry itself.
let tip = null;

function showTip(target) {
  const entry = target instanceof Element ? target.closest("[role=option][data-idx]") : null;
  if (!entry || entry.scrollWidth <= entry.clientWidth + 1) {
    hideTip();
    return;
  }
  if (!tip) {
    tip = document.createElement("div");
    tip.className = "list-tip";
    tip.setAttribute("aria-hidden", "true");
    document.body.append(tip);
  }
  tip.textContent = entry.textContent;
  tip.hidden = false;
  const box = entry.getBoundingClientRect();
  const width = tip.offsetWidth;
  const height = tip.offsetHeight;
  tip.style.left = `${Math.max(4, Math.min(box.left, window.innerWidth - width - 4))}px`;
  // Below the entry, or above it near the bottom of the window.
  const below = box.bottom + 2;
  tip.style.top = `${below + height > window.innerHeight ? Math.max(0, box.top - height - 2) : below}px`;
}

function hideTip() {
  if (tip) tip.hidden = true;
}
