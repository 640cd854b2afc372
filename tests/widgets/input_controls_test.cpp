/*
 * Exercises the custom line edits, the read-only status edit, the dialog-item and string-table
 * helpers, column deletion and the balloon tip by sending QTest key and mouse events and reading
 * back text, visibility, enabled state, pixels and positions. The `_data` slots add rows, and Qt
 * Test runs the matching slot once per row with the values taken by QFETCH. Typed backs the filter
 * tests: it builds an edit, shows it, types the keys and returns what the edit kept. The clipboard
 * is application-wide state that the paste and copy tests set or read directly.
 */
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest/QtTest>

#include "widgets/BalloonTip.h"
#include "widgets/DialogExt.h"
#include "widgets/DialogHelpers.h"
#include "widgets/InputEdits.h"

using namespace corvane;

class InputControlsTest : public QObject {
    Q_OBJECT

    template <class Edit>
    static QString Typed(const QString& keys)
    {
        // Each call builds a fresh edit on the stack, so no row sees text left by another; the
        // text is read before the edit is destroyed on return.
        Edit edit;
        edit.show();
        QTest::keyClicks(&edit, keys);
        return edit.text();
    }

private slots:
    void hexEditTakesHexDigitsOnly_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("digits and letters") << "09afAF" << "09afAF";
        // Traced: 1 is kept, g, G, space and minus are each refused, and 2 is kept, giving "12".
        QTest::newRow("g G space minus dropped") << "1gG -2" << "12";
        QTest::newRow("other letters dropped") << "xyz3" << "3";
    }
    void hexEditTakesHexDigitsOnly()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QCOMPARE(Typed<CHexEdit>(keys), text);
    }

    void phoneEditTakesDialledCharactersOnly_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        // D is accepted in either case, while other letters such as a, E and x are refused in the
        // next row, as are * and #.
        QTest::newRow("digits and D") << "12D3d" << "12D3d";
        QTest::newRow("star hash letters dropped") << "1*#a2Ex" << "12";
    }
    void phoneEditTakesDialledCharactersOnly()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QCOMPARE(Typed<CPhoneEdit>(keys), text);
    }

    void backspaceDeletesOneCharacter()
    {
        CHexEdit edit;
        edit.show();
        QTest::keyClicks(&edit, "ABC");
        // Backspace removes only the last character, and Ctrl+H is expected to act the same way,
        // taking "AB" to "A".
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text(), QString("AB"));
        QTest::keyClick(&edit, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(edit.text(), QString("A"));
    }

    // A paste is taken only when every character is accepted; "G1" must not
    // become "1" (nor a character code when the text is read as hex).
    void pasteTakesOnlyAcceptableText_data()
    {
        // kind 0 selects CHexEdit and 1 selects CPhoneEdit; both are held through a
        // std::unique_ptr<QLineEdit>.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("text");
        QTest::newRow("hex refuses G1") << 0 << "G1" << "5";
        QTest::newRow("hex takes 1f") << 0 << "1f" << "51f";
        QTest::newRow("phone refuses 1*2") << 1 << "1*2" << "5";
        QTest::newRow("phone takes 12D") << 1 << "12D" << "512D";
    }
    void pasteTakesOnlyAcceptableText()
    {
        QFETCH(int, kind);
        QFETCH(QString, clip);
        QFETCH(QString, text);
        std::unique_ptr<QLineEdit> edit;
        if (kind == 0)
            edit = std::make_unique<CHexEdit>();
        else
            edit = std::make_unique<CPhoneEdit>();
        edit->show();
        // A "5" is typed first so the outcome shows whether the paste was appended at the cursor
        // ("5" then "1f" gives "51f") or refused as a whole (the text stays "5").
        QTest::keyClicks(edit.get(), "5");
        QGuiApplication::clipboard()->setText(clip);
        QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), text);
    }

    void copyTakesTheText()
    {
        CHexEdit edit;
        edit.show();
        QTest::keyClicks(&edit, "12ab");
        // Ctrl+A selects all the text so the following Ctrl+C copies every character, not an empty
        // selection.
        QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("12ab"));
    }

    void statusEditIsReadOnlyBlackOnWhite()
    {
        CStatusEdit edit;
        edit.setText("Pronto");
        edit.show();
        // Waiting for exposure makes sure the widget has been laid out and can be rendered before
        // grab() is called.
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // The typed "x" must be ignored because the edit is read-only.
        QTest::keyClicks(&edit, "x");
        QCOMPARE(edit.text(), QString("Pronto"));
        QImage img = edit.grab().toImage();
        // The sample point is 4 pixels in from the right edge at half height, clear of the short
        // text, so it reads the background, which must be white.
        QCOMPARE(img.pixelColor(img.width() - 4, img.height() / 2), QColor(Qt::white));
    }

    void dialogItemsByIdShowAndEnable()
    {
        QWidget dlg;
        auto* lay = new QVBoxLayout(&dlg);
        auto* a = new QPushButton("a");
        auto* b = new QPushButton("b");
        // The ids set here are what GetDlgItem searches for among the dialog's children.
        SetDlgCtrlID(a, 10);
        SetDlgCtrlID(b, 11);
        lay->addWidget(a);
        lay->addWidget(b);
        dlg.show();
        QCOMPARE(GetDlgCtrlID(b), 11);
        QCOMPARE(GetDlgItem(&dlg, 11), b);
        // An id that no child carries gives nullptr instead of some other widget.
        QVERIFY(GetDlgItem(&dlg, 12) == nullptr);

        // ShowDlgItem returns whether the item was visible before the call, so hiding a shown item
        // gives true and showing it again gives false; an unknown id also gives false.
        QVERIFY(ShowDlgItem(&dlg, 10, false)); // was shown
        QVERIFY(!a->isVisible());
        QVERIFY(!ShowDlgItem(&dlg, 10, true));
        QVERIFY(a->isVisible());
        QVERIFY(!ShowDlgItem(&dlg, 99, true));

        // EnableDlgItem reports the opposite way: true means the item was disabled before the
        // call, so disabling an enabled item gives false and enabling it again gives true.
        QVERIFY(!EnableDlgItem(&dlg, 10, false)); // was enabled
        QVERIFY(EnableDlgItem(&dlg, 10, true));
        // The unknown id 99 in the list is passed over, and ids 10 and 11 on either side of it are
        // still disabled.
        EnableDlgItems(&dlg, {10, 99, 11}, false);
        QVERIFY(!a->isEnabled());
        QVERIFY(!b->isEnabled());
        const int ids[] = {11};
        // The array-and-count overload takes the same action for the ids it is given.
        EnableDlgItems(&dlg, ids, 1, true);
        QVERIFY(b->isEnabled());
    }

    void textsFromTheStringTable()
    {
        QLabel label("x");
        // The label's text is replaced by the string-table entry for id 5025.
        SetWindowTextFromId(&label, 5025);
        QCOMPARE(label.text(), QString("Habilita / Inibe"));
        // An id with no entry gives an empty QString.
        QCOMPARE(LoadResQString(4000000000u), QString());
        DisableThemeTexture(&label); // nothing to switch off, must not fail
    }

    void deletingColumns()
    {
        QTableWidget list(2, 5);
        for (int c = 0; c < 5; ++c)
            list.setHorizontalHeaderItem(c, new QTableWidgetItem(QString::number(c)));
        // The arguments act as an inclusive range of column indices: 3 to 2 is empty and removes
        // nothing, while 1 to 2 removes columns 1 and 2, leaving headers "0", "3" and "4".
        DeleteColumns(&list, 3, 2);
        QCOMPARE(list.columnCount(), 5);
        DeleteColumns(&list, 1, 2);
        QCOMPARE(list.columnCount(), 3);
        QCOMPARE(list.horizontalHeaderItem(1)->text(), QString("3"));
        DeleteAllColumns(&list);
        QCOMPARE(list.columnCount(), 0);
        // Calling it again on a list with no columns leaves the count at 0.
        DeleteAllColumns(&list);
        QCOMPARE(list.columnCount(), 0);
    }

    void balloonSitsAtLowerLeftAndGoesOnInput_data()
    {
        // how picks the way the tip is closed: 0 a key, 1 a click, 2 focus moving away, 3 an
        // explicit Close, 4 its lifetime running out.
        QTest::addColumn<int>("how");
        QTest::newRow("key") << 0;
        QTest::newRow("click") << 1;
        QTest::newRow("focus loss") << 2;
        QTest::newRow("owner") << 3;
        QTest::newRow("time") << 4;
    }
    void balloonSitsAtLowerLeftAndGoesOnInput()
    {
        QFETCH(int, how);
        QWidget dlg;
        auto* lay = new QVBoxLayout(&dlg);
        auto* edit = new CHexEdit;
        auto* other = new QPushButton("other");
        lay->addWidget(edit);
        lay->addWidget(other);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        edit->setFocus();
        // Only the "time" row passes a 30 ms lifetime; the other rows use kLifeMs so that the tip
        // closes because of their input.
        QPointer<BalloonTip> tip = CreateBalloonTip("Tem que ter um valor.", edit, how == 4 ? 30 : BalloonTip::kLifeMs);
        QVERIFY(tip->isVisible());
        QCOMPARE(tip->text(), QString("Tem que ter um valor."));
        // The tip's top-left corner sits at the edit's lower-left corner, mapped to global
        // coordinates.
        QCOMPARE(tip->pos(), edit->mapToGlobal(QPoint(0, edit->height())));
        switch (how) {
        case 0: QTest::keyClick(edit, Qt::Key_1); break;
        case 1: QTest::mouseClick(edit, Qt::LeftButton); break;
        case 2: other->setFocus(); break;
        case 3: tip->Close(); break;
        case 4: break;
        }
        // QPointer only becomes null once the tip is deleted, so closing must destroy the tip, not
        // just hide it; QTRY_VERIFY keeps running the event loop until that happens or the wait
        // times out.
        QTRY_VERIFY(tip.isNull());
    }
};

QTEST_MAIN(InputControlsTest)
#include "input_controls_test.moc"
