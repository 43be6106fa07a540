#include "internal/geocode/answer.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/ascii.h"
#include "internal/base/quote.h"
#include "internal/geocode/text.h"

namespace mirvale::geocode {
namespace {

struct Result {
  std::string lat;
  std::string lon;
};

// Streams the JSON text into a list of results, the way a typed decoder into "array of
// {lat string, lon string}" does: other members are skipped, null leaves a value empty, and a
// value of the wrong type is noted (the first one is reported) while decoding goes on, so that
// a syntax error anywhere still wins.
class ResultsDecoder : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<Result> results;
  std::string typeError;    // first type mismatch, empty if none
  std::string syntaxError;  // set by parse_error

  bool null() override { return scalar("null", true); }
  bool boolean(bool) override { return scalar("bool", false); }
  bool number_integer(number_integer_t) override { return scalar("number", false); }
  bool number_unsigned(number_unsigned_t) override { return scalar("number", false); }
  bool number_float(number_float_t, const string_t&) override { return scalar("number", false); }
  bool binary(binary_t&) override { return scalar("binary", false); }

  bool string(string_t& val) override {
    if (skipDepth_ == 0 && depth_ == 2 && field_ != nullptr) {
      *field_ = val;
      field_ = nullptr;
      return true;
    }
    return scalar("string", false);
  }

  bool start_object(std::size_t) override {
    if (skipDepth_ == 0 && depth_ == 1) {
      results.emplace_back();
    } else {
      skipCompound("object");
    }
    ++depth_;
    return true;
  }

  bool key(string_t& name) override {
    // ASCII folding is the whole of simple case folding here: no other character folds to
    // the letters of "lat" or "lon".
    if (skipDepth_ == 0 && depth_ == 2) {
      Result& r = results.back();
      field_ = base::EqualsIgnoreCase(name, "lat")   ? &r.lat
               : base::EqualsIgnoreCase(name, "lon") ? &r.lon
                                                     : nullptr;
      fieldName_ = field_ ? name : std::string();
    }
    return true;
  }

  bool end_object() override { return endCompound(); }

  bool start_array(std::size_t) override {
    if (skipDepth_ > 0 || depth_ != 0) skipCompound("array");
    ++depth_;
    return true;
  }

  bool end_array() override { return endCompound(); }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    syntaxError = ex.what();
    return false;
  }

 private:
  // A scalar value at the current place. `isNull` values are accepted wherever a value goes.
  bool scalar(const char* kind, bool isNull) {
    if (skipDepth_ > 0) return true;
    if (depth_ == 2) {
      // A member's value: only lat/lon matter, and for them only a string (or null) fits.
      if (field_ != nullptr && !isNull) noteTypeError(kind, "string", fieldName_);
      field_ = nullptr;
      return true;
    }
    // A null answer means no results; a null element is a result with nothing in it.
    if (!isNull) noteTypeError(kind, depth_ == 0 ? "array of results" : "result object", "");
    if (depth_ == 1) results.emplace_back();
    return true;
  }

  // An object or array starts where it cannot be decoded: note the mismatch (unless already
  // inside a skipped value) and skip it to its end.
  void skipCompound(const char* kind) {
    if (skipDepth_++ > 0) return;
    if (depth_ == 0) {
      noteTypeError(kind, "array of results", "");
    } else if (depth_ == 1) {  // an array element that is not an object
      noteTypeError(kind, "result object", "");
      results.emplace_back();
    } else {  // a member's value
      if (field_ != nullptr) noteTypeError(kind, "string", fieldName_);
      field_ = nullptr;
    }
  }

  bool endCompound() {
    --depth_;
    if (skipDepth_ > 0) --skipDepth_;
    return true;
  }

  void noteTypeError(const char* kind, const char* target, const std::string& field) {
    if (!typeError.empty()) return;
    typeError = "json: cannot unmarshal ";
    typeError += kind;
    typeError += " into ";
    if (!field.empty()) {
      typeError += "field " + base::Quote(field) + " of type ";
    }
    typeError += target;
  }

  int depth_ = 0;      // nesting of the current place: 0 top, 1 in the array, 2 in a result
  int skipDepth_ = 0;  // > 0 while inside a value being skipped
  std::string* field_ = nullptr;  // the member whose value comes next, when it is lat or lon
  std::string fieldName_;
};

}  // namespace

std::expected<double, std::string> parseFloat(std::string_view text) {
  auto fail = [text](const char* why) {
    return std::unexpected("parsing " + base::Quote(text) + ": " + why);
  };
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // from_chars takes its own minus sign, but a second sign after ours is not a number.
  if (digits.empty() || digits[0] == '+' || digits[0] == '-') return fail("invalid syntax");
  double value = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::invalid_argument || ptr != digits.data() + digits.size()) {
    return fail("invalid syntax");
  }
  if (ec == std::errc::result_out_of_range) return fail("value out of range");
  return negative ? -value : value;
}

std::expected<Coordinates, base::Error> decodeAnswer(std::string_view body) {
  ResultsDecoder decoder;
  const bool parsed = nlohmann::json::sax_parse(body.begin(), body.end(), &decoder,
                                                nlohmann::json::input_format_t::json, true);
  if (!parsed) {
    return std::unexpected(base::Error::WithDetail(
        ErrInvalidResponse, decoder.syntaxError.empty() ? "invalid JSON" : decoder.syntaxError));
  }
  if (!decoder.typeError.empty())
    return std::unexpected(base::Error::WithDetail(ErrInvalidResponse, decoder.typeError));
  if (decoder.results.empty()) return std::unexpected(ErrNotFound);

  const Result& first = decoder.results.front();
  auto lat = parseFloat(trimSpace(first.lat));
  if (!lat)
    return std::unexpected(
        base::Error::WithDetail(ErrInvalidResponse, "lat invalida: " + lat.error()));
  auto lon = parseFloat(trimSpace(first.lon));
  if (!lon)
    return std::unexpected(
        base::Error::WithDetail(ErrInvalidResponse, "lon invalido: " + lon.error()));
  return Coordinates{*lat, *lon};
}

}  // namespace mirvale::geocode
