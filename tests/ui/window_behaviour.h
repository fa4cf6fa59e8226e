// The main window as the user drives it, the same on every backend: the tab cycle, Enter and
// Ctrl+Enter, the read-only results box, and the ways the program ends. A backend's test program
// instantiates it with a Driver that runs the real Application over its toolkit and provides:
//   static bool Available();                 // false: the tests are skipped (no display, say)
//   int Run(const std::function<void()>& user);  // a new run of the program, `user` acting in it
//                                            // once the main window is active; Run()'s code
//   bool Ended();                            // the main window of the last run ended by itself
//   void Press(Key);                         // to whatever has the keyboard focus
//   void Type(std::string_view utf8);        // each character as a key or an input method
//   void FocusOn(std::string_view control);  // as a program would, without a click
//   bool ClickUntil(std::string_view control, const std::function<bool()>& effect);
//   void CloseBox();                         // a click on the main window's close box
//   void SetClipboard(std::string_view gbk); // as another program copying text
//   bool CopyUntil(const GbkText& expected, GbkText& held);  // Ctrl+C, and what the clipboard
//                                            // holds then
//   GbkText Text(std::string_view control);
//   std::string Focus();                     // the form name of the focused control
//   bool Until(const std::function<bool()>&);  // waits for an effect of the input
// Controls go by their form names in the layout. A window system takes input in its own time
// and now and then drops some: the suite waits for each effect, and a driver may repeat a click
// or a copy that showed none (the effects waited for are ones a repeat cannot undo). Keys are
// taken in order, so once a later key has shown its effect, the keys before it have been handled.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/layouts.h"

namespace quwei::ui::testing {

enum class Key {
  Tab,
  ShiftTab,
  Enter,
  ShiftEnter,
  KeypadEnter,
  CtrlEnter,
  HeldCtrlEnter,  // held down: one press and the repeats that follow it
  CtrlKeypadEnter,
  Space,
  Backspace,
  Delete,
  Esc,
  AltF4,
  CtrlHome,
  ShiftRight,
  CtrlA,
  CtrlV,
  CtrlX,
};

inline constexpr char kInput[] = "编辑框1";
inline constexpr char kResults[] = "编辑框3";
inline constexpr char kQuery[] = "按钮1";

#define QUWEI_A1 "\xB0\xA1"  // 啊
#define QUWEI_A2 "\xB0\xA2"  // 阿
#define QUWEI_ZH "\xD6\xD0"  // 中

template <typename Driver>
class WindowBehaviour : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Driver::Available()) GTEST_SKIP() << "the backend cannot make windows here";
  }
  // Runs the program with `user` acting in it; it must end with 0.
  void RunProgram(const std::function<void()>& user) { EXPECT_EQ(d.Run(user), 0); }
  bool TextBecomes(std::string_view control, const lookup::GbkText& expected) {
    return d.Until([&] { return d.Text(control) == expected; });
  }
  bool FocusReaches(std::string_view control) {
    return d.Until([&] { return d.Focus() == control; });
  }
  // Types `utf8` into the input box, focused first, and waits for `gbk` there.
  void TypeIntoInput(std::string_view utf8, const lookup::GbkText& gbk) {
    if (d.Focus() != kInput) d.FocusOn(kInput);
    ASSERT_TRUE(FocusReaches(kInput));
    d.Type(utf8);
    ASSERT_TRUE(TextBecomes(kInput, gbk)) << d.Text(kInput);
  }

  Driver d;
};

TYPED_TEST_SUITE_P(WindowBehaviour);

TYPED_TEST_P(WindowBehaviour, TheFocusStartsInTheInputBoxAndTabGoesRoundTheCycleBothWays) {
  auto& d = this->d;
  std::vector<std::string> cycle;
  const WindowLayout& layout = MainWindowLayout();
  for (std::size_t i : TabOrder(layout)) cycle.emplace_back(layout.controls[i].name);
  ASSERT_EQ(cycle.front(), kInput);
  this->RunProgram([&] {
    ASSERT_TRUE(this->FocusReaches(kInput)) << "the caret is not in the input box at start";
    for (std::size_t i = 1; i <= cycle.size(); ++i) {
      d.Press(Key::Tab);
      ASSERT_TRUE(this->FocusReaches(cycle[i % cycle.size()])) << "Tab number " << i;
    }
    for (std::size_t i = 1; i <= cycle.size(); ++i) {
      d.Press(Key::ShiftTab);
      ASSERT_TRUE(this->FocusReaches(cycle[(cycle.size() - i) % cycle.size()]))
          << "Shift+Tab number " << i;
    }
    // Tab moved the focus and never reached the boxes as a character.
    EXPECT_EQ(d.Text(kInput), "");
    EXPECT_EQ(d.Text(kResults), "");
  });
}

TYPED_TEST_P(WindowBehaviour, EnterBreaksTheLineInTheInputBoxAndDoesNothingOnAButton) {
  auto& d = this->d;
  this->RunProgram([&] {
    ASSERT_TRUE(this->FocusReaches(kInput));
    d.Type("啊");
    d.Press(Key::Enter);
    d.Type("阿");
    d.Press(Key::ShiftEnter);  // one line break as well
    ASSERT_TRUE(this->TextBecomes(kInput, QUWEI_A1 "\r\n" QUWEI_A2 "\r\n")) << d.Text(kInput);
    d.Press(Key::Backspace);
    ASSERT_TRUE(this->TextBecomes(kInput, QUWEI_A1 "\r\n" QUWEI_A2)) << d.Text(kInput);

    // Enter on the focused 查询 does nothing; the space bar clicks it.
    d.Press(Key::Tab);
    ASSERT_TRUE(this->FocusReaches(kQuery));
    d.Press(Key::Enter);
    d.Press(Key::KeypadEnter);
    d.Press(Key::ShiftTab);
    ASSERT_TRUE(this->FocusReaches(kInput));
    EXPECT_EQ(d.Text(kResults), "");
    EXPECT_EQ(d.Text(kInput), QUWEI_A1 "\r\n" QUWEI_A2);
    d.Press(Key::Tab);
    ASSERT_TRUE(this->FocusReaches(kQuery));
    d.Press(Key::Space);
    EXPECT_TRUE(this->TextBecomes(kResults, QUWEI_A1 "(1601)  " QUWEI_A2 "(1602) "))
        << d.Text(kResults);
    EXPECT_EQ(d.Text(kInput), "");
    EXPECT_EQ(d.Focus(), kQuery);
  });
}

TYPED_TEST_P(WindowBehaviour, CtrlEnterInTheInputBoxQueriesOnceAndNowhereElse) {
  auto& d = this->d;
  const lookup::GbkText first = QUWEI_A1 "(1601)  " QUWEI_A2 "(1602) ";
  const lookup::GbkText second = QUWEI_ZH "(5448) ";
  this->RunProgram([&] {
    ASSERT_TRUE(this->FocusReaches(kInput));
    d.Type("啊");
    d.Press(Key::Enter);
    d.Type("阿");
    ASSERT_TRUE(this->TextBecomes(kInput, QUWEI_A1 "\r\n" QUWEI_A2)) << d.Text(kInput);
    d.Press(Key::HeldCtrlEnter);
    ASSERT_TRUE(this->TextBecomes(kResults, first)) << d.Text(kResults);
    // Once the letter is in, the repeats have been handled: they neither queried the emptied
    // box again nor broke its line.
    d.Type("x");
    ASSERT_TRUE(this->TextBecomes(kInput, "x")) << d.Text(kInput);
    EXPECT_EQ(d.Text(kResults), first);
    EXPECT_EQ(d.Focus(), kInput);
    d.Press(Key::Backspace);
    ASSERT_TRUE(this->TextBecomes(kInput, ""));

    d.Type("中");
    ASSERT_TRUE(this->TextBecomes(kInput, QUWEI_ZH));
    d.Press(Key::CtrlKeypadEnter);
    ASSERT_TRUE(this->TextBecomes(kResults, second)) << d.Text(kResults);
    EXPECT_EQ(d.Text(kInput), "");

    d.Type("中");
    ASSERT_TRUE(this->TextBecomes(kInput, QUWEI_ZH));

    // Anywhere else it does nothing.
    for (const char* control : {kQuery, kResults}) {
      SCOPED_TRACE(control);
      d.FocusOn(control);
      ASSERT_TRUE(this->FocusReaches(control));
      d.Press(Key::CtrlEnter);
      d.Press(Key::Tab);
      ASSERT_TRUE(this->d.Until([&] { return d.Focus() != control; }));
      EXPECT_EQ(d.Text(kInput), QUWEI_ZH);
      EXPECT_EQ(d.Text(kResults), second);
    }
  });
}

TYPED_TEST_P(WindowBehaviour, TheResultsBoxTakesNoEditsButCopies) {
  auto& d = this->d;
  const lookup::GbkText result = QUWEI_A1 "(1601) " QUWEI_A2 "(1602) ";
  this->RunProgram([&] {
    this->TypeIntoInput("啊阿", QUWEI_A1 QUWEI_A2);
    ASSERT_TRUE(d.ClickUntil(kQuery, [&] { return d.Text(kResults) == result; }))
        << d.Text(kResults);
    ASSERT_TRUE(d.ClickUntil(kResults, [&] { return d.Focus() == kResults; }));
    d.SetClipboard("pasted");
    d.Type("x中");
    for (Key key : {Key::Enter, Key::Backspace, Key::Delete, Key::CtrlV, Key::CtrlA, Key::CtrlX}) {
      d.Press(key);
    }
    // The first character, selected with the keyboard, then the whole text.
    d.Press(Key::CtrlHome);
    d.Press(Key::ShiftRight);
    lookup::GbkText held;
    EXPECT_TRUE(d.CopyUntil(QUWEI_A1, held)) << held;
    d.Press(Key::CtrlA);
    EXPECT_TRUE(d.CopyUntil(result, held)) << held;
    EXPECT_EQ(d.Text(kResults), result);
    EXPECT_EQ(d.Text(kInput), "");
  });
}

TYPED_TEST_P(WindowBehaviour, EscAltF4AndTheCloseBoxEndTheProgramWithZero) {
  auto& d = this->d;
  struct Case {
    const char* what;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"Esc in the input box", [&] { d.Press(Key::Esc); }},
      {"Esc on a button",
       [&] {
         d.Press(Key::Tab);
         ASSERT_TRUE(this->FocusReaches(kQuery));
         d.Press(Key::Esc);
       }},
      {"Alt+F4", [&] { d.Press(Key::AltF4); }},
      {"the close box", [&] { d.CloseBox(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    this->RunProgram([&] {
      this->TypeIntoInput("啊", QUWEI_A1);
      ASSERT_TRUE(d.ClickUntil(kQuery, [&] { return d.Text(kResults) == QUWEI_A1 "(1601) "; }));
      this->TypeIntoInput("阿", QUWEI_A2);
      c.end();
      EXPECT_TRUE(d.Until([&] { return d.Ended(); })) << "the program did not end";
    });
    EXPECT_TRUE(d.Ended());
  }
}

REGISTER_TYPED_TEST_SUITE_P(WindowBehaviour,
                            TheFocusStartsInTheInputBoxAndTabGoesRoundTheCycleBothWays,
                            EnterBreaksTheLineInTheInputBoxAndDoesNothingOnAButton,
                            CtrlEnterInTheInputBoxQueriesOnceAndNowhereElse,
                            TheResultsBoxTakesNoEditsButCopies,
                            EscAltF4AndTheCloseBoxEndTheProgramWithZero);

#undef QUWEI_A1
#undef QUWEI_A2
#undef QUWEI_ZH

}  // namespace quwei::ui::testing
