/*
 * Tests the message and progress windows against a real form. A message window centres over the
 * active form, or over the primary screen when there is none. It grows and re-centres only when a
 * text needs more room, and switches between a frameless panel and a dialog border by caption. Its
 * owner frees it. The progress bar starts as 100 bars, each step shortens it, and a step on an
 * empty bar refills it.
 */
#include "message_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <memory>

namespace zl::dataset {
namespace {

// The position that centres a window of outer size `size` over `over`.
QPoint CentredOver(const QRect& over, const QSize& size) {
  // Example: a frame at x 101 that is 641 wide and a window 200 wide give x = 101 + 441/2 = 321,
  // with integer division.
  return {over.x() + (over.width() - size.width()) / 2,
          over.y() + (over.height() - size.height()) / 2};
}

// A test with an active form at a known place that the windows centre over.
class MessageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<QWidget>();
    form_->setGeometry(101, 77, 641, 403);
    form_->show();
    form_->activateWindow();
    // The form must be active before a message window is made, because the tests expect its
    // CenterForm to be this form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  std::unique_ptr<QWidget> form_;
};

TEST_F(MessageWindowTest, GrowsAndRecentresForWiderTextAndKeepsSizeForShorter) {
  TMessageWindow msg(nullptr);
  ASSERT_EQ(msg.CenterForm(), form_.get());
  EXPECT_FALSE(msg.isVisible());

  msg.ShowMessage("Reading");
  ASSERT_TRUE(msg.isVisible());
  const QSize first = msg.OuterSize();
  EXPECT_EQ(msg.size(), first);
  // Centring is measured against the form's frame geometry, borders included, not its client area.
  EXPECT_EQ(msg.pos(), CentredOver(form_->frameGeometry(), first));
  EXPECT_TRUE(msg.OuterPanel().isVisible());
  EXPECT_TRUE(msg.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(msg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  // The wider text makes the window grow, and growing re-centres it over the form.
  msg.ShowMessage("Reading a much longer line of text, caf\xe9 included");
  const QSize wider = msg.OuterSize();
  EXPECT_GT(wider.width(), first.width());
  EXPECT_EQ(msg.size(), wider);
  EXPECT_EQ(msg.pos(), CentredOver(form_->frameGeometry(), wider));
  EXPECT_EQ(msg.TextPanel().text(),
            QString::fromUtf8("Reading a much longer line of text, caf\u00e9 included"));
  // The text panel covers the whole window.
  EXPECT_EQ(msg.TextPanel().geometry(), msg.rect());

  // The window was moved away by the user: a shorter text neither resizes
  // nor re-centres it, but is shown.
  const QPoint moved = msg.pos() + QPoint(13, 9);
  msg.move(moved);
  msg.ShowMessage("Done");
  EXPECT_EQ(msg.OuterSize(), wider);
  EXPECT_EQ(msg.size(), wider);
  EXPECT_EQ(msg.pos(), moved);
  EXPECT_EQ(msg.TextPanel().text(), "Done");
  EXPECT_EQ(msg.Message(), "Done");

  // Without an argument the current message is shown again.
  msg.ShowMessage();
  EXPECT_EQ(msg.TextPanel().text(), "Done");
}

TEST_F(MessageWindowTest, TallerTextAloneEnlargesTheWindow) {
  TMessageWindow msg(nullptr);
  msg.ShowMessage("one line that is rather wide");
  const QSize first = msg.OuterSize();
  // Four short lines are narrower than the first text but taller, and the extra height alone is
  // enough to grow and re-centre the window.
  msg.ShowMessage("a\nb\nc\nd");
  EXPECT_GT(msg.OuterSize().height(), first.height());
  EXPECT_EQ(msg.pos(), CentredOver(form_->frameGeometry(), msg.OuterSize()));
}

TEST_F(MessageWindowTest, CaptionGivesDialogBorderAtLeastAsWideAsTheCaption) {
  TMessageWindow msg(nullptr);
  msg.ShowMessage("x");
  const QSize plain = msg.OuterSize();
  // With a caption the window gets a dialog border sized to fit the caption, and the outer panel
  // is hidden.
  msg.SetCaption("A caption far wider than the message itself");
  msg.ShowMessage();
  EXPECT_FALSE(msg.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(msg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(msg.isVisible());
  EXPECT_FALSE(msg.OuterPanel().isVisible());
  EXPECT_GT(msg.OuterSize().width(), plain.width());
  EXPECT_GT(msg.OuterSize().height(), plain.height());
  EXPECT_EQ(msg.pos(), CentredOver(form_->frameGeometry(), msg.OuterSize()));

  // Back to no caption: borderless again even though nothing grew.
  msg.SetCaption("");
  msg.ShowMessage();
  EXPECT_TRUE(msg.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(msg.isVisible());
  EXPECT_TRUE(msg.OuterPanel().isVisible());
}

TEST_F(MessageWindowTest, CentresOverTheScreenWhenItsFormIsGone) {
  TMessageWindow msg(nullptr);
  ASSERT_EQ(msg.CenterForm(), form_.get());
  // Destroying the form clears the window's reference to it, so centring falls back to the primary
  // screen.
  form_.reset();
  EXPECT_EQ(msg.CenterForm(), nullptr);
  msg.ShowMessage("after the form");
  EXPECT_EQ(msg.pos(), CentredOver(QGuiApplication::primaryScreen()->geometry(), msg.OuterSize()));
}

TEST(MessageWindow, CentresOverTheScreenWithoutActiveForm) {
  // No widget is active in this fixture-less test, so the window is made with no form to centre
  // over.
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  TMessageWindow msg(nullptr);
  EXPECT_EQ(msg.CenterForm(), nullptr);
  msg.ShowMessage("no form");
  EXPECT_EQ(msg.pos(), CentredOver(QGuiApplication::primaryScreen()->geometry(), msg.OuterSize()));
}

TEST(MessageWindow, OwnerFreesTheWindow) {
  auto owner = std::make_unique<QWidget>();
  // The QPointer turns null when its object is deleted, which shows that the owner deleted the
  // window along with itself. isWindow shows that the window stays top-level despite having an
  // owner.
  QPointer<TMessageWindow> msg = new TMessageWindow(owner.get());  // owned by `owner`
  msg->ShowMessage("owned");
  EXPECT_TRUE(msg->isWindow());
  owner.reset();
  EXPECT_TRUE(msg.isNull());
}

TEST(ProgressWindow, StepsEmptyTheBarAndRefillIt) {
  TProgressBarWindow progress(nullptr, "Indexing article.mdx...");
  EXPECT_EQ(progress.windowTitle(), "Indexing article.mdx...");
  EXPECT_TRUE(progress.isVisible());
  const std::string full(100, '|');
  EXPECT_EQ(progress.Bar(), full);
  EXPECT_EQ(progress.TextPanel().text(), QString::fromStdString(full));
  const QSize size = progress.OuterSize();

  progress.Step();
  EXPECT_EQ(progress.Bar(), std::string(99, '|'));
  EXPECT_EQ(progress.TextPanel().text(), QString::fromStdString(std::string(99, '|')));
  // The hundredth step empties the bar, and the next step refills it to 100.
  for (int i = 1; i < 100; ++i) progress.Step();
  EXPECT_EQ(progress.Bar(), "");
  progress.Step();
  EXPECT_EQ(progress.Bar(), full);
  EXPECT_EQ(progress.TextPanel().text(), QString::fromStdString(full));
  progress.Step();
  EXPECT_EQ(progress.Bar().size(), 99u);
  // A shrinking bar never changes the window's size.
  EXPECT_EQ(progress.OuterSize(), size);
}

TEST(ProgressWindow, DefaultCaption) {
  TProgressBarWindow progress(nullptr);
  EXPECT_EQ(progress.windowTitle(), "Progress");
  EXPECT_EQ(progress.Bar(), std::string(100, '|'));
}

}  // namespace
}  // namespace zl::dataset
