/*
 * Shows a transfer's progress in a non-modal dialog: a status line, the direction, a step count,
 * the bar and a Cancel button, all found by control id. Open re-initialises and shows it. OnStart
 * sets the direction and whether the operation may be aborted. Each OnPosition pushes the fields
 * to the controls and moves the bar. Cancel, Escape and the close box all pass through
 * OnCancelButton, which does nothing during a write. CloseDone closes without calling the abort
 * callback.
 */
#include "app/CProgressDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/CUploadApp.h"
#include "widgets/DialogHelpers.h"
#include "widgets/ExchangeRoutines.h"

namespace corvane {

namespace {

constexpr uint32_t IDS_RECEIVED = 4;
constexpr uint32_t IDS_SENT = 5;
constexpr uint32_t IDS_COMPLETED = 52;
constexpr int kStatusMaxChars = 100;

// Tags the widget with its dialog id so GetDlgItem and DDX_Text can find it by that id; returns it
// for chained construction.
template <class W>
W* WithId(W* widget, int id)
{
    SetDlgCtrlID(widget, id);
    return widget;
}

} // namespace

CProgressDlg::CProgressDlg(std::function<void()> abortOperation, QWidget* parent)
    : CDialogEx(parent)
    , m_abortOperation(std::move(abortOperation))
{
    setObjectName(QString::number(IDD));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* status = WithId(new QLabel, IDC_STATUS);
    status->setAlignment(Qt::AlignCenter);
    status->setMinimumWidth(300);
    m_progress = WithId(new CTextProgressCtrl, IDC_PROGRESS);
    m_progress->setMinimumHeight(22);
    auto* direction = WithId(new QLabel(QStringLiteral("Received")), IDC_DIRECTION);
    auto* steps = WithId(new QLabel, IDC_STEPS);
    steps->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_btnCancel = WithId(new QPushButton(QStringLiteral("Cancel")), IDC_CANCEL);
    m_btnCancel->setDefault(true);
    // A write hides it; the dialog keeps its size.
    QSizePolicy keep = m_btnCancel->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_btnCancel->setSizePolicy(keep);

    auto* row = new QHBoxLayout;
    row->addWidget(direction);
    row->addStretch(1);
    row->addWidget(steps);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnCancel);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status);
    layout->addLayout(row);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    connect(m_btnCancel, &QPushButton::clicked, this, &CProgressDlg::OnCancelButton);
    // Runs last because it uses m_progress and the controls tagged above.
    OnInitDialog();
}

void CProgressDlg::OnInitDialog()
{
    UpdateData(false);
    setWindowTitle(g_ProductName);
    m_progress->SetProgressId(0, 0, 100, 1);
    // Reset on every Open, so a CloseDone or an earlier abort does not block aborting the next
    // read.
    m_bAbortAllowed = 1;
    m_bUpload = 0;
    m_strReceived = LoadResQString(IDS_RECEIVED);
    m_strSent = LoadResQString(IDS_SENT);
}

void CProgressDlg::DoDataExchange(DataExchange* pDX)
{
    DDX_Text(pDX, IDC_STATUS, m_strStatus);
    // Only text read back from the control is cut, to its first 100 characters; a 150-character
    // status keeps 100.
    if (pDX->m_bSaveAndValidate)
        m_strStatus.truncate(kStatusMaxChars);
    DDX_Text(pDX, IDC_STEPS, m_nSteps);
}

void CProgressDlg::OnCancel()
{
    // Clearing the flag before the callback means a second cancel never aborts again.
    if (m_bAbortAllowed) {
        m_bAbortAllowed = 0;
        if (m_abortOperation)
            m_abortOperation();
    }
    // Marks the close as the dialog's own, so closeEvent passes it to the base class instead of
    // treating it as the close box.
    m_closing = true;
    done(QDialog::Rejected);
    m_closing = false;
}

void CProgressDlg::Open()
{
    // Initialised anew each time, because the same dialog is reused for every operation.
    OnInitDialog();
    show();
    raise();
    activateWindow();
}

void CProgressDlg::OnStart(bool upload)
{
    m_nSteps = 0;
    m_bUpload = upload;
    m_progress->setWindowTitle(LoadResQString(IDS_COMPLETED));
    m_progress->SetTextMode();
    m_progress->m_bShowPercent = 1;
    m_btnCancel->setVisible(!upload);
    SetWindowText(GetDlgItem(IDC_DIRECTION), upload ? m_strSent : m_strReceived);
    // A write is not interrupted from here.
    m_bAbortAllowed = !upload;
    // The count of the operation before is not left on show.
    UpdateData(false);
}

void CProgressDlg::OnPosition(int position)
{
    // The controls are filled before the increment, so they show the reports received before this
    // one: the first report shows 0 and leaves m_nSteps at 1.
    UpdateData(false);
    m_progress->SetPos(position);
    ++m_nSteps;
}

void CProgressDlg::OnCancelButton()
{
    if (m_bUpload)
        return;
    OnCancel();
}

void CProgressDlg::CloseDone()
{
    // With abort disallowed, OnCancel only closes; the operation has already ended.
    m_bAbortAllowed = 0;
    m_btnCancel->setEnabled(true);
    OnCancel();
}

void CProgressDlg::reject()
{
    // Escape.
    OnCancelButton();
}

void CProgressDlg::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        CDialogEx::closeEvent(event);
        return;
    }
    // The close box: a read is aborted; a write is not interrupted and its
    // dialog stays until the write reports its end.
    event->ignore();
    OnCancelButton();
}

} // namespace corvane
