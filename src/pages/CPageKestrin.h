#pragma once
#include "link/module/KestrinSettings.h"
#include "pages/CPropertyPage.h"

namespace corvane {

// The communicator-module page: the module's link, its settings and its
// firmware. Created by start-up before the sheet, which shows it as its
// fifth page.
class CPageKestrin : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int IDD = 168;
    explicit CPageKestrin(QWidget* parent = nullptr);

    KestrinSettings m_settings = KestrinDefaultSettings;      // as edited
    KestrinSettings m_savedSettings = KestrinDefaultSettings; // as last read from the module
};

} // namespace corvane
