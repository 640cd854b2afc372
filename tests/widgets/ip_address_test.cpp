/*
 * Tests CIpAddressCtrl's four fields the way a user drives them: typed digits, dots, Backspace and
 * Ctrl+V pastes through TypeKeys, a paste from a field's context menu, and the addressEdited
 * signal. Form builds an active window with a line edit placed before the control, so a Tab from
 * that edit enters field 0 as it would in a dialog. TypeKeys sends each key to whichever widget
 * holds the focus at that moment, so the focus moves the control makes between fields decide where
 * later keys land. Fields reads the four texts for comparison with each data row.
 */
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QtTest/QtTest>

#include "widgets/CIpAddressCtrl.h"

using namespace corvane;

namespace {

// Keys of a typed sequence: '<' is Backspace, '@' is Ctrl+V (the clipboard
// holds the row's paste text); anything else is typed as it is.
void TypeKeys(const QString& keys)
{
    // The focus widget is looked up again for every key because typing a dot, a third digit or a
    // Backspace can move the focus to another field.
    for (QChar c : keys) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        if (c == u'<')
            QTest::keyClick(focus, Qt::Key_Backspace);
        else if (c == u'@')
            QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
        else
            QTest::keyClicks(focus, QString(c));
    }
}

// An active window with an edit before the control, as in a dialog.
struct Form {
    QWidget window;
    // Both children are created with the window as their parent, so the window owns and deletes
    // them.
    QLineEdit* previous = new QLineEdit(&window);
    CIpAddressCtrl* control = new CIpAddressCtrl(&window);
    bool Show()
    {
        // Moving the control down 40 pixels keeps it from lying on top of the edit at the window's
        // origin.
        control->move(0, 40);
        window.show();
        window.activateWindow();
        // Keyboard focus and Tab moves only work in the active window, so callers check this
        // result before sending keys.
        return QTest::qWaitForWindowActive(&window);
    }
};

QStringList Fields(const CIpAddressCtrl& c)
{
    QStringList fields;
    // Field indices 0 to 3 run from the first octet to the last.
    for (int i = 0; i < 4; ++i)
        fields << c.Field(i)->text();
    return fields;
}

} // namespace

class IpAddressTest : public QObject {
    Q_OBJECT
private slots:
    // The control as a user meets it: tabbed into (field 0 selected), with
    // the address it showed before, or blank.
    void typedSequencesFillTheFields_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<int>("focus"); // field holding the focus afterwards

        const QString blank;
        const QString shown = QStringLiteral("192.168.0.9");
        const QString other = QStringLiteral("10.20.30.40");
        using L = QStringList;
        QTest::newRow("dots on a blank control") << blank << "192.168.1.10" << "" << L{"192", "168", "1", "10"} << 3;
        QTest::newRow("dots over a shown address") << shown << "192.168.1.10" << "" << L{"192", "168", "1", "10"} << 3;
        QTest::newRow("dots over another address") << other << "172.16.254.3" << "" << L{"172", "16", "254", "3"} << 3;
        // With no dots, each third digit moves the focus to the next field, and leading zeros are
        // kept as typed ("030").
        QTest::newRow("no dots after three digits") << shown << "100200030040" << "" << L{"100", "200", "030", "040"} << 3;
        QTest::newRow("short fields") << other << "1.2.3.4" << "" << L{"1", "2", "3", "4"} << 3;
        QTest::newRow("short then long fields") << shown << "10.0.255.1" << "" << L{"10", "0", "255", "1"} << 3;
        // The first dot moves to field 1; the second, typed into a field that is still empty,
        // stays there, so "2" goes into field 1 and fields 2 and 3 keep 30 and 40.
        QTest::newRow("second dot in a row stays") << other << "1..2" << "" << L{"1", "2", "30", "40"} << 1;
        QTest::newRow("dot before any digit stays") << other << ".7" << "" << L{"7", "20", "30", "40"} << 0;
        // After "192" the focus moves to field 1 on its own; neither dot moves it further, and "1"
        // replaces field 1's earlier text.
        QTest::newRow("dot after a move then a short field") << shown << "192..1" << "" << L{"192", "1", "0", "9"} << 1;
        // "6" would make 256, above 255, so it is refused; the dot then moves to field 1, which
        // takes "1".
        QTest::newRow("256 keeps 25") << blank << "256.1" << "" << L{"25", "1", "", ""} << 1;
        // "0" would make 300 and is refused; in field 1, "99" is kept and the third "9" would make
        // 999, so it is refused too.
        QTest::newRow("300 keeps 30") << blank << "300.999" << "" << L{"30", "99", "", ""} << 1;
        // In the last field the dot has nowhere to go, and "5" and "0" would make 405 and 400, so
        // field 3 keeps "40".
        QTest::newRow("fifth octet refused") << blank << "10.20.30.40.50" << "" << L{"10", "20", "30", "40"} << 3;
        // Traced: "192" fills field 0 and moves on; "1" in field 1 is deleted; Backspace in the
        // now empty field 1 only moves back to the end of field 0; the next deletes "2"; then "3"
        // gives "193" and ".5" fills field 1.
        QTest::newRow("backspace back across a field") << blank << "1921<<<3.5" << ""
                                                       << L{"193", "5", "", ""} << 1;
        // The first Backspace in field 1 clears its old "20"; the second, in an empty field, moves
        // back to field 0, where "2" is appended to "1".
        QTest::newRow("backspace in an emptied field") << other << "1.<<2" << "" << L{"12", "", "30", "40"} << 0;
        // Six Backspaces: delete 3, move to field 1, delete 2, move to field 0, delete 1, and the
        // last does nothing because field 0 has no earlier field; "9" then fills field 0.
        QTest::newRow("backspace back over three fields") << blank << "1.2.3<<<<<<9" << ""
                                                          << L{"9", "", "", ""} << 0;
        QTest::newRow("paste a whole address") << shown << "@" << "192.168.1.10" << L{"192", "168", "1", "10"} << 3;
        // Whitespace and the newline around the pasted address are ignored.
        QTest::newRow("paste with spaces around") << other << "@" << " 8.8.4.4\n" << L{"8", "8", "4", "4"} << 3;
        // A full four-part address pasted while field 2 has the focus still fills all four fields,
        // starting at field 0.
        QTest::newRow("paste a whole address in field 2") << other << "1.2.@" << "192.168.1.10"
                                                          << L{"192", "168", "1", "10"} << 3;
        // Fewer than four parts go into the current field and the fields after it, and the focus
        // ends on the last one filled, so field 3 keeps "40".
        QTest::newRow("paste two octets") << other << "1.@" << "5.6" << L{"1", "5", "6", "40"} << 2;
        QTest::newRow("paste one octet") << other << "@" << "77" << L{"77", "20", "30", "40"} << 0;
        QTest::newRow("paste above 255 refused") << other << "@" << "300.1.1.1" << L{"10", "20", "30", "40"} << 0;
        QTest::newRow("paste five octets refused") << other << "@" << "1.2.3.4.5" << L{"10", "20", "30", "40"} << 0;
        QTest::newRow("paste text refused") << other << "@" << "host.example" << L{"10", "20", "30", "40"} << 0;
        // Two parts pasted into field 3 would run past the last field, so the paste is refused and
        // "40" stays.
        QTest::newRow("paste past the last field refused") << other << "1.2.3.@" << "5.6"
                                                           << L{"1", "2", "3", "40"} << 3;
    }
    void typedSequencesFillTheFields()
    {
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, fields);
        QFETCH(int, focus);
        Form form;
        CIpAddressCtrl* c = form.control;
        QVERIFY(form.Show());
        // A blank "before" skips the loop, leaving every field empty; otherwise each part of the
        // address is written into its field.
        const QStringList parts = before.split(u'.');
        for (int i = 0; i < 4 && !before.isEmpty(); ++i)
            c->Field(i)->setText(parts.value(i));
        QApplication::clipboard()->setText(clipboard);
        // Entering by Tab from the previous edit reproduces the way a user reaches the control.
        form.previous->setFocus();
        QTest::keyClick(form.previous, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), c->Field(0));
        TypeKeys(keys);
        QCOMPARE(Fields(*c), fields);
        QCOMPARE(QApplication::focusWidget(), c->Field(focus));
    }

    // The field's own menu pastes the same way.
    void contextMenuPasteFillsTheFields()
    {
        Form form;
        CIpAddressCtrl* c = form.control;
        QVERIFY(form.Show());
        // The control is given an earlier address so the paste has to replace it.
        c->SetAddress(0x0A141E28);
        QApplication::clipboard()->setText(QStringLiteral("192.168.1.10"));
        QLineEdit* field = c->Field(1);
        field->setFocus(Qt::MouseFocusReason);
        // The event carries both the local position inside field 1 and the matching global
        // position.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), field->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(field, &event);
        // The menu must already be the active popup when sendEvent returns, or this cast finds
        // nothing.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        bool triggered = false;
        for (QAction* action : menu->actions())
            if (action->text().section(u'\t', 0, 0) == QLineEdit::tr("&Paste")) {
                triggered = true;
                action->trigger();
            }
        menu->close();
        QVERIFY(triggered);
        // Pasting into field 1 fills all four fields from field 0, the same as a Ctrl+V paste.
        QCOMPARE(Fields(*c), (QStringList{"192", "168", "1", "10"}));
        QCOMPARE(c->Address(), 0xC0A8010Au);
    }

    // Every change the user makes is reported once the fields hold it.
    void pasteReportsTheEdit()
    {
        Form form;
        CIpAddressCtrl* c = form.control;
        QVERIFY(form.Show());
        // The spy is attached before the paste so it records every emission the paste causes.
        QSignalSpy edited(c, &CIpAddressCtrl::addressEdited);
        QApplication::clipboard()->setText(QStringLiteral("1.2.3.4"));
        c->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c->Field(0), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(c->Address(), 0x01020304u);
        // At least one emission is required; more than one for a single paste still passes.
        QVERIFY(edited.count() >= 1);
    }
};

QTEST_MAIN(IpAddressTest)
#include "ip_address_test.moc"
