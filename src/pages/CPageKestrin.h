#pragma once
#include "app/WindowMessageTarget.h"
#include "link/module/KestrinSettings.h"
#include "pages/CPropertyPage.h"

namespace corvane {

struct ProgramContext;

// The communicator-module page: the module's link, its settings and its
// firmware. Created by start-up before the sheet, which shows it as its
// fifth page.
class CPageKestrin : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int IDD = 168;
    explicit CPageKestrin(QWidget* parent = nullptr);
    ~CPageKestrin() override;

    KestrinSettings m_settings = KestrinDefaultSettings;      // as edited
    KestrinSettings m_savedSettings = KestrinDefaultSettings; // as last read from the module

    // The program's context: the module link threads post to this page from now on.
    void SetContext(ProgramContext& ctx);

    // The module commands the document forwards here.
    void StartConnect(int mode);
    void Disconnect();
    void StartReadSettings();
    void StartWriteSettings();
    void RunFirmwareUpdate();

protected:
    void customEvent(QEvent* event) override;
    // A message the module link threads posted; the handler owns lParam's block.
    virtual void OnWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam);

private:
    ProgramContext* m_pCtx = nullptr;
    WindowMessageTarget m_target{this};
};

} // namespace corvane
