/*
 * Checks where InjectIntoHead places the elements and what BridgeElements produces. Hostile names
 * must not be able to close either script element early, and the script must post to the same
 * handler name that the web view registers.
 */
#include "desktop/shell/bridge_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mirvale::shell {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Every case injects "E", so each expected output shows the insertion point directly. The cases
// cover case-insensitive tags, attributes, <header> before <head>, the fallbacks and a truncated
// tag.
TEST(InjectIntoHeadTest, Table) {
  static const struct {
    const char* html;
    const char* want;
  } cases[] = {
      {"<!doctype html><html><head><title>T</title></head><body></body></html>",
       "<!doctype html><html><head>E<title>T</title></head><body></body></html>"},
      {"<html lang=\"pt-BR\">\n  <head>\n    <script type=\"module\" src=\"/a.js\"></script>",
       "<html lang=\"pt-BR\">\n  <head>E\n    <script type=\"module\" "
       "src=\"/a.js\"></script>"},
      {"<HTML><HEAD id=\"h\"><META charset=\"utf-8\">",
       "<HTML><HEAD id=\"h\">E<META charset=\"utf-8\">"},
      // <header> in the body is not the head.
      {"<html><body><header>x</header></body></html>",
       "<html>E<body><header>x</header></body></html>"},
      {"<html><header>x</header><head></head>", "<html><header>x</header><head>E</head>"},
      // No head: after <html ...>; no html: after the doctype; nothing: at the start.
      {"<!DOCTYPE html>\n<html lang=\"pt\"><body></body>",
       "<!DOCTYPE html>\n<html lang=\"pt\">E<body></body>"},
      {"<!DOCTYPE html><p>x</p>", "<!DOCTYPE html>E<p>x</p>"},
      {"<p>x</p>", "E<p>x</p>"},
      {"", "E"},
      // A truncated start tag is not a place to insert.
      {"<head", "E<head"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InjectIntoHead(c.html, "E"), c.want) << "html " << c.html;
  }
}

TEST(BridgeScriptTest, OneScriptForEveryObjectAfterTheObjectsData) {
  BoundObject object{"App", {}};
  for (const char* name : {"ListUFs", "AddCity", "GetLogs"}) {
    // Only method names reach the elements, so a null invoke is enough here.
    object.methods.push_back({name, 0, nullptr});
  }
  EXPECT_EQ(BridgeElements(object),
            "<script type=\"application/json\">{\"methods\":[\"ListUFs\",\"AddCity\",\"GetLogs\"],"
            "\"name\":\"App\"}</script><script>" +
                std::string(BridgeScript()) + "</script>");
  // The handler the web view registers is the one the script posts to.
  EXPECT_THAT(BridgeScript(), HasSubstr("var HANDLER = \"" + std::string(kMessageHandler) + "\";"));
}

TEST(BridgeScriptTest, NothingCanCloseTheElements) {
  for (char c : BridgeScript()) {
    EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "script is not ASCII";
  }
  EXPECT_THAT(BridgeScript(), Not(HasSubstr("</")));
  // The object name and method name try to close the data block and, through U+2028, to break a
  // JavaScript line.
  BoundObject object{"</script><script>alert(1)//", {}};
  object.methods.push_back({"</SCRIPT>\u2028", 0, nullptr});
  const std::string elements = BridgeElements(object);
  // The data block's opening tag carries a type attribute and the escaped names contain no "<", so
  // the first "<script>" is the bridge script's start tag.
  const std::string data = elements.substr(0, elements.find("<script>"));
  // If find and rfind agree, exactly one "</" occurs: the data block's own end tag.
  EXPECT_EQ(data.find("</"), data.rfind("</")) << "only the data block's own end tag";
  EXPECT_THAT(data, Not(HasSubstr("\u2028")));
  for (char c : data) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "data is not ASCII";
}

}  // namespace
}  // namespace mirvale::shell
