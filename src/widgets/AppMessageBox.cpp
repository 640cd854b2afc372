/*
 * Shows modal message boxes whose caption is the string-table title, or hands them to an installed
 * presenter instead; the presenter is one function-local static shared by both overloads and the
 * setter.
 */
#include "widgets/AppMessageBox.h"

#include "widgets/DialogHelpers.h"

namespace corvane {
namespace {

constexpr uint32_t kAppTitle = 57344;

MessagePresenter& Presenter()
{
    static MessagePresenter presenter;
    return presenter;
}

} // namespace

QMessageBox::StandardButton AppMessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon,
    QMessageBox::StandardButtons buttons)
{
    // An empty std::function tests false, so the real box is shown.
    if (Presenter())
        return Presenter()(parent, text, icon, buttons);
    QMessageBox box(icon, LoadResQString(kAppTitle), text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton AppMessageBox(QWidget* parent, uint32_t stringId, QMessageBox::Icon icon,
    QMessageBox::StandardButtons buttons)
{
    return AppMessageBox(parent, LoadResQString(stringId), icon, buttons);
}

MessagePresenter SetMessagePresenter(MessagePresenter presenter)
{
    MessagePresenter old = std::move(Presenter());
    Presenter() = std::move(presenter);
    return old;
}

} // namespace corvane
