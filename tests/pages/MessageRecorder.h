/*
 * Swaps in a presenter that appends each text to `texts` and answers Ok, and puts back the earlier
 * presenter when destroyed. Copying is deleted so that restore runs only once.
 */
#pragma once
// Message boxes recorded as texts instead of shown.
#include <QStringList>

#include "widgets/AppMessageBox.h"

namespace corvane::testing {

struct MessageRecorder {
    QStringList texts;
    MessagePresenter previous;

    MessageRecorder()
    {
        previous = SetMessagePresenter([this](QWidget*, const QString& text, QMessageBox::Icon,
                                              QMessageBox::StandardButtons) {
            texts << text;
            return QMessageBox::Ok;
        });
    }
    ~MessageRecorder() { SetMessagePresenter(previous); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
};

} // namespace corvane::testing
