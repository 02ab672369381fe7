#include "ui/qt/DialogUnits.h"

#include <QFontMetrics>
#include <QStringList>

namespace veldmark::ui {

namespace {

// a * b / c, rounded to the nearest whole number.
int MulDiv(int a, int b, int c) {
    return (a * b + c / 2) / c;
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(alphabet / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int width, int height) {
    return QRect(MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(width, units.x, 4),
                 MulDiv(height, units.y, 8));
}

QFont DialogFont(const char* face, int points) {
    QFont font;
    // Proportional kana, as the template's own font has, keep the texts within their controls.
    font.setFamilies(QStringList{QString::fromUtf8(face), QStringLiteral("IPAPGothic"),
                                 QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP")});
    font.setPointSize(points);
    return font;
}

}  // namespace veldmark::ui
