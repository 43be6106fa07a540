// The whole text of a list entry cut short by the list's width, in one floating box beside it,
// on focus or hover.
// Hidden from assistive technology, which reads the entry itself.
let tip = null;

export function showTip(target) {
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

export function hideTip() {
  if (tip) tip.hidden = true;
}
