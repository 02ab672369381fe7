// Builds a dialog's controls from its template: kind, text, place and tab order.
#pragma once

#include <QDialog>
#include <map>

#include "res/DialogTemplates.h"

namespace veldmark::ui {

// Creates every control of the template as a child of dialog, sized in pixels from the dialog
// font, gives the dialog the template's caption and fixed size, and chains the tab stops in
// template order. Controls with a text carry it as their accessible name.
std::map<int, QWidget*> BuildDialog(QDialog& dialog, const res::DialogTemplate& layout);

}  // namespace veldmark::ui
