/*
 * Shows modal boxes that return once they are closed; owner may be null when no window exists yet.
 */
#include "ui/qt/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace veldmark::ui {

void ShowErrorBox(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                    owner);
    box.exec();
}

bool AskYesNo(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                    QMessageBox::Yes | QMessageBox::No, owner);
    // Enter answers Yes; Escape or closing the box counts as No.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace veldmark::ui
