/*
 * Turns a dialog template into Qt widgets and returns them keyed by control id, so that callers
 * can look one up and cast it to its widget class. The font is set up first, because the pixel
 * size of a dialog unit is measured from it; the dialog's size and each control's rectangle follow
 * from those units. The widgets are children of the dialog, which deletes them; the map only
 * refers to them.
 */
#include "ui/qt/DialogBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "ui/qt/DialogUnits.h"

namespace veldmark::ui {

namespace {

using res::ControlKind;

// Callers cast these widgets by id without a check, so giving a kind another widget class means
// changing those casts too.
QWidget* MakeControl(const res::ControlTemplate& control, QDialog& dialog) {
    const QString text = QString::fromUtf8(control.text);
    switch (control.kind) {
        case ControlKind::DefaultPushButton:
        case ControlKind::PushButton: {
            auto* button = new QPushButton(text, &dialog);
            button->setDefault(control.kind == ControlKind::DefaultPushButton);
            return button;
        }
        case ControlKind::StaticLeft:
        case ControlKind::StaticRight:
        case ControlKind::Icon: {
            auto* label = new QLabel(text, &dialog);
            label->setAlignment(
                (control.kind == ControlKind::StaticRight ? Qt::AlignRight : Qt::AlignLeft) |
                Qt::AlignTop);
            return label;
        }
        case ControlKind::DropDownList: {
            auto* list = new QComboBox(&dialog);
            list->setEditable(false);
            list->setInsertPolicy(QComboBox::InsertAtBottom);
            return list;
        }
        case ControlKind::CheckBox:
            return new QCheckBox(text, &dialog);
        case ControlKind::Edit:
        case ControlKind::ReadOnlyEdit: {
            auto* edit = new QLineEdit(&dialog);
            edit->setReadOnly(control.kind == ControlKind::ReadOnlyEdit);
            return edit;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(&dialog);
            // Positions are percentages; QProgressBar ignores a value outside this range.
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            return bar;
        }
    }
    // A new kind needs a case above, since BuildDialog uses the returned widget at once.
    return nullptr;
}

}  // namespace

std::map<int, QWidget*> BuildDialog(QDialog& dialog, const res::DialogTemplate& layout) {
    const QFont font = DialogFont(layout.fontFace, layout.fontPoints);
    dialog.setFont(font);
    dialog.setWindowTitle(QString::fromUtf8(layout.caption));
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const DialogBaseUnits units = BaseUnitsOf(font);
    // With base units of 7 by 16 pixels, a template of 200 by 100 units becomes 350 by 200 pixels.
    dialog.setFixedSize(DialogUnitsToPixels(units, 0, 0, layout.width, layout.height).size());

    std::map<int, QWidget*> controls;
    QWidget* previousTabStop = nullptr;
    for (const res::ControlTemplate& control : layout.controls) {
        QWidget* widget = MakeControl(control, dialog);
        QRect place =
            DialogUnitsToPixels(units, control.x, control.y, control.width, control.height);
        if (control.kind == ControlKind::DropDownList) {
            // The template's height is the dropped list's; the closed box is one line high.
            auto* list = static_cast<QComboBox*>(widget);
            const int rowHeight = std::max(1, list->fontMetrics().height());
            // A drop height of 120 pixels with rows of 17 shows 7 entries; the outer max keeps at
            // least one.
            list->setMaxVisibleItems(std::max(1, place.height() / rowHeight));
            place.setHeight(list->sizeHint().height());
        }
        // Widening keeps the left edge and moves the right one, which would shift right-aligned
        // text, so StaticRight is left out.
        const bool growsWithText =
            control.kind == ControlKind::StaticLeft || control.kind == ControlKind::CheckBox;
        if (growsWithText && widget->sizeHint().width() > place.width()) {
            // Another font than the template's may need more room: a text is never cut.
            place.setWidth(widget->sizeHint().width());
        }
        widget->setGeometry(place);
        if (control.text[0] != '\0') {
            widget->setAccessibleName(QString::fromUtf8(control.text));
        }
        // A control that is no tab stop takes no focus from a click either.
        widget->setFocusPolicy(control.tabStop ? Qt::StrongFocus : Qt::NoFocus);
        if (control.tabStop) {
            // Linked in pairs: stops A, B and C give A to B, then B to C.
            if (previousTabStop != nullptr) {
                QWidget::setTabOrder(previousTabStop, widget);
            }
            previousTabStop = widget;
        }
        // If two controls share an id, the map keeps the later one; the earlier stays on the
        // dialog but can't be looked up.
        controls[control.id] = widget;
    }
    return controls;
}

}  // namespace veldmark::ui
