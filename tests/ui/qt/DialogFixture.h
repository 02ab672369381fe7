// A main dialog on a fake board with boards 2 and 10, built in a folder of its own so that its
// settings file is the test's.
#pragma once

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "session/Startup.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/TempDir.h"
#include "ui/qt/QtMainDialog.h"

namespace veldmark::test {

class DialogTest : public ::testing::Test {
  protected:
    DialogTest() {
        startup.boardNumbers[0] = 2;
        startup.boardNumbers[1] = 10;
        startup.boardCount = 2;
    }

    ui::QtMainDialog& dialog() {
        if (!dialog_) {
            dialog_ = std::make_unique<ui::QtMainDialog>(startup, device);
        }
        return *dialog_;
    }
    template <typename T>
    T* get(int id) {
        return dialog().controlAs<T>(id);
    }
    void Click(int id) { get<QAbstractButton>(id)->click(); }

    TempDir dir;
    InDirectory here{dir.path()};
    FakeDevice device;
    StartupFindings startup;

  private:
    std::unique_ptr<ui::QtMainDialog> dialog_;
};

// Answers the first visible top-level widget of type T from the event loop while a modal call
// is under way; answers that same widget again on the next ticks for as long as it stays open
// (a file dialog may still be reading its folder when first answered). Keep the result alive
// for as long as the answer may be needed.
template <typename T>
[[nodiscard]] std::unique_ptr<QTimer> AnswerWhenShown(std::function<void(T*)> answer,
                                                      int intervalMs = 20) {
    struct State {
        QPointer<T> target;
        bool found = false;
    };
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(intervalMs);
    auto state = std::make_shared<State>();
    QTimer* ticking = timer.get();
    QObject::connect(ticking, &QTimer::timeout, [ticking, answer, state] {
        if (!state->found) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* widget = qobject_cast<T*>(top); widget && widget->isVisible()) {
                    state->target = widget;
                    state->found = true;
                    break;
                }
            }
            if (!state->found) {
                return;
            }
        } else if (state->target.isNull() || !state->target->isVisible()) {
            ticking->stop();
            return;
        }
        answer(state->target.data());
    });
    timer->start();
    return timer;
}

}  // namespace veldmark::test
