// TFormFonts: puts one font on the controls of a form that show text.
#pragma once

#include <QString>

class QWidget;

namespace zl::app {

// Applies a font name to every group box, label, button (push, tool,
// radio, check), tab page, combo box, list, data grid (cells and titles)
// and other table view (the import's preview grid) of a form, depth first; the point size changes
// only when it is not 0. Other controls keep their fonts, except that Qt hands a parent's font down
// to children without a font of their own.
class TFormFonts {
 public:
  // `charset` is the character set of the language file; Qt chooses glyphs
  // by Unicode, so it has no effect.
  void ApplyFont(QWidget& form, const QString& name, int charset, int size) const;

 private:
  void ApplyToChildren(QWidget& parent, const QString& name, int size) const;
};

}  // namespace zl::app
