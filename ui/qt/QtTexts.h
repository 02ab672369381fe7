// Qt's own texts (standard buttons, the file dialog) in the window's language.
#pragma once

class QCoreApplication;

namespace veldmark::ui {

// Installs Qt's Japanese translation on the application, whatever the locale: the window's
// texts are Japanese, and its messages name the buttons as [はい] and [いいえ]. False when the
// translation is not installed (the buttons then read in English).
bool InstallJapaneseQtTexts(QCoreApplication& application);

}  // namespace veldmark::ui
