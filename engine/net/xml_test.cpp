/*
 * Parses one small feed that mixes the usual cases and reads it back by path, then checks that bad
 * documents are refused with a fitting reason. The feed goes through parse_xml once and the
 * lookups share the resulting tree, which must outlive the pointers taken from it. The refusals
 * run with the default limits, so their sizes and depths sit just past those defaults.
 */
#include "engine/net/xml.h"

#include <gtest/gtest.h>

namespace eng {
namespace {

// The literal starts right at the XML declaration, which may have nothing before it. The two apps
// differ on purpose: the first has an escaped "&" in its link, the second a CDATA name, a
// self-closed link and an empty icon.
constexpr std::string_view feed = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- two apps and a stray element -->
<xml version="2">
  <app><name>星河跳跳</name><link>market://details?id=a.b&amp;x=1</link><icon>star_jump</icon></app>
  <note>ignored</note>
  <app kind="game"><name><![CDATA[<弹弹>]]></name><link/><icon></icon></app>
</xml>)";

TEST(Xml, PathsSelectElementsInDocumentOrderAndReadTheirText) {
  XmlParse p = parse_xml(feed);
  ASSERT_TRUE(p.ok) << p.error;
  const XmlDocument& d = p.document;

  auto apps = d.select("/xml/app");
  ASSERT_EQ(apps.size(), 2u);
  // Compares pointers, so both spellings must reach the very same elements.
  EXPECT_EQ(d.select("xml/app"), apps);
  EXPECT_EQ(apps[0]->child_text("name"), "星河跳跳");
  EXPECT_EQ(apps[0]->child_text("link"), "market://details?id=a.b&x=1");
  EXPECT_EQ(apps[1]->child_text("name"), "<弹弹>");
  EXPECT_EQ(apps[1]->attribute("kind"), "game");
  EXPECT_EQ(apps[1]->attribute("missing"), std::nullopt);
  EXPECT_EQ(d.root.attribute("version"), "2");
  // Empty and missing elements read alike, as empty text.
  EXPECT_EQ(apps[1]->child_text("link"), "");
  EXPECT_EQ(apps[1]->child_text("icon"), "");
  EXPECT_EQ(apps[1]->child_text("price"), "");
  // child() tells an empty element from a missing one, which child_text() cannot.
  EXPECT_NE(apps[1]->child("link"), nullptr);

  auto icons = d.select("xml/app/icon");
  // The second app's empty icon counts as a match too.
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0]->text, "star_jump");
  EXPECT_EQ(apps[0]->select("icon").front(), icons[0]);
  EXPECT_EQ(d.select_one("xml"), &d.root);
  // Text of an element gathers the text of everything inside it.
  EXPECT_EQ(apps[0]->text, "星河跳跳market://details?id=a.b&x=1star_jump");

  // Each path fails in its own way: an unknown child, a wrong root, a root left out, no segment at
  // all, an empty segment in the middle or at the end, and a step below an element that has no
  // children.
  for (std::string_view nothing :
       {"xml/apps", "feed/app", "app", "", "/", "xml//app", "xml/app/", "xml/app/name/x"}) {
    SCOPED_TRACE(nothing);
    EXPECT_TRUE(d.select(nothing).empty());
    EXPECT_EQ(d.select_one(nothing), nullptr);
  }
}

// nested(2) gives "<a><a></a></a>": well-formed text whose depth is exactly the argument.
std::string nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

TEST(Xml, BrokenOrDangerousDocumentsAreRefusedWithAReason) {
  // The oversized row is 64 KB of text plus 11 bytes of tags; nested(33) is one level over the
  // default cap of 32.
  struct Case {
    std::string name, text, reason;
  } cases[] = {
      {"malformed", "<xml><app></xml>", "mismatch"},
      {"truncated", std::string(feed.substr(0, feed.size() / 2)), "mismatch"},
      {"empty", "", "No document element"},
      {"text only", "feed unavailable", "No document element"},
      {"html error page", "<html><body>502 Bad Gateway<br></body></html>", "mismatch"},
      {"entity expansion",
       R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;">]><xml>&b;</xml>)",
       "document type"},
      {"external entity",
       R"(<!DOCTYPE xml [<!ENTITY e SYSTEM "file:///etc/passwd">]><xml><name>&e;</name></xml>)",
       "document type"},
      {"declaration in lower case", "<!doctype xml><xml/>", "document type"},
      {"over the size cap", "<xml>" + std::string(64 * 1024, 'x') + "</xml>", "cap"},
      {"nested too deep", nested(33), "deeper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XmlParse p = parse_xml(c.text);
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find(c.reason), std::string::npos) << p.error;
    // The root of a refused document has an empty name, so even a path to the root finds nothing.
    EXPECT_TRUE(p.document.select("xml").empty());
    EXPECT_TRUE(p.document.root.children.empty());
  }
  EXPECT_TRUE(parse_xml(nested(32)).ok) << "the depth cap itself is allowed";
}

}  // namespace
}  // namespace eng
