/*
 * Checks the exchange routines for narrow-text, fixed-array, hex, word and IP-address fields by
 * running a small dialog's UpdateData in both directions. Loading writes each member into its
 * control. Saving reads the controls back in DoDataExchange order, stops at the first field that
 * fails, shows one message and records the failing control. Each saving row edits one field plus
 * the last one, so the last member shows whether the exchange went past that field.
 */
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest/QtTest>

#include <array>

#include "widgets/AppMessageBox.h"
#include "widgets/CIpAddressCtrl.h"
#include "widgets/DialogExt.h"
#include "widgets/DialogHelpers.h"
#include "widgets/ExchangeRoutines.h"
#include "platform/StringTable.h"

using namespace corvane;

namespace {

enum : int { IDC_TEXT = 1001, IDC_FIXED, IDC_HEX, IDC_WORD, IDC_ADDRESS, IDC_LAST };

// One field of each kind, exchanged in this order; the last shows whether
// the exchange went past a failure.
class Dialog : public DialogExt {
public:
    Dialog()
    {
        auto* lay = new QVBoxLayout(this);
        for (int id : {IDC_TEXT, IDC_FIXED, IDC_HEX, IDC_WORD, IDC_LAST}) {
            auto* e = new QLineEdit;
            SetDlgCtrlID(e, id);
            lay->addWidget(e);
        }
        auto* address = new CIpAddressCtrl;
        SetDlgCtrlID(address, IDC_ADDRESS);
        lay->addWidget(address);
    }
    // The order here is the order tested: a failure in any earlier field leaves m_last unread.
    void DoDataExchange(DataExchange* pDX) override
    {
        DDX_TextCStringA(pDX, IDC_TEXT, m_text);
        DDX_TextFixedA(pDX, IDC_FIXED, m_fixed);
        DDX_Hex16(pDX, IDC_HEX, m_hex);
        DDX_TextWord(pDX, IDC_WORD, m_word);
        DDX_IPAddress(pDX, IDC_ADDRESS, m_address);
        DDX_TextCStringA(pDX, IDC_LAST, m_last);
    }
    QLineEdit* Edit(int id) { return GetDlgItemAs<QLineEdit>(this, id); }

    std::string m_text = "Endereço";
    // The embedded NUL ends the shown text, so loading shows "59" and the trailing '7' is not
    // displayed.
    std::array<char, 4> m_fixed{'5', '9', '\0', '7'};
    uint16_t m_hex = 0x00A5;
    uint16_t m_word = 51069;
    uint32_t m_address = 0x0900A0C0;
    std::string m_last = "old";
};

} // namespace

class ExchangeRoutinesTest : public QObject {
    Q_OBJECT
private slots:
    void loadingShowsTheMembers()
    {
        Dialog dlg;
        QVERIFY(dlg.UpdateData(false));
        QCOMPARE(dlg.Edit(IDC_TEXT)->text(), QString::fromUtf8("Endereço"));
        QCOMPARE(dlg.Edit(IDC_FIXED)->text(), QString("59"));
        QCOMPARE(dlg.Edit(IDC_HEX)->text(), QString("00A5"));
        QCOMPARE(dlg.Edit(IDC_WORD)->text(), QString("51069"));
        QCOMPARE(GetDlgItemAs<CIpAddressCtrl>(&dlg, IDC_ADDRESS)->Text(), QString("9.0.160.192"));
    }

    void saving_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("stored"); // the member's bytes after a good exchange
        QTest::newRow("text") << int(IDC_TEXT) << QString::fromUtf8("ação") << true << "" << QByteArray("ação");
        // Short text is padded with zeros to the array's 4 bytes, longer text is cut to 4 bytes
        // with no terminator, and é becomes the single byte 0xE9.
        QTest::newRow("fixed short") << int(IDC_FIXED) << "AB" << true << "" << QByteArray("AB\0\0", 4);
        QTest::newRow("fixed long") << int(IDC_FIXED) << "ABCDE" << true << "" << QByteArray("ABCD");
        QTest::newRow("fixed 8-bit") << int(IDC_FIXED) << QString::fromUtf8("é") << true << ""
                                     << QByteArray("\xE9\0\0\0", 4);
        QTest::newRow("hex FFFF") << int(IDC_HEX) << "FFFF" << true << "" << QByteArray("\xFF\xFF");
        // The expected bytes are the member's memory in host order, low byte first here: "1a2B"
        // parses without regard to case to 0x1A2B and is stored as 2B 1A.
        QTest::newRow("hex 1a2B") << int(IDC_HEX) << "1a2B" << true << "" << QByteArray("\x2B\x1A");
        // Five hex digits exceed 16 bits and fail. The word rows fail above 65535 or on any
        // letter, and the range 0 to 65535 is filled into the message.
        QTest::newRow("hex 10000") << int(IDC_HEX) << "10000" << false
                                   << QString::fromStdString(LoadResString(7520)) << QByteArray();
        QTest::newRow("word 65535") << int(IDC_WORD) << "65535" << true << "" << QByteArray("\xFF\xFF");
        QTest::newRow("word 65536") << int(IDC_WORD) << "65536" << false
                                    << QString::fromStdString(LoadResString(61714)).arg(0).arg(65535) << QByteArray();
        QTest::newRow("word text") << int(IDC_WORD) << "12a" << false
                                   << QString::fromStdString(LoadResString(61719)) << QByteArray();
    }
    void saving()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(QByteArray, stored);
        QStringList shown;
        // Replaces the message box with a recorder that answers Ok at once, so a failing exchange
        // does not wait on a modal dialog.
        MessagePresenter previous = SetMessagePresenter(
            [&shown](QWidget*, const QString& t, QMessageBox::Icon, QMessageBox::StandardButtons) {
                shown << t;
                return QMessageBox::Ok;
            });
        Dialog dlg;
        QVERIFY(dlg.UpdateData(false));
        dlg.Edit(field)->setText(text);
        // The last field always gets new text, so m_last tells whether the exchange reached it.
        dlg.Edit(IDC_LAST)->setText("new");
        const bool result = dlg.UpdateData(true);
        // Restored before any QCOMPARE, because a failing comparison returns from the test and
        // would leave the recorder installed.
        SetMessagePresenter(previous);
        QCOMPARE(result, ok);
        QCOMPARE(shown, message.isEmpty() ? QStringList{} : QStringList{message});
        if (!ok) {
            // On failure the exchange stops at the edited field, and every later member keeps its
            // old value.
            QCOMPARE(dlg.LastFailedControl(), dlg.Edit(field));
            QCOMPARE(dlg.m_last, std::string("old"));
            return;
        }
        QByteArray member;
        switch (field) {
        case IDC_TEXT: member = QByteArray::fromStdString(dlg.m_text); break;
        case IDC_FIXED: member = QByteArray(dlg.m_fixed.data(), 4); break;
        // Reads the member's raw bytes, which is why the hex and word rows are written low byte
        // first.
        case IDC_HEX: member = QByteArray(reinterpret_cast<const char*>(&dlg.m_hex), 2); break;
        case IDC_WORD: member = QByteArray(reinterpret_cast<const char*>(&dlg.m_word), 2); break;
        }
        QCOMPARE(member, stored);
        QCOMPARE(dlg.m_last, std::string("new"));
    }
};

QTEST_MAIN(ExchangeRoutinesTest)
#include "exchange_routines_test.moc"
