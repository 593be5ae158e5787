/*
 * Types into a text field through the input system and checks its value, its focus and what it
 * shows. Each test sets up one field, focuses it with a tap where needed and runs a frame after
 * each input, since the field receives text when a frame begins. The cases use multi-byte letters,
 * so that code counting bytes instead of letters fails.
 */
#include <gtest/gtest.h>

#include "engine/ui/ui_test_fixture.h"

namespace eng {
namespace {

using test::UiWorld;

struct Field {
  UiWorld u;
  Node& node = u.box("Name", {0, 0}, {400, 60});
  TextInput& field;
  // Members are initialised in the order they are declared, so the world and the node exist before
  // the field is added to the node.
  explicit Field(TextInput::Def d = {}) : field(add(node, d)) { u.frame(); }
  static TextInput& add(Node& n, TextInput::Def d) {
    n.add<ImageView>();
    n.add<Text>();
    return n.add<TextInput>(d);
  }
  void focus() { u.tap(UiWorld::screen({0, 0})); }
  void type(const char* s) {
    u.in.type_text(s);
    u.frame();
  }
  void backspace(int n) {
    // One press and n − 1 repeats reach the field within a single frame.
    u.in.key_down(Key::backspace);
    for (int i = 1; i < n; ++i) u.in.key_repeat(Key::backspace);
    u.in.key_up(Key::backspace);
    u.frame();
  }
};

TEST(TextInput, TakesChineseTextAndBackspaceRemovesOneLetter) {
  struct Case {
    const char* typed;
    int backspaces;
    const char* left;
  };
  // The letters take one, three and four bytes, and one backspace must remove all bytes of the
  // last one. In the last case the third backspace meets an empty value.
  const Case cases[] = {
      {"张三", 1, "张"},
      {"a张😀", 1, "a张"},
      {"a张😀", 2, "a"},
      {"ab", 3, ""},
  };
  for (const Case& c : cases) {
    Field f;
    f.focus();
    f.type(c.typed);
    EXPECT_EQ(f.field.text(), c.typed);
    f.backspace(c.backspaces);
    EXPECT_EQ(f.field.text(), c.left) << c.typed;
  }
}

TEST(TextInput, TypingReachesOnlyTheFocusedFieldAndShowsWithACaret) {
  Field f;
  f.type("x");
  EXPECT_EQ(f.field.text(), "");
  EXPECT_FALSE(f.u.in.text_input_requested());

  f.focus();
  EXPECT_TRUE(f.u.in.text_input_requested());
  f.type("小天才");
  f.u.frame();
  EXPECT_NE(f.u.item_with_text("小天才|"), nullptr);

  // The field is 60 high around the centre, so a point 300 above it is well outside.
  f.u.tap(UiWorld::screen({0, 300}));  // a press elsewhere takes the focus
  f.type("x");
  EXPECT_EQ(f.field.text(), "小天才");
  EXPECT_FALSE(f.u.in.text_input_requested());
  EXPECT_NE(f.u.item_with_text("小天才"), nullptr);
}

TEST(TextInput, TheImeCompositionShowsButJoinsTheValueOnlyWhenCommitted) {
  Field f;
  f.focus();
  f.u.in.set_composition("zhang");
  f.u.frame();
  EXPECT_EQ(f.field.text(), "");
  EXPECT_NE(f.u.item_with_text("zhang|"), nullptr);
  f.backspace(1);  // the IME's own editing
  EXPECT_EQ(f.field.composition(), "zhang");

  f.type("张");
  EXPECT_EQ(f.field.text(), "张");
  EXPECT_EQ(f.field.composition(), "");
}

TEST(TextInput, MaxLengthCountsLettersAndEnterSubmits) {
  Field f({.max_length = 3});
  std::string submitted;
  f.field.on_submit.push_back([&](const std::string& v) { submitted = v; });
  f.focus();
  f.type("一二");
  // Two letters are in and the limit is three, so only the first of these three fits.
  f.type("三四五");
  EXPECT_EQ(f.field.text(), "一二三");
  f.u.in.key_down(Key::enter);
  f.u.frame();
  EXPECT_EQ(submitted, "一二三");
  EXPECT_FALSE(f.field.focused());
}

TEST(TextInput, BrokenOrControlBytesNeverEnterTheValue) {
  Field f;
  f.focus();
  // E5 BC starts a three-byte letter that the b cuts short; the b itself must survive. The literal
  // is split because a hex escape swallows the hex digits after it: \xBCb would be one escape.
  f.type(
      "a\xE5\xBC"
      "b\n\xFF"
      "c");  // a cut-off letter, a newline, a stray byte
  EXPECT_EQ(f.field.text(), "abc");
}

}  // namespace
}  // namespace eng
