/*
 * Walks a form's widgets depth first and puts one font family on those that show text. The point
 * size is set too when it is not 0. A grid gets the font on itself and on its header, and widgets
 * that are windows of their own are skipped with everything under them.
 */
#include "form_fonts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>

#include "data_grid.h"

namespace zl::app {

namespace {

// Starts from the widget's current font and changes only the family and the size, so weight,
// italics and the like stay as they were.
void SetFont(QWidget& widget, const QString& name, int size) {
  QFont font = widget.font();
  font.setFamily(name);
  if (size != 0) font.setPointSize(size);
  widget.setFont(font);
}

// True for a page of a tab widget.
bool IsTabPage(const QWidget& widget) {
  // A QTabWidget keeps its pages in an inner QStackedWidget. A page is therefore a widget whose
  // parent is a stack, whose own parent is a tab widget that lists it.
  const QWidget* stack = widget.parentWidget();
  const auto* tabs =
      stack != nullptr ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
  return tabs != nullptr && qobject_cast<const QStackedWidget*>(stack) != nullptr &&
         tabs->indexOf(const_cast<QWidget*>(&widget)) >= 0;
}

bool TakesFont(const QWidget& widget) {
  return qobject_cast<const QGroupBox*>(&widget) != nullptr ||
         qobject_cast<const QLabel*>(&widget) != nullptr ||
         qobject_cast<const QAbstractButton*>(&widget) != nullptr ||
         qobject_cast<const QComboBox*>(&widget) != nullptr ||
         qobject_cast<const QListWidget*>(&widget) != nullptr ||
         qobject_cast<const QTableView*>(&widget) != nullptr || IsTabPage(widget);
}

}  // namespace

void TFormFonts::ApplyFont(QWidget& form, const QString& name, int /*charset*/, int size) const {
  ApplyToChildren(form, name, size);
}

void TFormFonts::ApplyToChildren(QWidget& parent, const QString& name, int size) const {
  for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Dialogs and menus that the form owns are windows of their own.
    if (child->isWindow()) continue;
    // The walk does not go below a grid: the grid and its header get the font directly, and its
    // inner widgets inherit it.
    if (auto* grid = qobject_cast<TDBGrid*>(child)) {
      SetFont(*grid, name, size);
      SetFont(*grid->horizontalHeader(), name, size);
      continue;
    }
    if (TakesFont(*child)) SetFont(*child, name, size);
    ApplyToChildren(*child, name, size);
  }
}

}  // namespace zl::app
