#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "uprincip.h"

namespace {

// The Qt application object lives for the whole test program.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

TEST(MainWindow, OpensAndClosesOffscreen) {
  App();
  QApplication::setApplicationName("Zebrolith");
  TFprincip window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), "Zebrolith");
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
