// TAboutBox: the about box, with the product's name and version.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TAboutBox;
}

namespace zl::app {

// The version the about box shows.
inline constexpr char kProductVersion[] = "1.26";

// The form (about_box.ui): the product name, the version label and OK.
class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);
  ~TAboutBox() override;

  // Closes the box.
  void OkButtonClicked();

 protected:
  // Puts the version, after its word in the interface language, into
  // its label each time the box shows.
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::TAboutBox> ui_;
};

}  // namespace zl::app
