#pragma once
#include <cstdint>
#include <functional>

#include <QMessageBox>
#include <QString>

namespace corvane {

// Message boxes carry the application title ("Upload/Download") as their
// caption. Tests replace the presenter to record the texts instead of
// showing modal boxes; the presenter returns the button chosen.
using MessagePresenter = std::function<QMessageBox::StandardButton(
    QWidget* parent, const QString& text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)>;

QMessageBox::StandardButton AppMessageBox(QWidget* parent, const QString& text,
    QMessageBox::Icon icon = QMessageBox::Warning,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok);
QMessageBox::StandardButton AppMessageBox(QWidget* parent, uint32_t stringId,
    QMessageBox::Icon icon = QMessageBox::Warning,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Installs a presenter (an empty one restores the real boxes); returns the
// one it replaces.
MessagePresenter SetMessagePresenter(MessagePresenter presenter);

} // namespace corvane
