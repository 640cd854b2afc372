#pragma once
// Inside the library only (hidden): what the tests replace.
#include <QString>
#include <chrono>
#include <functional>

#include "platform/Timeouts.h"

class QUrl;
class QWidget;

namespace corvane::tabwright {

struct SaveRequest {
    QString filter;      // "PDF Files (*.pdf)"
    QString defaultName; // "document.pdf"
    QString suffix;      // "pdf"
};

struct ExportHooks {
    // The chosen full path; empty when the user cancelled.
    std::function<QString(QWidget* parent, const SaveRequest&)> askSavePath;
    std::function<void(const QUrl&)> openUrl;
    QString converterPath; // empty: Text2PDF in the program folder
    std::chrono::milliseconds converterWait = Timeouts{}.converterWait;
};

// The one set the export functions use; starts with the real dialog and opener.
ExportHooks& Hooks();

} // namespace corvane::tabwright
