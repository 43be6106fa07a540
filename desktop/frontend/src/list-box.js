// One list box of the page: its entries, its selection and its callbacks, and the keyboard of a
// list box (one tab stop per list, Up, Down, PageUp, PageDown, Home, End, Enter, and type-ahead:
// letters jump to the next entry that starts with them). Only what changed is redrawn: new
// entries rebuild the list, a new selection touches the two entries whose state changed. An
// entry cut short by the list's width shows its whole text beside it on focus or hover (screen
// readers read the whole text anyway).
//
// Every list is windowed, whatever its length (list-window.js): the scroll handler (which runs
// before the frame is drawn) brings in the entries of the new view. Drawing a list whole up to a
// few hundred entries was measured no quicker in Chromium and slower in the window, where a
// search's few hundred results cost a keystroke a visible delay. Entries are one line high, so
// that an entry's place is its index times the measured height. The tab stop (the selected
// entry, else the first) and the focused entry always stay in the document; each option carries
// aria-setsize and aria-posinset.
import { keyTarget, TypeAhead } from "./list-keys.js";
import { hideTip, showTip } from "./list-tip.js";
import { EntryWindow } from "./list-window.js";
import { escapeHtml } from "./escape.js";

// `element`: the list box element. `onSelect(idx)` runs when the operator picks an entry (click
// or keys); `onEnter(idx)`, when given, replaces Enter's click on an entry.
export function createListBox(element, { onSelect = () => {}, onEnter = null } = {}) {
  let items = [];
  let selected = -1;
  // The entry last selected or focused, the tab stop while nothing is selected (-1: the first).
  let place = -1;

  const tabStop = () => (selected >= 0 ? selected : place >= 0 && place < items.length ? place : 0);
  const entries = new EntryWindow(element, {
    items: () => items,
    selected: () => selected,
    tabStop,
  });
  const typeAhead = new TypeAhead();

  function indexOf(target) {
    const entry = target instanceof Element ? target.closest("[data-idx]") : null;
    if (!entry || !element.contains(entry)) return -1;
    const idx = Number(entry.getAttribute("data-idx"));
    return Number.isInteger(idx) && idx >= 0 && idx < items.length ? idx : -1;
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
      entries.rebuild();
    },

    // A single entry that is not an option ("Nenhum resultado.", "-", ...). Assistive technology
    // sees an empty list box rather than a list box holding something that is not an option.
    // Screen readers meet it as a disabled option, so an empty list says why it is empty.
    // `error`: the text reports a failure (marked as such, not only in colour).
    showPlaceholder(text, { error = false } = {}) {
      items = [];
      selected = -1;
      place = -1;
      entries.clear();
      hideTip();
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
      entries.mark(oldSelected, false, false);
      entries.mark(oldStop, false, false);
      entries.mark(tabStop(), selected >= 0, true);
      if (entries.windowed && !entries.entry(tabStop())) entries.render();
    },

    // Makes entry `idx` the tab stop and gives it the focus, without selecting it.
    focusEntry(idx) {
      if (idx < 0 || idx >= items.length) return;
      const oldStop = tabStop();
      place = idx;
      if (selected < 0) {
        entries.mark(oldStop, false, false);
        entries.mark(idx, false, true);
      }
      entries.reveal(idx);
      entries.entry(idx)?.focus({ preventScroll: true });
    },

    // Scrolls the least that shows the selected entry.
    revealSelected() {
      if (selected >= 0) entries.reveal(selected);
    },

    // Picks entry `idx` exactly as a click would, brings it into view and gives it the focus.
    pick(idx) {
      if (idx < 0 || idx >= items.length) return;
      list.select(idx);
      entries.reveal(idx);
      entries.entry(idx)?.focus({ preventScroll: true });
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
    const current = selected >= 0 ? selected : idx;
    let target;
    if (event.key.length === 1 && (event.key !== " " || typeAhead.typing)) {
      target = typeAhead.next(items, event.key, event.timeStamp, current);
      event.preventDefault();
      if (target < 0) return;
    } else {
      typeAhead.reset();
      // With nothing selected yet, the first arrow selects the entry that holds the focus.
      target = selected < 0 && (event.key === "ArrowDown" || event.key === "ArrowUp")
        ? Math.max(idx, 0)
        : keyTarget(event.key, current, items.length, entries.pageSize());
    }
    if (target < 0) return;
    event.preventDefault();
    list.pick(target);
  });
  element.addEventListener("scroll", () => {
    hideTip();
    entries.render();
  }, { passive: true });
  // The whole text of an entry cut short, on focus or hover.
  element.addEventListener("focusin", (event) => showTip(event.target));
  element.addEventListener("focusout", hideTip);
  element.addEventListener("mouseover", (event) => showTip(event.target));
  element.addEventListener("mouseleave", hideTip);
  new ResizeObserver(() => entries.render()).observe(element);
  return list;
}
