// Dialog units to pixels, from the dialog font's metrics as the templates' authors measured
// them: a horizontal unit is a quarter of the average character width, a vertical unit an
// eighth of the character height.
#pragma once

#include <QFont>
#include <QRect>

namespace veldmark::ui {

struct DialogBaseUnits {
    int x;  // average character width in pixels
    int y;  // character height in pixels
};

DialogBaseUnits BaseUnitsOf(const QFont& font);
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int width, int height);

// The template's font where it is installed, else a Japanese UI font of the same size.
QFont DialogFont(const char* face, int points);

}  // namespace veldmark::ui
