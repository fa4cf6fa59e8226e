// The tests of the Qt backend run on Qt's offscreen platform: real widgets and real events, no
// display needed. One QApplication for the whole program, as in quwei.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  // A death test runs in a fresh copy of this program, with its own QApplication.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
