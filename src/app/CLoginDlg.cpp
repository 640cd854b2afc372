/*
 * Builds the password dialogs and the about box. MakePasswordEdit makes each password edit: digits
 * only, at most six characters, and masked. MakeButtons gives OK and Cancel, wired to accept and
 * reject. CLoginDlg reads one password through DoDataExchange and confirms on Enter even though
 * its buttons are hidden. CNewPassDlg shows one edit per page and enables only the chosen one. On
 * accept it puts back the values of the disabled fields and refuses an entry that is neither empty
 * nor six digits. CAboutDlg only lays out texts and an OK button.
 */
#include "app/CLoginDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include "widgets/AppMessageBox.h"
#include "app/CUploadApp.h"
#include "widgets/DialogHelpers.h"

namespace corvane {
namespace {

constexpr int kPasswordLength = 6;

QLineEdit* MakePasswordEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    SetDlgCtrlID(edit, id);
    edit->setEchoMode(QLineEdit::Password);
    // The validator lets through only digits. With the maximum length, an entry is 0 to 6 digits.
    // Whether it is exactly six is checked on accept or by the caller.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setMaxLength(kPasswordLength);
    return edit;
}

// OK (1) and Cancel (2) with the string-table texts.
QDialogButtonBox* MakeButtons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    SetDlgCtrlID(ok, 1);
    SetDlgCtrlID(cancel, 2);
    ok->setText(LoadResQString(1));
    cancel->setText(LoadResQString(2));
    // OK is the default button, so Enter picks it wherever the box is shown.
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// ---- CLoginDlg ----

CLoginDlg::CLoginDlg(QWidget* parent)
    : CDialogEx(parent)
    , m_edit(MakePasswordEdit(this, IDC_PASSWORD))
{
    setObjectName(QString::number(IDD));
    // Frameless and kept on top, so the prompt has no caption and stays above the main window.
    // Application-modal blocks input to every other window while it is open.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    auto* frame = new QVBoxLayout(this);
    auto* label = new QLabel(LoadResQString(116), this);
    SetDlgCtrlID(label, 116);
    frame->addWidget(label);
    frame->addWidget(m_edit);
    QDialogButtonBox* buttons = MakeButtons(this);
    // They exist for Enter and Escape but are not shown.
    buttons->hide();
    frame->addWidget(buttons);
    // Only the width is fixed; the height follows the label and the edit.
    setFixedWidth(160);
}

void CLoginDlg::DoDataExchange(DataExchange* pDX)
{
    // DDX_Text moves the text between the edit and m_strPassword in the direction UpdateData asks.
    // DDV_MaxChars then holds it to six characters.
    DDX_Text(pDX, IDC_PASSWORD, m_strPassword);
    DDV_MaxChars(pDX, m_strPassword, kPasswordLength);
}

int CLoginDlg::exec()
{
    // The same dialog serves every try: it shows the last entry again.
    UpdateData(false);
    // The last entry is selected, so typing replaces it at once.
    m_edit->selectAll();
    m_edit->setFocus();
    return CDialogEx::exec();
}

void CLoginDlg::keyPressEvent(QKeyEvent* event)
{
    // Both Return and keypad Enter confirm. Every other key, Escape included, goes on to
    // CDialogEx.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    CDialogEx::keyPressEvent(event);
}

void CLoginDlg::accept()
{
    // If the exchange fails, the dialog stays open.
    if (UpdateData(true))
        CDialogEx::accept();
}

// ---- CNewPassDlg ----

CNewPassDlg::CNewPassDlg(int editablePage, QWidget* parent)
    : CDialogEx(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(LoadResQString(59));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    const QStringList names = LoadResQString(117).split(QLatin1Char('\n'));
    for (int page = 0; page < kPageCount; ++page) {
        // The labels come from one string-table text split at newlines, one line per page in page
        // order. A missing line leaves that label blank.
        auto* label = new QLabel(page < names.size() ? names[page] : QString(), group);
        if (page == 0)
            SetDlgCtrlID(label, 117);
        QLineEdit* edit = MakePasswordEdit(group, IDC_FIRST_PASSWORD + page);
        // Only the edit of `editablePage` is enabled. -1 matches no page, so then every field is
        // read-only.
        edit->setEnabled(page == editablePage);
        m_edits[static_cast<size_t>(page)] = edit;
        grid->addWidget(label, page, 0);
        grid->addWidget(edit, page, 1);
    }
    layout->addWidget(group);
    layout->addWidget(MakeButtons(this));
}

void CNewPassDlg::DoDataExchange(DataExchange* pDX)
{
    for (int page = 0; page < kPageCount; ++page) {
        DDX_Text(pDX, IDC_FIRST_PASSWORD + page, m_strPassword[static_cast<size_t>(page)]);
        DDV_MaxChars(pDX, m_strPassword[static_cast<size_t>(page)], kPasswordLength);
    }
}

int CNewPassDlg::exec()
{
    // Kept so accept can put back the fields that could not be edited.
    m_shown = m_strPassword;
    UpdateData(false);
    return CDialogEx::exec();
}

void CNewPassDlg::accept()
{
    // UpdateData(true) reads back all five edits, the disabled ones too.
    if (!UpdateData(true))
        return;
    // A field that cannot be edited gives back what it was given, though its
    // edit cannot hold it (a profile edited by hand).
    for (int page = 0; page < kPageCount; ++page)
        if (!m_edits[static_cast<size_t>(page)]->isEnabled())
            m_strPassword[static_cast<size_t>(page)] = m_shown[static_cast<size_t>(page)];
    // An empty entry clears a password and six digits set one. "1234" on the enabled page shows
    // message 49, moves focus back to that edit, and leaves the dialog open.
    for (int page = 0; page < kPageCount; ++page) {
        const QString& password = m_strPassword[static_cast<size_t>(page)];
        if (m_edits[static_cast<size_t>(page)]->isEnabled() && !password.isEmpty() &&
            password.size() != kPasswordLength) {
            AppMessageBox(this, 49, QMessageBox::NoIcon);
            m_edits[static_cast<size_t>(page)]->setFocus();
            return;
        }
    }
    CDialogEx::accept();
}

// ---- CAboutDlg ----

CAboutDlg::CAboutDlg(QWidget* parent)
    : CDialogEx(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(LoadResQString(1500));
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    SetDlgCtrlID(icon, 137);
    // The theme icon is used if the theme has one; otherwise the style's information icon is used,
    // at 32 by 32 pixels.
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("security-high"),
                                     style()->standardIcon(QStyle::SP_MessageBoxInformation))
                        .pixmap(32, 32));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QGridLayout;
    auto addStatic = [&](int id, const QString& text, int row, int column) {
        auto* label = new QLabel(text, this);
        SetDlgCtrlID(label, id);
        texts->addWidget(label, row, column);
    };
    addStatic(340, g_ProductName, 0, 0);
    addStatic(341, LoadResQString(1502), 1, 0);
    addStatic(963, g_AppVersion, 1, 1);
    addStatic(342, g_LegalText, 2, 0);
    texts->addWidget(new QLabel(QStringLiteral("alpha1.1"), this), 3, 0);
    layout->addLayout(texts, 1);
    auto* ok = new QPushButton(LoadResQString(1), this);
    SetDlgCtrlID(ok, 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignTop);
}

} // namespace corvane
