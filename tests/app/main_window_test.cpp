#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "uprincip.h"

namespace {

TEST(MainWindow, OpensAndClosesOffscreen) {
  QApplication::setApplicationName("Zebrolith");
  TFprincip window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), "Zebrolith");
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
