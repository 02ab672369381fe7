// The program's message boxes: an error box (error icon, OK) and the one question (question
// icon, Yes and No), both titled with the program's name.
#pragma once

#include <QString>

class QWidget;

namespace veldmark::ui {

void ShowErrorBox(QWidget* owner, const QString& text);
bool AskYesNo(QWidget* owner, const QString& text);

}  // namespace veldmark::ui
