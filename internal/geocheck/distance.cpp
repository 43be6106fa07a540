/*
 * Spherical-Earth geometry on degree coordinates: DistanceKm by the haversine formula and MoveKm
 * by the direct great-circle formula. Both convert with kRad and use kEarthRadiusKm, so a point
 * moved d km measures about d km back.
 */
#include "internal/geocheck/distance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirvale::geocheck {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;

}  // namespace

double DistanceKm(cities::LatLon a, cities::LatLon b) {
  const double dLat = (b.lat - a.lat) * kRad;
  const double dLon = (b.lon - a.lon) * kRad;
  const double s = std::sin(dLat / 2);
  const double t = std::sin(dLon / 2);
  // h is the haversine of the central angle; the distance is 2R·asin(√h).
  const double h = s * s + std::cos(a.lat * kRad) * std::cos(b.lat * kRad) * t * t;
  // Rounding can push h a hair above 1 for antipodal points.
  return 2 * kEarthRadiusKm * std::asin(std::sqrt(std::min(1.0, h)));
}

cities::LatLon MoveKm(cities::LatLon from, double bearingDeg, double km) {
  const double delta = km / kEarthRadiusKm;
  const double theta = bearingDeg * kRad;
  const double phi1 = from.lat * kRad;
  const double lambda1 = from.lon * kRad;
  // The initial bearing theta and the angular distance delta give the new latitude, always within
  // [-90, 90] by asin.
  const double phi2 = std::asin(std::sin(phi1) * std::cos(delta) +
                                std::cos(phi1) * std::sin(delta) * std::cos(theta));
  const double lambda2 = lambda1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                              std::cos(delta) - std::sin(phi1) * std::sin(phi2));
  double lon = lambda2 / kRad;
  // Wraps the longitude into [-180, 180): 181 gives (721 mod 360) − 180 = −179, and 180 gives
  // −180.
  lon = std::fmod(lon + 540.0, 360.0) - 180.0;
  return {phi2 / kRad, lon};
}

}  // namespace mirvale::geocheck
