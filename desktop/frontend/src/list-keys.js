// The keys of a list box that choose an entry: the moving keys, and type-ahead (letters jump to
// the next entry that starts with them).

// Letters typed within this many milliseconds of each other make one type-ahead text.
const typeAheadMs = 800;

// Case and accents do not count in type-ahead.
const foldText = (text) =>
  String(text).normalize("NFD").replace(/\p{Mn}/gu, "").toLowerCase();

// Keys that move the selection, as the index they lead to from the selected entry `current`;
// `page` entries per PageUp or PageDown.
export function keyTarget(key, current, count, page) {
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

// What has been typed so far, and where it leads.
export class TypeAhead {
  #typed = "";
  #typedAt = -Infinity;

  // True while letters typed are one text: a space then continues it rather than picking.
  get typing() {
    return this.#typed !== "";
  }

  // Any other key starts a new text.
  reset() {
    this.#typed = "";
  }

  // The next entry of `items` after `from` (wrapping) whose text starts with what was typed,
  // `key` typed at `now` (ms) included; repeating one letter steps through the entries that
  // start with it. -1 when none does.
  next(items, key, now, from) {
    if (now - this.#typedAt > typeAheadMs) this.#typed = "";
    this.#typedAt = now;
    this.#typed += foldText(key);
    const typed = this.#typed;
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
}
