// The storage engine's small windows: a message window sized to its text and
// a progress window built on it, shown while the table component builds an
// index.
#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <string>

class QFrame;
class QLabel;

namespace zl::dataset {

// TMessageWindow: a borderless, always-on-top, yellow window that shows one message
// (Windows-1252 text) in a panel sized to the text. With a window caption it
// takes a dialog border. It is centred over the window that was active when
// it was created, or over the screen when there was none.
class TMessageWindow : public QWidget {
  Q_OBJECT

 public:
  // Creates the hidden, empty window; `owner` (may be null) owns it as Qt
  // parent.
  explicit TMessageWindow(QWidget* owner);
  ~TMessageWindow() override;

  // Shows the window again with the current message, enlarging and
  // re-centring it when the text needs more room.
  void ShowMessage();
  // Makes `text` the message and shows it.
  void ShowMessage(const std::string& text);

  // Sets the window caption (Windows-1252); a non-empty caption gives the
  // window a dialog border at the next ShowMessage.
  void SetCaption(const std::string& caption);

  // The text shown (Windows-1252).
  const std::string& Message() const { return message_; }
  // The window the message is centred over; null when it is centred over the
  // screen (no window was active, or that window is gone).
  QWidget* CenterForm() const { return center_form_.data(); }
  // The outer size the window was last given (caption included).
  QSize OuterSize() const { return outer_size_; }
  // The panel that holds the message.
  const QLabel& TextPanel() const { return *text_panel_; }
  // The bevelled panel behind the message (shown only without a caption).
  const QFrame& OuterPanel() const { return *outer_panel_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Moves the window so that its outer size is centred over CenterForm or the
  // screen.
  void CenterWindow();

  QFrame* outer_panel_;  // owned by this window as Qt child
  QLabel* text_panel_;   // owned by this window as Qt child
  std::string message_;
  QPointer<QWidget> center_form_;
  QSize outer_size_{0, 0};
  bool dialog_border_ = false;
};

// TProgressBarWindow: a message window that shows a bar of 100 '|' characters
// losing one character per step and refilled once empty.
class TProgressBarWindow : public TMessageWindow {
  Q_OBJECT

 public:
  // Number of characters of a full bar.
  static constexpr size_t kBarLength = 100;

  // Creates the window with `caption` (for example "Indexing x.mdx...") and
  // shows the full bar.
  TProgressBarWindow(QWidget* owner, const std::string& caption);
  // Creates the window with the caption "Progress".
  explicit TProgressBarWindow(QWidget* owner);

  // Takes one character off the bar (refills an empty bar) and shows it.
  void Step();

  // The bar as shown.
  const std::string& Bar() const { return bar_; }

 private:
  std::string bar_;
};

}  // namespace zl::dataset
