#pragma once
#include <QWidget>

#include "widgets/DataExchange.h"
#include "document/PageValues.h"
#include "model/PanelModel.h"

namespace corvane {

class CListCtrlEx;

// Control ids of the reporting dialog (each is also the control's objectName).
enum ReportControl : int {
    IDC_RESTORE_MODE = 2301,
    IDC_DISARM_REPORT = 2302,
    IDC_SPLIT_MODE = 2303,
    IDC_ACCOUNT1 = kIdcAccount1,
    IDC_PHONE1 = kIdcPhone1,
    IDC_ACCOUNT2 = kIdcAccount2,
    IDC_PHONE2 = kIdcPhone2,
    IDC_FORMAT1 = kIdcFormat1,
    IDC_FORMAT2 = kIdcFormat2,
    IDC_CODE_MODE = 2310,
    IDC_GROUP_REPORTING = 2314,
    IDC_LABEL_RESTORE = 2315,
    IDC_LABEL_DISARM = 2316,
    IDC_TEST_ONLY_ARMED = 2317,
    IDC_DIALER_ENABLED = 2318,
    IDC_FIRST_ALARM_ONLY = 2319,
    IDC_REPORT_STAY_BYPASS = 2320,
    IDC_4X2_USERS_AS_F = 2321,
    IDC_LABEL_STATION1 = 2322,
    IDC_LABEL_STATION2 = 2323,
    IDC_FRAME_STATION1 = 2324,
    IDC_LABEL_FORMAT1 = 2325,
    IDC_REPORT_GROUP1 = 2326, // to 2329
    IDC_FRAME_STATION2 = 2330,
    IDC_LABEL_FORMAT2 = 2331,
    IDC_REPORT_GROUP2 = 2332, // to 2335
    IDC_GROUP_CODES = 2336,
    IDC_LABEL_CODE_MODE = 2337,
    IDC_LABEL_AA = 2338,
    IDC_LABEL_DISABLE_EVENT = 2339,
    IDC_CODES = kIdcCodeList,
};

// The digital communicator settings of the installer programming: whether
// and how the panel reports to the two monitoring stations, and the report
// code of every event in Contact ID and 4x2 form. It shows as one more group
// of the installer page.
class CReportDlg : public QWidget, public DataExchangeHost {
    Q_OBJECT
public:
    static constexpr int IDD = 152;
    // Columns of the event code list.
    static constexpr int kColumnName = 0;
    static constexpr int kColumnShort = 1;
    static constexpr int kColumnCid = 2;
    static constexpr int kColumn4x2 = 3;

    explicit CReportDlg(ReportValues& values, QWidget* parent = nullptr);

    QWidget* ExchangeWidget() override { return this; }

    // Builds the controls and fills the code list; then a loading exchange.
    void OnInitDialog();
    bool IsInitialized() const { return m_listCodes != nullptr; }
    void DoDataExchange(DataExchange* pDX) override;

    // Enables the station controls from the controls' current state.
    void UpdateDialerControls();
    // Rebuilds the rows of the code list when the model's event table is
    // not the one shown; the codes come with the next loading exchange.
    void FillEventCodeList();
    // The panel model changed: the code list follows it.
    void OnModelChanged(const PanelModelData& model);

    ReportValues& m_values;
    CListCtrlEx* m_listCodes = nullptr;

private:
    void BuildControls();

    PanelModelData m_model;
    const ReportEventSet* m_shownTable = nullptr; // the table the rows were made for
};

} // namespace corvane
