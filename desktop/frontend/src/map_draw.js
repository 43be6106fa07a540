// The map's drawing, apart from the dialog: a projection fitted to the seats, and one pass that
// paints the seats (the country's shape), the rows by environment and the flagged rows with a
// line to their seat. Pure apart from the canvas it is given.

// Environments by the label's fourth field; anything else is drawn as "other".
const envSlots = { Default: 0, DEMO: 1, TESTE: 2 };
export const envCount = 4;

// The map's data in typed arrays, once per answer: the seats' and rows' coordinates, each row's
// colour slot (0-3 by environment, 4 flagged) and, for flagged rows, their seat.
export function prepare(doc) {
  const seats = Float64Array.from(Array.isArray(doc.seats) ? doc.seats : []);
  const rows = Array.isArray(doc.rows) ? doc.rows : [];
  const lat = new Float64Array(rows.length);
  const lon = new Float64Array(rows.length);
  const slot = new Uint8Array(rows.length);
  const seatOf = new Float64Array(rows.length * 2).fill(NaN);
  const flagged = [];
  let placed = 0;
  for (let i = 0; i < rows.length; i++) {
    const r = rows[i];
    lat[i] = typeof r.lat === "number" ? r.lat : NaN;
    lon[i] = typeof r.lon === "number" ? r.lon : NaN;
    if (!Number.isNaN(lat[i]) && !Number.isNaN(lon[i])) placed++;
    slot[i] = r.flagged ? envCount : (envSlots[r.env] ?? envCount - 1);
    if (r.flagged) {
      flagged.push(i);
      if (Array.isArray(r.seat)) {
        seatOf[2 * i] = r.seat[0];
        seatOf[2 * i + 1] = r.seat[1];
      }
    }
  }
  return { seats, rows, lat, lon, slot, seatOf, flagged, placed, error: doc.error ?? "" };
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

  // One path per colour; flagged rows last, larger, on top of the others.
  for (let s = 0; s <= envCount; s++) {
    const size = s === envCount ? 5 : 3;
    const half = size / 2;
    ctx.fillStyle = colours.slots[s];
    ctx.beginPath();
    for (let i = 0; i < n; i++) {
      if (data.slot[i] !== s || Number.isNaN(px[i]) || Number.isNaN(py[i])) continue;
      ctx.rect(px[i] - half, py[i] - half, size, size);
    }
    ctx.fill();
  }
  return { px, py };
}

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
