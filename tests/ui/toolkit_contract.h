// The promises of toolkit.h that both backends keep, as one typed test suite: the nested loop and
// the quit message, the order of deferred requests, the close request, the report of a
// destruction and the timers. A backend's test program instantiates it with a Backend that
// provides:
//   static bool Available();         // false: the tests are skipped (no display, say)
//   Toolkit& toolkit();
//   bool Exists(Window);             // the window (shown by the test) is still there
//   void Later(std::function<void()>);  // runs the function as an event queued now
//   bool PumpUntil(const std::function<bool()>&);  // takes events until true, or a time limit
//   void PressCtrlEnter(Control box, bool repeat);  // the key press as the window system
//                                     // delivers it to the box (`repeat`: a key held down), and
//                                     // the events that follow from it, taken
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace quwei::ui::testing {

template <typename Backend>
class ToolkitContract : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Backend::Available()) GTEST_SKIP() << "the backend cannot make windows here";
  }
  Window Make(WindowEvents events) {
    const Window w = backend.toolkit().CreateTopLevelWindow(
        {lookup::GbkView("contract"), {20, 20}, {300, 200}, Window::None, std::move(events)});
    backend.toolkit().ShowWindow(w);
    return w;
  }
  Toolkit& tk() { return backend.toolkit(); }

  Backend backend;
  std::vector<std::string> log;
};

TYPED_TEST_SUITE_P(ToolkitContract);

TYPED_TEST_P(ToolkitContract, AQuitEndsTheNestedLoopAndStaysQueuedForTheOuterLoop) {
  // Posted before the nested loop starts, and from inside it.
  for (const bool fromInside : {false, true}) {
    const Window w = this->Make({});
    ASSERT_NE(w, Window::None);
    if (fromInside) {
      this->backend.Later([this] { this->tk().PostQuit(7); });
    } else {
      this->tk().PostQuit(7);
    }
    this->tk().RunUntilDestroyed(w);
    EXPECT_TRUE(this->backend.Exists(w)) << "the window is still there";
    EXPECT_EQ(this->tk().RunEventLoop(), 7);
    this->tk().DestroyWindow(w);
  }
}

TYPED_TEST_P(ToolkitContract, TheNestedLoopEndsWhenItsWindowIsDestroyedAndLeavesNoQuit) {
  Window w = Window::None;
  WindowEvents events;
  events.onDeferredRequest = [&] { this->tk().DestroyWindow(w); };
  events.onDestroyed = [&] { this->log.push_back("destroyed"); };
  w = this->Make(events);
  this->tk().PostDeferredRequest(w);
  this->tk().RunUntilDestroyed(w);
  EXPECT_FALSE(this->backend.Exists(w));
  EXPECT_EQ(this->log, std::vector<std::string>{"destroyed"});
  // No quit of its own is left behind: the next quit is the one the outer loop gets.
  this->backend.Later([this] { this->tk().PostQuit(4); });
  EXPECT_EQ(this->tk().RunEventLoop(), 4);
}

TYPED_TEST_P(ToolkitContract, ADeferredRequestIsTakenAfterWhatIsQueuedBeforeIt) {
  WindowEvents events;
  events.onDeferredRequest = [&] {
    this->log.push_back("deferred");
    this->tk().PostQuit(3);
  };
  const Window w = this->Make(events);
  this->backend.Later([this] { this->log.push_back("earlier"); });
  this->tk().PostDeferredRequest(w);
  EXPECT_TRUE(this->log.empty()) << "the request ran at once";
  EXPECT_EQ(this->tk().RunEventLoop(), 3);
  EXPECT_EQ(this->log, (std::vector<std::string>{"earlier", "deferred"}));
  this->tk().DestroyWindow(w);
}

TYPED_TEST_P(ToolkitContract, ADeferredRequestGoesWithItsWindowAndDestructionIsReportedOnce) {
  int requests = 0, destroyed = 0;
  bool goneWhenReported = false;
  Window w = Window::None;
  WindowEvents events;
  events.onDestroyed = [&] {
    ++destroyed;
    goneWhenReported = !this->backend.Exists(w);
  };
  events.onDeferredRequest = [&] { ++requests; };
  w = this->Make(events);
  this->tk().PostDeferredRequest(w);
  this->tk().DestroyWindow(w);
  EXPECT_FALSE(this->backend.Exists(w)) << "gone for the program at once";
  EXPECT_FALSE(this->tk().IsWindowEnabled(w));
  EXPECT_TRUE(this->backend.PumpUntil([&] { return destroyed > 0; }));
  bool pumped = false;
  this->backend.Later([&] { pumped = true; });
  EXPECT_TRUE(this->backend.PumpUntil([&] { return pumped; }));
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(goneWhenReported);
}

TYPED_TEST_P(ToolkitContract, ACloseRequestIsOnlyReported) {
  WindowEvents events;
  events.onCloseRequest = [&] { this->log.push_back("close"); };
  events.onDestroyed = [&] { this->log.push_back("destroyed"); };
  const Window w = this->Make(events);
  this->tk().RequestClose(w);
  EXPECT_TRUE(this->backend.Exists(w)) << "the window closed itself";
  this->tk().DestroyWindow(w);
  EXPECT_FALSE(this->backend.Exists(w));
  EXPECT_TRUE(this->backend.PumpUntil([&] { return this->log.size() >= 2; }));
  EXPECT_EQ(this->log, (std::vector<std::string>{"close", "destroyed"}));
}

// The frame is what the outer size holds beyond the client area; placing a window gives it the
// outer size asked for, and the frame stays what it was.
TYPED_TEST_P(ToolkitContract, APlacedWindowHasTheOuterSizeAskedForAroundTheSameFrame) {
  const Window w = this->Make({});
  const Size frame = this->tk().FrameSize(w);
  EXPECT_GE(frame.width, 0);
  EXPECT_GE(frame.height, 0);
  EXPECT_LT(frame.height, 200);
  this->tk().PlaceWindow(w, {40, 30}, {320, 230});
  EXPECT_EQ(this->tk().OuterSize(w), (Size{320, 230}));
  EXPECT_EQ(this->tk().FrameSize(w), frame);
  this->tk().DestroyWindow(w);
}

TYPED_TEST_P(ToolkitContract, CtrlEnterIsOfferedFirstAndADeclinedOneReachesTheBox) {
  std::vector<Key> keys;
  WindowEvents events;
  events.onKey = [&](Key key) {
    keys.push_back(key);
    return key == Key::CtrlEnter;  // the repeat is declined
  };
  const Window w = this->Make(events);
  ControlSpec edit;
  edit.kind = ControlKind::EditBox;
  edit.position = {10, 10};
  edit.size = {200, 100};
  edit.tabStop = true;
  const Control box = this->tk().CreateControl(w, edit);
  this->tk().ShowControl(box);
  this->backend.PressCtrlEnter(box, false);
  EXPECT_EQ(this->tk().ControlText(box), "") << "the key taken reached the box";
  this->backend.PressCtrlEnter(box, true);
  EXPECT_EQ(keys, (std::vector<Key>{Key::CtrlEnter, Key::CtrlEnterRepeat}));
  EXPECT_EQ(this->tk().ControlText(box), "\r\n") << "the key declined went on as a line break";
  this->tk().DestroyWindow(w);
}

// A timer fires once, from the loop that takes events then, the nested loop included; one asked
// for later than another fires after it.
TYPED_TEST_P(ToolkitContract, ATimerFiresOnceFromTheLoopRunningThen) {
  Window w = Window::None;
  w = this->Make({});
  this->tk().StartTimer(60, [this, &w] {
    this->log.push_back("late");
    this->tk().DestroyWindow(w);
  });
  this->tk().StartTimer(10, [this] { this->log.push_back("early"); });
  this->tk().RunUntilDestroyed(w);
  EXPECT_EQ(this->log, (std::vector<std::string>{"early", "late"}));
  this->backend.Later([this] { this->tk().PostQuit(0); });
  EXPECT_EQ(this->tk().RunEventLoop(), 0);
  EXPECT_EQ(this->log.size(), 2u) << "a timer fired twice";
}

REGISTER_TYPED_TEST_SUITE_P(ToolkitContract, AQuitEndsTheNestedLoopAndStaysQueuedForTheOuterLoop,
                            TheNestedLoopEndsWhenItsWindowIsDestroyedAndLeavesNoQuit,
                            ADeferredRequestIsTakenAfterWhatIsQueuedBeforeIt,
                            ADeferredRequestGoesWithItsWindowAndDestructionIsReportedOnce,
                            ACloseRequestIsOnlyReported,
                            APlacedWindowHasTheOuterSizeAskedForAroundTheSameFrame,
                            CtrlEnterIsOfferedFirstAndADeclinedOneReachesTheBox,
                            ATimerFiresOnceFromTheLoopRunningThen);

}  // namespace quwei::ui::testing
