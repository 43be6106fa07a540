// The window of a list box's entries: only the entries in and near view are in the document,
// between spacers that keep the scroll height, and a scroll brings in the entries of the new
// view. Entries are one line high, so that an entry's place is its index times the measured
// height. The tab stop and the focused entry always stay in the document.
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

export class EntryWindow {
  #element;
  #list;  // { items(), selected(), tabStop() }: the list box's state
  #rows = new Map();  // index -> entry element, for the entries in the document
  #spacers = [];
  #windowed = false;  // false while the list shows a placeholder
  #entryHeight = 0;

  constructor(element, list) {
    this.#element = element;
    this.#list = list;
  }

  get windowed() {
    return this.#windowed;
  }

  // The entry element of index `idx`, when it is in the document.
  entry(idx) {
    return this.#rows.get(idx);
  }

  // The index of the entry that holds the focus, or -1.
  focusedIndex() {
    const active = document.activeElement;
    if (!active || !this.#element.contains(active)) return -1;
    const idx = Number(active.getAttribute("data-idx"));
    return Number.isInteger(idx) && this.#rows.get(idx) === active ? idx : -1;
  }

  // Entries per PageUp or PageDown: a view's worth, less one so that one entry stays in sight.
  pageSize() {
    const height = this.#entryHeight || estimatedEntryHeight;
    return Math.max(1, Math.floor(this.#element.clientHeight / height) - 1);
  }

  // Replaces the whole content with the window of the entries at the current scroll position.
  rebuild() {
    const element = this.#element;
    const hadFocus = element.contains(document.activeElement);
    const scrollTop = element.scrollTop;
    this.#rows.clear();
    this.#spacers = [];
    this.#windowed = this.#list.items().length > 0;
    element.classList.toggle("list-windowed", this.#windowed);
    element.innerHTML = "";
    if (this.#windowed) {
      if (!this.#entryHeight) {
        this.#sync([0, 1].filter((idx) => idx < this.#list.items().length));
        this.#measure();
      }
      // Emptied, the list scrolled back to its top: the window is taken where it was.
      this.#sync(this.#wantedIndexes(scrollTop));
      element.scrollTop = scrollTop;
    }
    if (hadFocus) this.#rows.get(this.#list.tabStop())?.focus({ preventScroll: true });
  }

  // Forgets every entry, for content that is not entries (a placeholder).
  clear() {
    this.#rows.clear();
    this.#spacers = [];
    this.#windowed = false;
    this.#element.classList.remove("list-windowed");
  }

  // Brings in the entries of the current view, when they are not there yet.
  render() {
    if (!this.#windowed) return;
    // Not measured yet (the list had no layout when it was filled): fill it again.
    if (!this.#entryHeight) {
      this.rebuild();
      return;
    }
    const wanted = this.#wantedIndexes();
    if (wanted.length === this.#rows.size && wanted.every((idx) => this.#rows.has(idx))) return;
    this.#sync(wanted);
  }

  // Scrolls the least that shows entry `idx`.
  reveal(idx) {
    if (!this.#windowed) return;
    const element = this.#element;
    const top = this.#entryTop(idx);
    const bottom = this.#entryTop(idx + 1);
    if (top < element.scrollTop) element.scrollTop = top;
    else if (bottom > element.scrollTop + element.clientHeight) {
      element.scrollTop = bottom - element.clientHeight;
    }
    this.render();
  }

  // Marks entry `idx`, when it is in the document, as selected or not and as the tab stop or not.
  mark(idx, active, stop) {
    const row = this.#rows.get(idx);
    if (!row) return;
    row.classList.toggle("active", active);
    row.setAttribute("aria-selected", String(active));
    row.tabIndex = stop ? 0 : -1;
  }

  // The top of entry `idx` inside the scrolled content: the first entry alone has a top border.
  #entryTop(idx) {
    return idx === 0 ? 0 : idx * this.#entryHeight + 1;
  }

  // An entry's height, from the bottoms of the first two (a selected second entry draws its top
  // border over the first one's bottom, which leaves the bottoms where they were); a single entry
  // is that height and its top border.
  #measure() {
    const first = this.#rows.get(0);
    const second = this.#rows.get(1);
    if (!first) return;
    const bottom = first.getBoundingClientRect().bottom;
    const height = second
      ? second.getBoundingClientRect().bottom - bottom
      : bottom - first.getBoundingClientRect().top - 1;
    if (height > 0) this.#entryHeight = height;
  }

  // The indexes the window shows for the scroll position, with the tab stop and the focused
  // entry wherever they are.
  #wantedIndexes(scrollTop = this.#element.scrollTop) {
    const count = this.#list.items().length;
    const height = this.#entryHeight || estimatedEntryHeight;
    const first = Math.max(0, Math.floor(scrollTop / height) - overscan);
    const last = Math.min(count - 1,
                          Math.ceil((scrollTop + this.#element.clientHeight) / height) + overscan);
    const wanted = [];
    for (let i = first; i <= last; i++) wanted.push(i);
    for (const keep of new Set([this.#list.tabStop(), this.focusedIndex()])) {
      if (keep >= 0 && keep < count && (keep < first || keep > last)) wanted.push(keep);
    }
    return wanted.sort((a, b) => a - b);
  }

  // Brings the document's entries to `wanted` (ascending): entries already there stay (the
  // focused one keeps the focus), the others are removed or created, and a spacer fills each gap.
  #sync(wanted) {
    const element = this.#element;
    const rows = this.#rows;
    const items = this.#list.items();
    const keep = new Set(wanted);
    for (const [idx, row] of rows) {
      if (!keep.has(idx)) {
        row.remove();
        rows.delete(idx);
      }
    }
    for (const spacer of this.#spacers) spacer.remove();
    this.#spacers = [];
    const missing = wanted.filter((idx) => !rows.has(idx));
    if (missing.length > 0) {
      const stop = this.#list.tabStop();
      const selected = this.#list.selected();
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
      if (idx > next) place(this.#spacer(this.#entryTop(idx) - this.#entryTop(next) - 1));
      const row = rows.get(idx);
      if (row.previousSibling !== previous || (!previous && element.firstChild !== row)) place(row);
      else previous = row;
      next = idx + 1;
    }
    if (next < items.length) {
      place(this.#spacer(this.#entryTop(items.length) - this.#entryTop(next)));
    }
  }

  #spacer(height) {
    const node = document.createElement("div");
    node.className = "list-spacer";
    node.setAttribute("aria-hidden", "true");
    node.style.height = `${height}px`;
    this.#spacers.push(node);
    return node;
  }
}
