#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>

namespace corvane {

class DataExchangeHost;

// Thrown by DataExchange::Fail; UpdateData catches it and returns false.
struct DataExchangeFailure {};

// One exchange between a dialog's members and its controls: loading
// (member to control) or saving with validation (control to member).
class DataExchange {
public:
    DataExchange(DataExchangeHost* dialog, bool saveAndValidate);

    bool m_bSaveAndValidate;
    DataExchangeHost* m_pDlgWnd;

    QWidget* Dialog() const;
    // Finds the control by id and remembers it as the control being
    // exchanged (the one a failure points at). Null when there is none.
    QWidget* PrepareCtrl(int id);
    QWidget* PrepareEditCtrl(int id) { return PrepareCtrl(id); }
    QWidget* LastControl() const { return m_lastControl; }
    // The control the exchange stopped at; null while nothing failed.
    QWidget* FailedControl() const { return m_failedControl; }

    // Stops the exchange: the focus goes to the control being exchanged
    // (its text selected) and UpdateData returns false.
    [[noreturn]] void Fail();

private:
    QPointer<QWidget> m_lastControl;
    QPointer<QWidget> m_failedControl;
};

// What a dialog or page adds to exchange its members with its controls.
class DataExchangeHost {
public:
    virtual ~DataExchangeHost() = default;

    // Runs DoDataExchange; false when a saving exchange failed.
    bool UpdateData(bool bSaveAndValidate = true);
    virtual void DoDataExchange(DataExchange* pDX);
    // The widget whose children the exchange reaches by id.
    virtual QWidget* ExchangeWidget() = 0;

    QWidget* GetDlgItem(int id);
    // The control the last failed exchange stopped at (null after a
    // successful one).
    QWidget* LastFailedControl() const { return m_lastFailed; }

private:
    QPointer<QWidget> m_lastFailed;
};

// The framework's own routines. Saving a text that is no number shows
// 61712 (int) or 61719 (unsigned) and fails; DDV_MaxChars shows 61716 and
// DDV_MinMaxInt 61714. Loading DDV_MaxChars limits the edit's length.
void DDX_Text(DataExchange* pDX, int id, QString& value);
void DDX_Text(DataExchange* pDX, int id, int& value);
void DDX_Text(DataExchange* pDX, int id, unsigned int& value);
void DDX_Check(DataExchange* pDX, int id, int& value);     // 0, 1, 2 (partly)
void DDX_CBIndex(DataExchange* pDX, int id, int& index);   // -1: none
void DDV_MaxChars(DataExchange* pDX, const QString& value, int nChars);
void DDV_MinMaxInt(DataExchange* pDX, int value, int minVal, int maxVal);

// The checks the framework makes on a number typed into an edit:
// blanks around it allowed, nothing else; false when it is no number or
// does not fit.
bool ParseIntText(const QString& text, int& value);
bool ParseUIntText(const QString& text, unsigned int& value);

} // namespace corvane
