// The page's own messages, on the page as well as on the script console: progress and outcomes
// in a polite status region, failures in an assertive one, marked as errors in text (not only in
// colour). The newest message replaces the one shown.
let statusEl = null;
let alertEl = null;

export function bindStatus(status, alert) {
  statusEl = status;
  alertEl = alert;
}

// `kind`: "info" (progress, results) or "error".
export function say(message, kind = "info") {
  if (!message) return;
  if (kind === "error") console.error(message);
  else console.log(message);
  if (!statusEl || !alertEl) return;
  const error = kind === "error";
  // The region that speaks gets the text; the other is emptied so that only one line shows.
  (error ? statusEl : alertEl).textContent = "";
  (error ? alertEl : statusEl).textContent = error ? `Erro: ${message}` : message;
}
