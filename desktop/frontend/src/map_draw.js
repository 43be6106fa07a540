// The map's drawing, apart from the dialog: a projection fitted to the seats, and one pass that
// paints the seats (the country's shape), the rows by environment and the flagged rows with a
// line to their seat. Pure apart from the canvas it is given.

// The first three environment types have a shape each (slots 0-2); any other environment is
// drawn as "other" (slot 3), flagged rows in slot 4.
export const envCount = 4;
export const shapedEnvs = envCount - 1;

// The map's data in typed arrays, once per answer (GetMapData's columns): the seats' and rows'
// coordinates, each row's colour slot (0-3 by environment, 4 flagged), the flagged rows' details
// by row and, for flagged rows, their seat. `envTypes` are the environment types as the back end
// lists them; a row's environment (the label's, "Default" when it has none) takes the slot of
// the type it names in any letter case.
export function prepare(doc, envTypes) {
  const list = (v) => (Array.isArray(v) ? v : []);
  const seats = Float64Array.from(list(doc.seats));
  const labels = list(doc.labels);
  const n = labels.length;
  const envOf = list(doc.env);
  const lats = list(doc.lat);
  const lons = list(doc.lon);
  const shaped = list(envTypes).slice(0, shapedEnvs).map((t) => String(t).toUpperCase());
  const envSlot = list(doc.envs).map((e) => {
    const at = shaped.indexOf(String(e).toUpperCase());
    return at >= 0 ? at : envCount - 1;
  });
  const lat = new Float64Array(n);
  const lon = new Float64Array(n);
  const slot = new Uint8Array(n);
  const seatOf = new Float64Array(n * 2).fill(NaN);
  let placed = 0;
  for (let i = 0; i < n; i++) {
    lat[i] = typeof lats[i] === "number" ? lats[i] : NaN;
    lon[i] = typeof lons[i] === "number" ? lons[i] : NaN;
    if (!Number.isNaN(lat[i]) && !Number.isNaN(lon[i])) placed++;
    slot[i] = envSlot[envOf[i]] ?? envCount - 1;
  }
  const flagged = [];
  const details = new Map();
  for (const f of list(doc.flagged)) {
    const i = f ? f.row : undefined;
    if (!Number.isInteger(i) || i < 0 || i >= n || details.has(i)) continue;
    flagged.push(i);
    details.set(i, f);
    slot[i] = envCount;
    if (Array.isArray(f.seat)) {
      seatOf[2 * i] = f.seat[0];
      seatOf[2 * i + 1] = f.seat[1];
    }
  }
  return { seats, labels, details, lat, lon, slot, seatOf, flagged, placed, error: doc.error ?? "" };
}

// An equirectangular projection (longitudes shrunk by the cosine of the middle latitude) that
// fits the seats' box into width x height CSS pixels with a margin, centred.
export function fit(seats, width, height, margin = 8) {
  let south = Infinity, north = -Infinity, west = Infinity, east = -Infinity;
  for (let i = 0; i < seats.length; i += 2) {
    if (seats[i] < south) south = seats[i];
    if (seats[i] > north) north = seats[i];
    if (seats[i + 1] < west) west = seats[i + 1];
    if (seats[i + 1] > east) east = seats[i + 1];
  }
  if (!(south < north && west < east)) [south, north, west, east] = [-34, 5.3, -74, -28.8];
  const kx = Math.cos(((south + north) / 2) * (Math.PI / 180));
  const spanX = (east - west) * kx;
  const spanY = north - south;
  const scale = Math.min((width - 2 * margin) / spanX, (height - 2 * margin) / spanY);
  const offX = (width - spanX * scale) / 2;
  const offY = (height - spanY * scale) / 2;
  return {
    x: (lonDeg) => offX + (lonDeg - west) * kx * scale,
    y: (latDeg) => offY + (north - latDeg) * scale,
    // The height the map needs at this width (for sizing the canvas before drawing).
    aspect: spanY / spanX,
  };
}

// Paints everything; `colours` holds seat, line, background and slot colours (5: the four
// environments, then flagged) as CSS texts. One path per colour: a few paths of thousands of
// small squares cost less than a square each, and less than writing the pixels by hand and
// putting them back (measured in bench/map-bench.mjs). Returns the rows' positions in CSS
// pixels, for hit testing.
export function draw(ctx, width, height, data, colours) {
  const view = fit(data.seats, width, height);
  ctx.fillStyle = colours.background;
  ctx.fillRect(0, 0, width, height);

  ctx.fillStyle = colours.seat;
  ctx.beginPath();
  for (let i = 0; i < data.seats.length; i += 2) {
    ctx.rect(view.x(data.seats[i + 1]) - 0.75, view.y(data.seats[i]) - 0.75, 1.5, 1.5);
  }
  ctx.fill();

  const n = data.lat.length;
  const px = new Float32Array(n);
  const py = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    px[i] = view.x(data.lon[i]);
    py[i] = view.y(data.lat[i]);
  }

  // Lines first, so that the points sit on them.
  ctx.strokeStyle = colours.line;
  ctx.lineWidth = 1.25;
  ctx.beginPath();
  for (const i of data.flagged) {
    const sLat = data.seatOf[2 * i];
    if (Number.isNaN(sLat) || Number.isNaN(px[i]) || Number.isNaN(py[i])) continue;
    ctx.moveTo(px[i], py[i]);
    ctx.lineTo(view.x(data.seatOf[2 * i + 1]), view.y(sLat));
  }
  ctx.stroke();

  // A row outside the map's box is drawn at its edge, in its direction, with an arrow.
  const margin = 6;
  const outside = [];
  for (let i = 0; i < n; i++) {
    if (Number.isNaN(px[i]) || Number.isNaN(py[i])) continue;
    const x = Math.min(width - margin, Math.max(margin, px[i]));
    const y = Math.min(height - margin, Math.max(margin, py[i]));
    if (x !== px[i] || y !== py[i]) {
      outside.push([i, Math.sign(px[i] - x), Math.sign(py[i] - y)]);
      px[i] = x;
      py[i] = y;
    }
  }

  // One path per colour, each environment with its own shape so that rows of several
  // environments at one place all show: the third type's cross under the second's ring under
  // the first's square (and "other" environments' small ring); flagged rows last, on top, as larger squares. Shapes
  // sit on whole pixels, sharp and of exactly their colour.
  for (const s of [2, 1, 3, 0, envCount]) {
    const shape = shapes[s];
    ctx.fillStyle = colours.slots[s];
    ctx.beginPath();
    for (let i = 0; i < n; i++) {
      if (data.slot[i] !== s || Number.isNaN(px[i]) || Number.isNaN(py[i])) continue;
      shape(ctx, Math.round(px[i]), Math.round(py[i]));
    }
    ctx.fill();
  }

  ctx.fillStyle = colours.slots[envCount];
  ctx.beginPath();
  for (const [i, dx, dy] of outside) {
    const x = Math.round(px[i]);
    const y = Math.round(py[i]);
    // An arrowhead from the mark to the map's edge, pointing out of the map.
    const len = Math.hypot(dx, dy) || 1;
    const ux = dx / len;
    const uy = dy / len;
    ctx.moveTo(x + ux * (margin - 1), y + uy * (margin - 1));
    ctx.lineTo(x - uy * 5, y + ux * 5);
    ctx.lineTo(x + uy * 5, y - ux * 5);
    ctx.closePath();
  }
  ctx.fill();
  return { px, py };
}

// The marks by slot, centred on a whole pixel (x, y); rectangles only, added to the current path.
const ring = (ctx, x, y, half, thick) => {
  const side = 2 * half + 1;
  ctx.rect(x - half, y - half, side, thick);
  ctx.rect(x - half, y + half + 1 - thick, side, thick);
  ctx.rect(x - half, y - half + thick, thick, side - 2 * thick);
  ctx.rect(x + half + 1 - thick, y - half + thick, thick, side - 2 * thick);
};
const shapes = [
  (ctx, x, y) => ctx.rect(x - 2, y - 2, 5, 5),  // the first type: a filled square
  (ctx, x, y) => ring(ctx, x, y, 5, 2),  // the second: a ring around it
  (ctx, x, y) => {  // the third: a cross reaching past the ring
    ctx.rect(x - 9, y - 1, 19, 2);
    ctx.rect(x - 1, y - 9, 2, 19);
  },
  (ctx, x, y) => ring(ctx, x, y, 3, 1),  // another environment: a thin ring
  (ctx, x, y) => ctx.rect(x - 4, y - 4, 9, 9),  // flagged: a larger square on top
];

// The rows under a point: the nearest within `radius` pixels and every row drawn at the same
// spot, topmost first (flagged rows are drawn last, so they come first). An empty list when
// nothing is that close. A plain scan: a few thousand comparisons per pointer move.
export function rowsAt(positions, slot, x, y, radius = 6) {
  const { px, py } = positions;
  let best = -1;
  let bestD = radius * radius;
  for (let i = px.length - 1; i >= 0; i--) {
    const dx = px[i] - x;
    const dy = py[i] - y;
    const d = dx * dx + dy * dy;
    if (d < bestD || (d === bestD && best >= 0 && slot[i] > slot[best])) {
      best = i;
      bestD = d;
    }
  }
  if (best < 0) return [];
  const same = [];
  for (let i = px.length - 1; i >= 0; i--) {
    if (Math.abs(px[i] - px[best]) < 1 && Math.abs(py[i] - py[best]) < 1) same.push(i);
  }
  same.sort((a, b) => (a === best ? -1 : b === best ? 1 : slot[b] - slot[a]));
  return same;
}
