#pragma once
#include <array>

#include <QString>

#include "widgets/CDialogEx.h"
#include "app/CommandIds.h"

class QLineEdit;

namespace corvane {

// The six-digit password prompt of the start-up login and of a page
// switch: no caption, Enter confirms, Escape cancels.
class CLoginDlg : public CDialogEx {
    Q_OBJECT
public:
    static constexpr int IDD = 149;
    static constexpr int IDC_PASSWORD = 1698;
    explicit CLoginDlg(QWidget* parent = nullptr);

    QString m_strPassword;

    void DoDataExchange(DataExchange* pDX) override;
    void accept() override;
    int exec() override;

protected:
    // Enter confirms, though the OK button is not shown.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_edit;
};

// Changes the page passwords: the five are shown, only the one of the page
// on screen can be edited.
class CNewPassDlg : public CDialogEx {
    Q_OBJECT
public:
    static constexpr int IDD = 150;
    static constexpr int IDC_FIRST_PASSWORD = 1703;
    // `editablePage` is the page on screen (-1: none).
    CNewPassDlg(int editablePage, QWidget* parent = nullptr);

    std::array<QString, kPageCount> m_strPassword;

    void DoDataExchange(DataExchange* pDX) override;
    QLineEdit* PasswordEdit(int page) const { return m_edits[static_cast<size_t>(page)]; }
    int exec() override;
    void accept() override;

private:
    std::array<QLineEdit*, kPageCount> m_edits{};
    std::array<QString, kPageCount> m_shown;
};

// Product name, version and legal text.
class CAboutDlg : public CDialogEx {
    Q_OBJECT
public:
    static constexpr int IDD = 100;
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace corvane
