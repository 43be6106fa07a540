// The activity log panel: one element per line, appended only when lines arrive, so that its
// live region announces the new lines and nothing else. A line that reports a failure is marked
// in text ("✖") as well as in colour; a warning ("Aviso: ...") with "⚠".
const errorLine = /^\[[^\]]*\] (Erro|Falha)\b/;
const warningLine = /^\[[^\]]*\] Aviso\b/;

function lineElement(text) {
  const el = document.createElement("div");
  el.className = "log-line";
  if (errorLine.test(text)) {
    el.classList.add("log-error");
    el.textContent = `✖ ${text}`;
  } else if (warningLine.test(text)) {
    el.classList.add("log-warning");
    el.textContent = `⚠ ${text}`;
  } else {
    el.textContent = text;
  }
  return el;
}

// The smallest number of leading lines of `shown` to drop so that the rest starts `lines`: the
// back end keeps the newest 200 lines, so old lines leave at the top and new ones come at the end.
function droppedFrom(shown, lines) {
  for (let drop = 0; drop <= shown.length; drop++) {
    const kept = shown.length - drop;
    if (kept > lines.length) continue;
    let same = true;
    for (let i = 0; i < kept && same; i++) same = shown[drop + i] === lines[i];
    if (same) return drop;
  }
  return shown.length;
}

export function createLogView(element) {
  let shown = [];
  return {
    // Shows `lines` (oldest first). Nothing is touched when nothing changed; the view scrolls to
    // the bottom when lines arrive.
    update(lines) {
      const drop = droppedFrom(shown, lines);
      const kept = shown.length - drop;
      if (drop === 0 && kept === lines.length) return false;
      for (let i = 0; i < drop; i++) element.firstElementChild?.remove();
      const added = document.createDocumentFragment();
      for (const line of lines.slice(kept)) added.append(lineElement(line));
      element.append(added);
      shown = lines.slice();
      element.scrollTop = element.scrollHeight;
      return true;
    },
    get lines() {
      return shown;
    },
  };
}
