// The built-in geocoder: an answer for every catalogue city, the seat's coordinates exactly, and
// the same errors as the network client for the questions it cannot answer.
#include "internal/geocode/builtin_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/cities/catalog.h"
#include "internal/cities/seat_coordinates.h"
#include "internal/domain/url.h"

namespace mirvale::geocode {
namespace {

// Every UF and city listed by the catalogue must geocode to exactly the coordinates SeatLocation
// gives for the same pair. This ties the catalogue's names to the seat table's keys.
TEST(BuiltinClientTest, AnswersForEveryCatalogueCityWithItsSeat) {
  BuiltinClient client;
  const base::Context ctx = base::Context::Background();
  std::size_t answered = 0;
  const std::vector<std::string> ufs = cities::ListUFs().value();
  for (const std::string& uf : ufs) {
    const std::vector<std::string> names = cities::ListCities(uf).value();
    for (const std::string& city : names) {
      auto got = client.Geocode(ctx, city, uf);
      ASSERT_TRUE(got.has_value()) << uf << "/" << city << ": " << got.error().message();
      const cities::LatLon seat = cities::SeatLocation(uf, city).value();
      EXPECT_EQ(got->lat, seat.lat) << uf << "/" << city;
      EXPECT_EQ(got->lon, seat.lon) << uf << "/" << city;
      ++answered;
    }
  }
  // This pins the number of pairs answered. A catalogue listing more or fewer cities fails here
  // even when every single answer is right.
  EXPECT_EQ(answered, 5571u);
}

// The row's coordinates text is the table's text: the numbers survive the trip unchanged.
TEST(BuiltinClientTest, CoordinatesGiveTheRowTextOfTheDataset) {
  struct Case {
    const char* uf;
    const char* city;
    const char* map;
  } cases[] = {
      {"SP", "SAO PAULO", "-23.5329;-46.6395"},
      {"sp", " São Paulo ", "-23.5329;-46.6395"},  // trimmed and normalised
      {"AM", "MANAUS", "-3.11866;-60.0212"},
      {"AP", "OIAPOQUE", "3.84074;-51.8331"},
      {"RO", "ALTA FLORESTA D'OESTE", "-11.9283;-61.9953"},
  };
  BuiltinClient client;
  for (const Case& c : cases) {
    auto got = client.Geocode(base::Context::Background(), c.city, c.uf);
    ASSERT_TRUE(got.has_value()) << c.city << ": " << got.error().message();
    // The "sp", " São Paulo " row must give the same text as "SP", "SAO PAULO". Trimming and
    // normalisation therefore have to land on the same table row.
    EXPECT_EQ(domain::BuildMap(got->lat, got->lon), c.map) << c.city;
  }
}

TEST(BuiltinClientTest, Errors) {
  // The context is cancelled before any case runs, so its Err is already set when Geocode checks
  // it.
  const base::Context ended = base::Context::WithCancel(base::Context::Background());
  ended.Cancel();
  struct Case {
    const char* name;
    base::Context ctx;
    const char* city;
    const char* uf;
    const base::Error* is;  // nullptr: a plain error of its own
    std::string text;
  } cases[] = {
      {"blank city", base::Context::Background(), " \t", "SP", nullptr,
       "geocode: cidade e UF sao obrigatorios"},
      {"blank uf", base::Context::Background(), "SAO PAULO", "", nullptr,
       "geocode: cidade e UF sao obrigatorios"},
      {"city of another UF", base::Context::Background(), "SAO PAULO", "RJ", &ErrNotFound,
       "geocode: localizacao nao encontrada: SAO PAULO/RJ"},
      {"unknown UF", base::Context::Background(), "Itajai", " xx ", &ErrNotFound,
       "geocode: localizacao nao encontrada: Itajai/xx"},
      {"ended context", ended, "SAO PAULO", "SP", &base::kCanceled, "context canceled"},
  };
  BuiltinClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = client.Geocode(c.ctx, c.city, c.uf);
    ASSERT_FALSE(got.has_value());
    // The message is compared whole. Wrapped cases must read as ErrNotFound's own text, then ": ",
    // then the detail.
    EXPECT_EQ(got.error().message(), c.text);
    // Only wrapped errors are checked with Is. A blank city or UF gets a plain New error, with no
    // sentinel to match.
    if (c.is != nullptr) {
      EXPECT_TRUE(got.error().Is(*c.is));
    }
  }
}

}  // namespace
}  // namespace mirvale::geocode
