/*
 * Builds the About box from its template, then sets the icon's picture and the version line by
 * control id.
 */
#include "ui/qt/CAboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "res/DialogTemplates.h"
#include "ui/qt/DialogBuilder.h"

#ifndef VELDMARK_VERSION
// Must be a string literal, since QStringLiteral takes nothing else.
#define VELDMARK_VERSION "0"
#endif

namespace veldmark::ui {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    const auto controls = BuildDialog(*this, res::kAboutDialog);
    auto* icon = static_cast<QLabel*>(controls.at(res::about::kIcon));
    icon->setPixmap(QPixmap(QStringLiteral(":/res/veldmark.xpm")));
    auto* version = static_cast<QLabel*>(controls.at(res::about::kVersionLine));
    version->setText(QStringLiteral("Veldmark Version %1").arg(QStringLiteral(VELDMARK_VERSION)));
    // A name set by BuildDialog came from the template's text, so it is replaced along with the
    // text.
    version->setAccessibleName(version->text());
    connect(static_cast<QPushButton*>(controls.at(res::about::kOk)), &QPushButton::clicked, this,
            &QDialog::accept);
}

}  // namespace veldmark::ui
