#pragma once
#include <cstdint>
#include <functional>

#include <QString>

#include "widgets/CTextProgressCtrl.h"
#include "widgets/CDialogEx.h"

class QPushButton;

namespace corvane {

// The transfer progress dialog: status text, direction ("Recebido" or
// "Enviado"), the number of progress steps and the bar with its percentage.
// The main window drives it from the session's progress messages. During a
// read, Cancel, Escape and the close box abort the operation (once); during
// a write all three are ignored and the dialog stays until the write ends.
// Aborting drops the running operation only: an operation that has already
// ended is not aborted, and the session stays online either way.
class CProgressDlg : public CDialogEx {
    Q_OBJECT
public:
    enum {
        IDD = 126,
        IDC_PROGRESS = 1003,
        IDC_CANCEL = 2,
        IDC_STATUS = 1004,
        IDC_DIRECTION = 444,
        IDC_STEPS = 445,
    };

    // `abortOperation` asks the session to drop the operation it runs.
    explicit CProgressDlg(std::function<void()> abortOperation, QWidget* parent = nullptr);

    void DoDataExchange(DataExchange* pDX) override;

    uint8_t m_bAbortAllowed = 1;
    std::function<void()> m_abortOperation;
    CTextProgressCtrl* m_progress = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QString m_strStatus;
    uint8_t m_bUpload = 0;
    int m_nSteps = 0;
    QString m_strReceived;
    QString m_strSent;

    // The close box and the dialog's cancel: aborts once when allowed, then closes.
    void OnCancel();
    // Cancel and Escape: ignored while a write runs.
    void OnCancelButton();
    // An operation starts: direction, Cancel (reads only), the bar's percentage from 0.
    void OnStart(bool upload);
    // A progress report: the controls show the count so far, then the bar moves.
    void OnPosition(int position);
    // The close without abort that ends an operation.
    void CloseDone();
    // Shown for an operation's first status: initialised anew, then shown
    // over the program without waiting here.
    void Open();

protected:
    void OnInitDialog();
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_closing = false;
};

} // namespace corvane
