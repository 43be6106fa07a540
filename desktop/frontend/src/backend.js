// The back end as the page sees it: the shell's page-side functions on the global `App`. Every
// call is a promise; a missing bridge or a throwing call becomes a rejected promise.
export function call(method, ...args) {
  return Promise.resolve().then(() => window.App[method](...args));
}

// A result that is not a list counts as an empty list.
export function asList(value) {
  return Array.isArray(value) ? value : [];
}
