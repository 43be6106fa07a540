// Great-circle distances and moves on a spherical Earth: the precision a plausibility check
// needs (the ellipsoid would change a distance by less than 0.5%).
#pragma once

#include "internal/cities/seat_table.h"

namespace mirvale::geocheck {

// The mean Earth radius (IUGG).
inline constexpr double kEarthRadiusKm = 6371.0088;

// Kilometres between two points along the great circle (haversine).
double DistanceKm(cities::LatLon a, cities::LatLon b);

// The point `km` kilometres from `from` along the initial bearing `bearingDeg` (clockwise from
// north), with the longitude brought back into [-180, 180).
cities::LatLon MoveKm(cities::LatLon from, double bearingDeg, double km);

}  // namespace mirvale::geocheck
