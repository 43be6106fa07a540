#include "desktop/shell/bridge_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mirvale::shell {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(InjectIntoHeadTest, Table) {
  static const struct {
    const char* html;
    const char* want;
  } cases[] = {
      {"<!doctype html><html><head><title>T</title></head><body></body></html>",
       "<!doctype html><html><head><script>S</script><title>T</title></head><body></body></html>"},
      {"<html lang=\"pt-BR\">\n  <head>\n    <script type=\"module\" src=\"/a.js\"></script>",
       "<html lang=\"pt-BR\">\n  <head><script>S</script>\n    <script type=\"module\" "
       "src=\"/a.js\"></script>"},
      {"<HTML><HEAD id=\"h\"><META charset=\"utf-8\">",
       "<HTML><HEAD id=\"h\"><script>S</script><META charset=\"utf-8\">"},
      // <header> in the body is not the head.
      {"<html><body><header>x</header></body></html>",
       "<html><script>S</script><body><header>x</header></body></html>"},
      {"<html><header>x</header><head></head>", "<html><header>x</header><head><script>S</script></head>"},
      // No head: after <html ...>; no html: after the doctype; nothing: at the start.
      {"<!DOCTYPE html>\n<html lang=\"pt\"><body></body>",
       "<!DOCTYPE html>\n<html lang=\"pt\"><script>S</script><body></body>"},
      {"<!DOCTYPE html><p>x</p>", "<!DOCTYPE html><script>S</script><p>x</p>"},
      {"<p>x</p>", "<script>S</script><p>x</p>"},
      {"", "<script>S</script>"},
      // A truncated start tag is not a place to insert.
      {"<head", "<script>S</script><head"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InjectIntoHead(c.html, "S"), c.want) << "html " << c.html;
  }
}

TEST(BridgeScriptTest, DefinesEveryMethodOnTheNamedObject) {
  BoundObject object{"App", {}};
  for (const char* name : {"ListUFs", "AddCity", "GetLogs"}) {
    object.methods.push_back({name, 0, nullptr});
  }
  const std::string script = BridgeScript(object);
  EXPECT_THAT(script, HasSubstr(R"(var NAME = "App";)"));
  EXPECT_THAT(script, HasSubstr(R"(var METHODS = ["ListUFs","AddCity","GetLogs"];)"));
  EXPECT_THAT(script, HasSubstr(R"(var HANDLER = "mirvale";)"));
}

TEST(BridgeScriptTest, NamesCannotCloseTheScriptElement) {
  BoundObject object{"</script><script>alert(1)//", {}};
  object.methods.push_back({"</SCRIPT>\u2028", 0, nullptr});
  const std::string script = BridgeScript(object);
  EXPECT_THAT(script, Not(HasSubstr("</")));
  EXPECT_THAT(script, Not(HasSubstr("\u2028")));
  for (char c : script) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "script is not ASCII";
}

}  // namespace
}  // namespace mirvale::shell
