/*
 * Tests the Qt implementation of the OS host. The progress calls open, step, replace and free a
 * single progress window. Message boxes take their buttons, default and Escape button, icon and
 * plain text from the engine's kinds. A clicked or dismissed box maps back to an answer.
 * RequestEnd ends the event loop with its code, ProcessEvents runs pending events, and the wait
 * cursor is a single override cursor. Timers answer the modal boxes once they are up.
 */
#include "qthost.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/os/testing.h"

namespace zl::dataset {
namespace {

using zl::os::MessageAnswer;
using zl::os::MessageButtons;
using zl::os::MessageIcon;

// Each test installs a fresh Qt host and leaves the silent one behind.
class QtHostTest : public ::testing::Test {
 protected:
  // Resetting first clears what an earlier test left. Teardown resets again before host_ is
  // destroyed, so the global host never points at a dead object.
  void SetUp() override {
    zl::os::ResetOsState();
    zl::os::SetHost(&host_);
  }
  void TearDown() override { zl::os::ResetOsState(); }

  QtHost host_;
};

TEST_F(QtHostTest, ProgressCallsCreateStepAndFreeTheProgressWindow) {
  EXPECT_EQ(host_.Progress(), nullptr);
  zl::os::Host().ProgressStep();  // nothing open: no effect

  zl::os::Host().ProgressBegin("Indexing article.mdx...");
  // A QPointer follows the window so that the host deleting it can be observed.
  QPointer<TProgressBarWindow> window = host_.Progress();
  ASSERT_FALSE(window.isNull());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Indexing article.mdx...");
  EXPECT_EQ(window->Bar().size(), 100u);

  for (int i = 0; i < 3; ++i) zl::os::Host().ProgressStep();
  // Each step takes one bar off the 100.
  EXPECT_EQ(window->Bar().size(), 97u);

  // A second begin replaces the open window.
  zl::os::Host().ProgressBegin("Indexing caf\xe9.mdx...");
  // The old window is deleted, not just hidden, as the null QPointer shows.
  EXPECT_TRUE(window.isNull());
  window = host_.Progress();
  ASSERT_FALSE(window.isNull());
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Indexing caf\u00e9.mdx..."));

  zl::os::Host().ProgressEnd();
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(host_.Progress(), nullptr);
  zl::os::Host().ProgressEnd();  // already closed: no effect
}

// Buttons of each kind of box: what the user sees, the default and the one
// that Escape chooses.
struct ButtonsCase {
  MessageButtons buttons;
  QMessageBox::StandardButtons shown;
  QMessageBox::StandardButton default_button;
  QMessageBox::StandardButton escape_button;
};

TEST(MessageBox, BuildsButtonsDefaultAndEscape) {
  // In a box with Cancel, Escape chooses Cancel. In a yes/no box it chooses No, and in an
  // abort/retry/ignore box it chooses Abort. The default is the first button in each case.
  const ButtonsCase cases[] = {
      {MessageButtons::kOk, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
      {MessageButtons::kOkCancel, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
       QMessageBox::Cancel},
      {MessageButtons::kYesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
       QMessageBox::No},
      {MessageButtons::kYesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       QMessageBox::Yes, QMessageBox::Cancel},
      {MessageButtons::kRetryCancel, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry,
       QMessageBox::Cancel},
      {MessageButtons::kAbortRetryIgnore,
       QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort,
       QMessageBox::Abort},
  };
  for (const ButtonsCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.buttons));
    auto box = BuildMessageBox("t", "c", c.buttons, MessageIcon::kNone, nullptr);
    EXPECT_EQ(box->standardButtons(), c.shown);
    EXPECT_EQ(box->defaultButton(), box->button(c.default_button));
    EXPECT_EQ(box->escapeButton(), box->button(c.escape_button));
  }
}

TEST(MessageBox, BuildsTextsAndIcons) {
  auto box = BuildMessageBox(
      "Fichier \xab"
      "article.dbf\xbb introuvable",
      "Probl\xe8me", MessageButtons::kOk, MessageIcon::kStop, nullptr);
  EXPECT_EQ(box->text(), QString::fromUtf8("Fichier \u00abarticle.dbf\u00bb introuvable"));
  EXPECT_EQ(box->windowTitle(), QString::fromUtf8("Probl\u00e8me"));
  // Plain text format keeps markup-like characters in engine messages from being read as rich
  // text.
  EXPECT_EQ(box->textFormat(), Qt::PlainText);

  const std::pair<MessageIcon, QMessageBox::Icon> icons[] = {
      {MessageIcon::kNone, QMessageBox::NoIcon},
      {MessageIcon::kStop, QMessageBox::Critical},
      {MessageIcon::kQuestion, QMessageBox::Question},
      {MessageIcon::kWarning, QMessageBox::Warning},
      {MessageIcon::kInformation, QMessageBox::Information},
  };
  for (const auto& [icon, qt_icon] : icons) {
    EXPECT_EQ(BuildMessageBox("t", "c", MessageButtons::kOk, icon, nullptr)->icon(), qt_icon);
  }
}

TEST(MessageBox, AnswersForButtons) {
  EXPECT_EQ(AnswerForButton(QMessageBox::Yes, MessageButtons::kYesNoCancel), MessageAnswer::kYes);
  EXPECT_EQ(AnswerForButton(QMessageBox::No, MessageButtons::kYesNo), MessageAnswer::kNo);
  EXPECT_EQ(AnswerForButton(QMessageBox::Retry, MessageButtons::kRetryCancel),
            MessageAnswer::kRetry);
  EXPECT_EQ(AnswerForButton(QMessageBox::Ignore, MessageButtons::kAbortRetryIgnore),
            MessageAnswer::kIgnore);
  EXPECT_EQ(AnswerForButton(QMessageBox::Ok, MessageButtons::kOkCancel), MessageAnswer::kOk);
  // A box closed without one of its buttons declines.
  EXPECT_EQ(AnswerForButton(-1, MessageButtons::kYesNo), MessageAnswer::kNo);
  // Yes is not a button of an OK/Cancel box, so it declines with Cancel. A 0 result on an
  // abort/retry/ignore box gives Abort.
  EXPECT_EQ(AnswerForButton(QMessageBox::Yes, MessageButtons::kOkCancel), MessageAnswer::kCancel);
  EXPECT_EQ(AnswerForButton(0, MessageButtons::kAbortRetryIgnore), MessageAnswer::kAbort);
}

// Acts on the modal message box once it is up, as a user would; closes any
// modal window still up after a few seconds so that a test never waits for a
// user. Its timers go with it.
class ModalResponder {
 public:
  // Every 10 ms the poll timer looks for the active modal widget, acts only once that widget is a
  // message box, and then stops so the action runs once. After 5 seconds the safety timer closes
  // any modal widget still up. The lambdas capture this, so the responder must outlive the modal
  // call it serves.
  explicit ModalResponder(std::function<void(QMessageBox&)> act) {
    QObject::connect(&poll_, &QTimer::timeout, [this, act] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        poll_.stop();
        act(*box);
      }
    });
    poll_.start(10);
    QObject::connect(&safety_, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    safety_.start(5000);
  }

 private:
  QTimer poll_;
  QTimer safety_;
};

TEST_F(QtHostTest, ShowMessageReturnsTheChosenButton) {
  {
    // Each responder lives only for its own ShowMessage call, so an earlier action never reaches
    // the next box.
    ModalResponder user([](QMessageBox& box) { box.button(QMessageBox::Retry)->click(); });
    EXPECT_EQ(zl::os::Host().ShowMessage("Locked", "Table", MessageButtons::kRetryCancel,
                                         MessageIcon::kWarning),
              MessageAnswer::kRetry);
  }
  {
    // Rejecting the box, as Escape or closing it does, gives Cancel for a yes/no/cancel box.
    ModalResponder user([](QMessageBox& box) { box.reject(); });
    EXPECT_EQ(zl::os::Host().ShowMessage("Save?", "Table", MessageButtons::kYesNoCancel,
                                         MessageIcon::kQuestion),
              MessageAnswer::kCancel);
  }
}

TEST_F(QtHostTest, RequestEndEndsTheEventLoopWithTheCode) {
  EXPECT_FALSE(zl::os::Host().Terminating());
  // No event loop is running yet, so here RequestEnd only marks the host as terminating.
  zl::os::Host().RequestEnd(3);
  EXPECT_TRUE(zl::os::Host().Terminating());
  // Made before the loop runs, the request ends it as soon as it starts.
  QTimer safety;
  // The safety timer exits with 99, so a missed request fails the check instead of hanging the
  // test.
  QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  safety.start(5000);
  EXPECT_EQ(QApplication::exec(), 3);
}

TEST_F(QtHostTest, ProcessEventsRunsPendingEvents) {
  bool ran = false;
  QObject context;
  QTimer::singleShot(0, &context, [&ran] { ran = true; });
  // A zero-delay timer fires only through the event loop. ProcessEvents is called up to 100 times
  // and stops as soon as the timer has run.
  for (int i = 0; i < 100 && !ran; ++i) zl::os::Host().ProcessEvents();
  EXPECT_TRUE(ran);
}

TEST_F(QtHostTest, WaitCursorIsOneOverrideCursorUntilTheDefaultComesBack) {
  // The wait cursor is shown as a Qt override cursor with the wait shape.
  zl::os::Host().SetScreenCursor(zl::os::crSQLWait);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(zl::os::Host().ScreenCursor(), zl::os::crSQLWait);
  // Setting it again stacks nothing: one restore clears it.
  zl::os::Host().SetScreenCursor(zl::os::crSQLWait);
  zl::os::Host().SetScreenCursor(zl::os::crDefault);
  // Qt stacks override cursors, so no override left after a single restore shows that the second
  // wait call pushed nothing.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(zl::os::Host().ScreenCursor(), zl::os::crDefault);
}

}  // namespace
}  // namespace zl::dataset
