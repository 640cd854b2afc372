#pragma once
#include <QPoint>
#include <QWidget>

#include "widgets/DataExchange.h"
#include "model/PanelModel.h"

namespace corvane {

// Base of the five pages of the sheet. A page exchanges its values with its
// controls in DoDataExchange; the sheet loads a page when it comes forward
// and saves it when it is left (a failed save keeps it on screen).
class CPropertyPage : public QWidget, public DataExchangeHost {
    Q_OBJECT
public:
    // `templateId` names the page (its dialog template).
    explicit CPropertyPage(int templateId, QWidget* parent = nullptr);

    QWidget* ExchangeWidget() override { return this; }
    int TemplateId() const { return m_templateId; }

    // The page comes forward: creates its controls the first time
    // (OnInitDialog), then loads them from the values. False keeps the
    // previous page.
    virtual bool OnSetActive();
    // The page is left: saves and validates its controls into the values.
    // False keeps the page on screen.
    virtual bool OnKillActive();
    // Builds the controls; runs once, before the first exchange.
    virtual void OnInitDialog() {}
    bool IsInitialized() const { return m_initialized; }
    // Runs OnInitDialog once.
    void EnsureInitialized();

    // The image was decoded into the values: the controls show them again.
    virtual void OnValuesLoaded();
    // The panel model changed: the lists that depend on it are rebuilt.
    virtual void OnModelChanged(const PanelModelData&) {}

    // Where the hosting view was scrolled while this page was last shown.
    QPoint m_ptScroll;

signals:
    // The user changed a value on the page (typed, ticked, picked).
    void edited();

protected:
    // Every user change of a control under `root` is reported by edited(),
    // except on controls marked view-only.
    void WatchUserEdits(QWidget* root);
    // The control only chooses what the page shows or how the next command
    // runs; changing it edits nothing that the document keeps.
    static void SetViewOnly(QWidget* control);

private:
    int m_templateId;
    bool m_initialized = false;
};

} // namespace corvane
