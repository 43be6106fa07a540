#include "desktop/shell/bound_call.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace mirvale::shell {
namespace {

using ::testing::HasSubstr;

BoundObject testObject() {
  BoundObject o{"App", {}};
  o.methods.push_back({"None", 0, [](const std::vector<std::string>&) -> BoundResult {
                         return std::string("none");
                       }});
  o.methods.push_back({"One", 1, [](const std::vector<std::string>& a) -> BoundResult {
                         return a[0];
                       }});
  o.methods.push_back({"Echo", 2, [](const std::vector<std::string>& a) -> BoundResult {
                         return std::optional<std::vector<std::string>>(a);
                       }});
  o.methods.push_back({"Throws", 0, [](const std::vector<std::string>&) -> BoundResult {
                         throw std::runtime_error("boom");
                       }});
  return o;
}

TEST(PrepareCallTest, Table) {
  const BoundObject object = testObject();
  static const struct {
    const char* method;
    const char* args;
    const char* wantError;  // nullptr: accepted
    std::vector<std::string> wantArgs;
  } cases[] = {
      {"None", "[]", nullptr, {}},
      {"None", " [ ] ", nullptr, {}},
      {"One", R"(["SP"])", nullptr, {"SP"}},
      {"One", R"([""])", nullptr, {""}},
      {"Echo", R"(["a","b"])", nullptr, {"a", "b"}},
      {"Echo", R"(["D'OESTE","S\u00c3O \"X\""])", nullptr, {"D'OESTE", "S\xc3\x83O \"X\""}},
      // Unknown method, whatever the body.
      {"Nope", "[]", "unknown method: Nope", {}},
      {"none", "[]", "unknown method: none", {}},
      {"", "[]", "unknown method: ", {}},
      {"Nope", "{", "unknown method: Nope", {}},
      // Malformed JSON.
      {"One", "", "malformed JSON", {}},
      {"One", "[\"a\"", "malformed JSON", {}},
      {"One", "[\"a\"] x", "malformed JSON", {}},
      {"One", "[\"a\",]", "malformed JSON", {}},
      // Not an array.
      {"One", R"("a")", "must be a JSON array", {}},
      {"One", R"({"0":"a"})", "must be a JSON array", {}},
      {"None", "null", "must be a JSON array", {}},
      // Wrong number.
      {"None", R"(["a"])", "None expects 0 arguments, got 1", {}},
      {"One", "[]", "One expects 1 arguments, got 0", {}},
      {"Echo", R"(["a"])", "Echo expects 2 arguments, got 1", {}},
      {"Echo", R"(["a","b","c"])", "Echo expects 2 arguments, got 3", {}},
      // Wrong kind.
      {"One", "[1]", "argument 1 of One must be a string, got number", {}},
      {"One", "[null]", "argument 1 of One must be a string, got null", {}},
      {"One", "[true]", "argument 1 of One must be a string, got boolean", {}},
      {"One", R"([["a"]])", "argument 1 of One must be a string, got array", {}},
      {"Echo", R"(["a",{}])", "argument 2 of Echo must be a string, got object", {}},
  };
  for (const auto& c : cases) {
    const auto got = PrepareCall(object, c.method, c.args);
    if (c.wantError == nullptr) {
      ASSERT_TRUE(got.has_value()) << c.method << " " << c.args << ": " << got.error().message();
      EXPECT_EQ(got->method->name, c.method);
      EXPECT_EQ(got->args, c.wantArgs) << c.method << " " << c.args;
    } else {
      ASSERT_FALSE(got.has_value()) << c.method << " " << c.args;
      EXPECT_THAT(got.error().message(), HasSubstr(c.wantError)) << c.method << " " << c.args;
    }
  }
}

TEST(EncodeResultTest, Table) {
  using List = std::optional<std::vector<std::string>>;
  static const struct {
    BoundResult result;
    const char* want;
  } cases[] = {
      {std::string(""), R"("")"},
      {std::string("Erro: \"x\"\n"), R"("Erro: \"x\"\n")"},
      {std::string("S\xc3\x83O PAULO"), "\"S\xc3\x83O PAULO\""},
      {std::string("bad \xff byte"), "\"bad \xef\xbf\xbd byte\""},  // replaced, not thrown
      {List(std::nullopt), "null"},
      {List(std::vector<std::string>{}), "[]"},
      {List(std::vector<std::string>{"SP", "RJ"}), R"(["SP","RJ"])"},
      {List(std::vector<std::string>{"</script>"}), R"(["</script>"])"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeResult(c.result), c.want);
  }
}

TEST(InvokeCallTest, RunsTheMethodWithItsArguments) {
  const BoundObject object = testObject();
  const auto call = PrepareCall(object, "Echo", R"(["x","y"])");
  ASSERT_TRUE(call.has_value());
  const auto got = InvokeCall(*call);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, R"(["x","y"])");
}

TEST(InvokeCallTest, AnExceptionBecomesAnError) {
  const BoundObject object = testObject();
  const auto call = PrepareCall(object, "Throws", "[]");
  ASSERT_TRUE(call.has_value());
  const auto got = InvokeCall(*call);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "Throws failed: boom");
}

TEST(ErrorBodyTest, IsAnObjectWithTheMessage) {
  EXPECT_EQ(ErrorBody("unknown method: \"X\""), R"({"error":"unknown method: \"X\""})");
}

TEST(ParsePageCallTest, Table) {
  const BoundObject object = testObject();
  static const struct {
    const char* message;
    bool answerable;
    long long id;
    const char* wantError;  // nullptr: accepted
  } cases[] = {
      {R"({"id":1,"method":"One","args":["SP"]})", true, 1, nullptr},
      {R"({"args":[],"method":"None","id":42})", true, 42, nullptr},
      {R"({"id":7,"method":"Nope","args":[]})", true, 7, "unknown method: Nope"},
      {R"({"id":7,"method":"One","args":[]})", true, 7, "One expects 1 arguments, got 0"},
      {R"({"id":7,"method":"One","args":[5]})", true, 7, "must be a string"},
      {R"({"id":7,"method":"One"})", true, 7, "must be a JSON array"},
      {R"({"id":7,"method":3,"args":[]})", true, 7, "without a method name"},
      {R"({"id":7,"args":[]})", true, 7, "without a method name"},
      // No id to answer to: dropped.
      {R"({"method":"None","args":[]})", false, 0, nullptr},
      {R"({"id":"1","method":"None","args":[]})", false, 0, nullptr},
      {R"({"id":1.5,"method":"None","args":[]})", false, 0, nullptr},
      {R"([1,"None",[]])", false, 0, nullptr},
      {"not json", false, 0, nullptr},
      {"", false, 0, nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<PageCall> got = ParsePageCall(object, c.message);
    ASSERT_EQ(got.has_value(), c.answerable) << c.message;
    if (!got) continue;
    EXPECT_EQ(got->id, c.id) << c.message;
    if (c.wantError == nullptr) {
      EXPECT_TRUE(got->call.has_value()) << c.message << ": " << got->call.error().message();
    } else {
      ASSERT_FALSE(got->call.has_value()) << c.message;
      EXPECT_THAT(got->call.error().message(), HasSubstr(c.wantError)) << c.message;
    }
  }
}

TEST(SettleScriptTest, CallsTheBridgeWithIdOutcomeAndValue) {
  EXPECT_EQ(SettleScript(3, true, R"(["a"])"),
            R"(window.__mirvale_bridge&&window.__mirvale_bridge.settle(3,true,["a"]);)");
  EXPECT_EQ(SettleScript(4, false, JsonString("bad")),
            R"(window.__mirvale_bridge&&window.__mirvale_bridge.settle(4,false,"bad");)");
}

}  // namespace
}  // namespace mirvale::shell
