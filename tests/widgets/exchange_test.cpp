/*
 * Checks the generic exchange and validation calls on a dialog with a text, a ranged integer, an
 * unsigned, a check box, a combo and a final text field. UpdateData(false) fills the controls and
 * also applies DDV_MaxChars as the edit's length limit. UpdateData(true) reads the fields back in
 * order and runs each DDV right after its DDX. On the first bad value it shows one message through
 * the message presenter, records the failing control, focuses it and stops. Members read before
 * the failure keep their new values.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QtTest>

#include "widgets/AppMessageBox.h"
#include "widgets/DialogExt.h"
#include "widgets/DialogHelpers.h"

using namespace corvane;

namespace {

enum : int { IDC_NAME = 1001, IDC_COUNT = 1002, IDC_PORT = 1003, IDC_FLAG = 1004, IDC_MODE = 1005, IDC_LATER = 1006 };

// A dialog exchanging a text, a ranged integer, an unsigned, a check, a
// combo index and a last text, in that order.
class TestDialog : public DialogExt {
public:
    TestDialog()
    {
        auto* lay = new QVBoxLayout(this);
        auto add = [&](QWidget* w, int id) {
            SetDlgCtrlID(w, id);
            lay->addWidget(w);
        };
        add(new QLineEdit, IDC_NAME);
        add(new QLineEdit, IDC_COUNT);
        add(new QLineEdit, IDC_PORT);
        add(new QCheckBox("flag"), IDC_FLAG);
        auto* combo = new QComboBox;
        combo->addItems({"a", "b", "c"});
        add(combo, IDC_MODE);
        add(new QLineEdit, IDC_LATER);
    }
    void DoDataExchange(DataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_NAME, m_name);
        // Runs right after the text is read; on load it also sets the edit's maxLength to 4.
        DDV_MaxChars(pDX, m_name, 4);
        DDX_Text(pDX, IDC_COUNT, m_count);
        // Range check for m_count: 100 and -3 fail with the range message, while text that is not
        // an int fails earlier, in DDX_Text.
        DDV_MinMaxInt(pDX, m_count, 1, 99);
        DDX_Text(pDX, IDC_PORT, m_port);
        DDX_Check(pDX, IDC_FLAG, m_flag);
        DDX_CBIndex(pDX, IDC_MODE, m_mode);
        DDX_Text(pDX, IDC_LATER, m_later);
    }
    QLineEdit* Edit(int id) { return GetDlgItemAs<QLineEdit>(this, id); }

    QString m_name = "ab";
    int m_count = 5;
    unsigned m_port = 51069;
    int m_flag = 1;
    int m_mode = 2;
    QString m_later = "old";
};

// Swaps in a presenter that collects message texts and answers Ok, and puts the previous one back
// on destruction, so an early return from a failed check still restores it.
struct MessageRecorder {
    QStringList texts;
    MessagePresenter previous;
    MessageRecorder()
    {
        previous = SetMessagePresenter([this](QWidget*, const QString& t, QMessageBox::Icon, QMessageBox::StandardButtons) {
            texts << t;
            return QMessageBox::Ok;
        });
    }
    ~MessageRecorder() { SetMessagePresenter(previous); }
};

} // namespace

class ExchangeTest : public QObject {
    Q_OBJECT
private slots:
    void loadFillsControlsAndLimitsText()
    {
        TestDialog dlg;
        QVERIFY(dlg.UpdateData(false));
        QCOMPARE(dlg.Edit(IDC_NAME)->text(), QString("ab"));
        QCOMPARE(dlg.Edit(IDC_NAME)->maxLength(), 4);
        QCOMPARE(dlg.Edit(IDC_COUNT)->text(), QString("5"));
        QCOMPARE(dlg.Edit(IDC_PORT)->text(), QString("51069"));
        QVERIFY(GetDlgItemAs<QCheckBox>(&dlg, IDC_FLAG)->isChecked());
        QCOMPARE(GetDlgItemAs<QComboBox>(&dlg, IDC_MODE)->currentIndex(), 2);
    }

    void savingTakesTypedValues()
    {
        TestDialog dlg;
        // The dialog is shown and exposed so that typed keys and mouse clicks reach its widgets.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(dlg.UpdateData(false));
        dlg.Edit(IDC_COUNT)->clear();
        // Spaces around the number are accepted: " 42 " reads as 42.
        QTest::keyClicks(dlg.Edit(IDC_COUNT), " 42 ");
        auto* flag = GetDlgItemAs<QCheckBox>(&dlg, IDC_FLAG);
        // Clicks near the left edge so the press lands on the check indicator and clears the box,
        // which was loaded as checked.
        QTest::mouseClick(flag, Qt::LeftButton, {}, QPoint(6, flag->height() / 2));
        GetDlgItemAs<QComboBox>(&dlg, IDC_MODE)->setCurrentIndex(0);
        QVERIFY(dlg.UpdateData(true));
        QCOMPARE(dlg.m_count, 42);
        QCOMPARE(dlg.m_flag, 0);
        QCOMPARE(dlg.m_mode, 0);
        QVERIFY(dlg.LastFailedControl() == nullptr);
    }

    void savingStopsAtFirstInvalidControl_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("too long") << int(IDC_NAME) << "abcde" << "Enter no more than 4 characters.";
        QTest::newRow("not a number") << int(IDC_COUNT) << "12a" << "Enter an integer.";
        QTest::newRow("empty number") << int(IDC_COUNT) << "" << "Enter an integer.";
        // A signed zero, empty text and a value past the int range are all refused with the plain
        // integer message.
        QTest::newRow("signed zero") << int(IDC_COUNT) << "+0" << "Enter an integer.";
        QTest::newRow("beyond int") << int(IDC_COUNT) << "2147483648" << "Enter an integer.";
        QTest::newRow("out of range") << int(IDC_COUNT) << "100" << "Enter an integer between 1 and 99.";
        QTest::newRow("below range") << int(IDC_COUNT) << "-3" << "Enter an integer between 1 and 99.";
        QTest::newRow("negative unsigned") << int(IDC_PORT) << "-1" << "Enter a positive integer.";
        QTest::newRow("unsigned with letters") << int(IDC_PORT) << "5x" << "Enter a positive integer.";
    }
    void savingStopsAtFirstInvalidControl()
    {
        QFETCH(int, control);
        QFETCH(QString, text);
        QFETCH(QString, message);
        MessageRecorder rec;
        TestDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(dlg.UpdateData(false));
        // Lifts the 4-character limit set by loading so that "abcde" can be typed into the name
        // field.
        dlg.Edit(control)->setMaxLength(32767);
        dlg.Edit(control)->setText(text);
        dlg.Edit(IDC_LATER)->setText("new");
        // Focus starts on the last field, so the focus check shows that the failure moves focus
        // back to the bad control.
        dlg.Edit(IDC_LATER)->setFocus();
        QVERIFY(!dlg.UpdateData(true));
        QCOMPARE(rec.texts, QStringList{message});
        QCOMPARE(dlg.LastFailedControl(), dlg.Edit(control));
        QCOMPARE(QApplication::focusWidget(), dlg.Edit(control));
        QCOMPARE(dlg.m_later, QString("old")); // controls after the failure keep their members
    }

    void earlierMembersKeepTheirNewValuesOnFailure()
    {
        MessageRecorder rec;
        TestDialog dlg;
        QVERIFY(dlg.UpdateData(false));
        // The name is read before the port fails, so it keeps "xyz" while the port keeps its
        // loaded value.
        dlg.Edit(IDC_NAME)->setText("xyz");
        dlg.Edit(IDC_PORT)->setText("nope");
        QVERIFY(!dlg.UpdateData(true));
        QCOMPARE(dlg.m_name, QString("xyz"));
        QCOMPARE(dlg.m_port, 51069u);
    }
};

QTEST_MAIN(ExchangeTest)
#include "exchange_test.moc"
