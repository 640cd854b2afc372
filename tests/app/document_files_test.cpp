// Settings files through the window: save, open, the save prompt, a broken
// file, the recent files.
#include <netinet/in.h>

#include <QFile>
#include <QFileDialog>
#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QtTest/QtTest>

#include "ShellTestSupport.h"
#include "../pages/PageTestSupport.h"
#include "widgets/CListCtrlEx.h"
#include "app/CLogView.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "document/CUploadDoc.h"
#include "document/RpsFile.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageMaster.h"
#include "pages/CPageOnline.h"

using namespace corvane;
using namespace corvane::testing;
using shelltest::ModalAnswers;
using shelltest::Sandbox;

namespace {

// Reads the whole file, or gives an empty array when it cannot be opened, so a missing file
// compares the same as an empty one.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The notes a file holds, or a marker when it does not load.
std::string SavedNotes(const QString& path)
{
    const QByteArray bytes = Bytes(path);
    RpsContent content;
    // Any exception from LoadRps becomes the marker, so a file that does not load makes the
    // caller's QCOMPARE fail with a readable value instead of ending the run with an exception.
    try {
        LoadRps(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()), content);
    } catch (...) {
        return "<unreadable>";
    }
    return content.notes;
}

// A file from the field: a new document with these notes.
void WriteFileWithNotes(const QString& path, const QByteArray& notes)
{
    // A separate context and document, apart from the running app, so the file is written without
    // the window and without touching the app's document; a failed QCOMPARE here returns only from
    // this helper.
    ProgramContext ctx;
    CUploadDoc doc(ctx);
    QCOMPARE(doc.OnNewDocument(), 0u);
    doc.m_data.m_notes = notes.toStdString();
    QCOMPARE(doc.OnSaveDocument(path.toStdString()), 0u);
}

// A menu text as the menu shows it: "&&" is one ampersand, a single one
// only marks the shortcut letter.
QString MenuShows(const QString& text)
{
    // Worked example: "A&&B" gives "A&B", since the first & is skipped and the second kept; "&1
    // f5" gives "1 f5"; a lone trailing & is dropped by the break.
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && ++i == text.size())
            break;
        shown += text[i];
    }
    return shown;
}

// Equal but for image byte 0, which an opened file gets its model's layout mark in.
bool SameButLayoutMark(QByteArray a, QByteArray b)
{
    // Both arguments are copies, so clearing offset 3 leaves the caller's arrays alone; arrays of
    // different size, or shorter than 4 bytes, never count as equal.
    if (a.size() != b.size() || a.size() < 4)
        return false;
    a[3] = b[3] = 0;
    return a == b;
}

} // namespace

// Drives the whole application through its main window: init builds a fresh sandbox and app for
// each test function, cleanup tears them down, and the helpers below act as a user would, by
// clicks, keys and menus.
class DocumentFilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> m_sandbox;
    std::unique_ptr<CUploadApp> m_app;
    QList<QMessageBox::StandardButton> m_answers; // the save prompt's answers, in turn
    // The text of each save prompt shown, in order; tests compare it with the prompt they expect,
    // so an extra or missing prompt fails.
    QStringList m_prompts;

    CMainFrame* Frame() { return m_app->MainFrame(); }
    CUploadDoc& Doc() { return m_app->Document(); }
    CSheetMain* Sheet() { return GetMainSheet(); }
    // The line edit whose value the sheet keeps in master.m_n2206; typing "42" here makes that
    // field 42 after a save.
    QLineEdit* CallTime() { return GetDlgItemAs<QLineEdit>(Sheet()->m_pageMaster, IDC_M_CALL_TIME); }

    // A click on the page bar's button of `page`.
    void ClickPage(int page)
    {
        // Page buttons are found through the action ID_PAGE_ONLINE + page, so page indices are
        // offsets from that id.
        QWidget* button = Frame()->PageBar()->widgetForAction(Frame()->Action(ID_PAGE_ONLINE + page));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(Frame()->GetActivePageIndex(), page);
    }

    // The command `id` chosen from the menu bar with the mouse.
    void ChooseFromMenu(int id)
    {
        QAction* action = Frame()->Action(id);
        QMenuBar* bar = Frame()->menuBar();
        QMenu* menu = nullptr;
        // If more than one top menu held the action, the last one found would be clicked.
        for (QAction* top : bar->actions())
            if (top->menu() && top->menu()->actions().contains(action))
                menu = top->menu();
        QVERIFY(menu);
        // The menu title is clicked and the item clicked only once the pop-up shows, so the
        // command goes through the real menu path rather than a direct trigger().
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        QTRY_VERIFY(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    // The user types into the master page's total call time.
    void TypeCallTime(const QString& text)
    {
        // The edit lives on the master page, so that page must be active before it can take focus.
        QVERIFY(Sheet()->SetActivePage(PAGE_MASTER));
        QLineEdit* edit = CallTime();
        QVERIFY(edit);
        edit->setFocus();
        // Selecting first makes the typed text replace the old value instead of being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

private slots:
    void init()
    {
        m_sandbox = std::make_unique<Sandbox>();
        m_answers.clear();
        m_prompts.clear();
        // Installed before the app exists, so messages from InitInstance are caught too. A message
        // offering Discard counts as the save prompt and takes the queued answers in turn; once
        // they run out it gets Cancel, so an unplanned prompt never throws changes away. Any other
        // message is recorded and answered Ok.
        SetMessagePresenter([this](QWidget*, const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons b) {
            if (b & QMessageBox::Discard) {
                m_prompts.append(text);
                return m_answers.isEmpty() ? QMessageBox::Cancel : m_answers.takeFirst();
            }
            m_sandbox->messages.append(text);
            return QMessageBox::Ok;
        });
        m_app = std::make_unique<CUploadApp>();
        // Points the app's socket address at the local host.
        m_app->m_socketAddress = INADDR_LOOPBACK;
        QVERIFY(m_app->InitInstance({QStringLiteral("CorvaneRPS")}));
        Frame()->show();
        // Clicks use widget geometry, so the window must be exposed before any test touches it.
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
    }
    void cleanup()
    {
        // The app goes first so anything it shows while closing still reaches this test's
        // presenter.
        m_app.reset();
        m_sandbox.reset(); // restores its presenter's predecessor
    }

    void saveOpenCompare()
    {
        // The value a fresh document shows, so New can be checked to bring it back.
        const int factory = Sheet()->m_values.master.m_n2206;
        TypeCallTime("42");
        QVERIFY(Doc().IsModified());
        const QString first = m_sandbox->Path("first.rps");
        QVERIFY(m_app->DoSave(first));
        QVERIFY(!Doc().IsModified());
        QCOMPARE(Sheet()->m_values.master.m_n2206, 42);

        // The document was just saved, so New must not prompt and must restore the factory value.
        Frame()->Action(ID_FILE_NEW)->trigger();
        QVERIFY(m_prompts.isEmpty()); // saved: nothing to ask
        QCOMPARE(Sheet()->m_values.master.m_n2206, factory);

        QVERIFY(m_app->OpenDocumentFile(first));
        QCOMPARE(Sheet()->m_values.master.m_n2206, 42);
        QCOMPARE(CallTime()->text(), QStringLiteral("42"));
        QVERIFY(!Doc().IsModified());
        // Saving the opened file again must reproduce the first file byte for byte, but for the
        // layout mark.
        const QString second = m_sandbox->Path("second.rps");
        QVERIFY(m_app->DoSave(second));
        // The same file, but for image byte 0: an opened file gets its model's layout mark there.
        QVERIFY(SameButLayoutMark(Bytes(first), Bytes(second)));
    }

    // A file from the field whose notes break their lines with CR LF, or
    // hold what the edit shows otherwise, opened and saved with no edit.
    void unchangedNotesKeepEveryByte_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<bool>("saveAs");
        // Each case is a row name and the notes bytes; the no-break space is C2 A0 in UTF-8, and
        // the 1 after it is spelled \x31 because a hex escape takes every following hex digit, so
        // a plain 1 would join the escape.
        const QByteArray cases[][2] = {
            {"CR LF", "Cliente: Obras\r\nLigar antes das 18h\r\n\r\nZona 3 com defeito"},
            {"LF", "linha 1\nlinha 2"},
            {"lone CR", "linha 1\rlinha 2"},
            {"no-break space", "sala\xc2\xa0\x31"},
        };
        for (const auto& c : cases) {
            // Every case runs twice, once through Save and once through Save As.
            QTest::addRow("%s, Salvar", c[0].constData()) << c[1] << false;
            QTest::addRow("%s, Salvar Como", c[0].constData()) << c[1] << true;
        }
    }
    void unchangedNotesKeepEveryByte()
    {
        QFETCH(QByteArray, notes);
        QFETCH(bool, saveAs);
        const QString field = m_sandbox->Path("campo.rps");
        WriteFileWithNotes(field, notes);
        const QByteArray original = Bytes(field);
        QVERIFY(m_app->OpenDocumentFile(field));
        QVERIFY(Sheet()->SetActivePage(PAGE_ONLINE));
        // Visiting the online page, where the notes edit is, and coming back runs whatever a page
        // switch passes between pages and sheet; with nothing typed, that alone must not alter the
        // notes.
        QVERIFY(Sheet()->SetActivePage(PAGE_MASTER));
        QString target = field;
        if (saveAs) {
            target = m_sandbox->Path("copia.rps");
            ModalAnswers answers;
            // Fills the file dialog's name field with the full path and presses Return, which
            // accepts it.
            answers.Add([target](QWidget* dialog) {
                auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(edit);
                edit->setText(target);
                QTest::keyClick(edit, Qt::Key_Return);
            });
            ChooseFromMenu(ID_FILE_SAVE_AS);
            // The menu click can return before the dialog is answered, so this waits for it.
            QTRY_COMPARE(answers.Answered(), 1);
        } else {
            ChooseFromMenu(ID_FILE_SAVE);
        }
        // Waits for the save to finish; the bytes are checked only after the document counts as
        // unmodified.
        QTRY_VERIFY(!Doc().IsModified());
        QCOMPARE(SavedNotes(target), notes.toStdString());
        QVERIFY(SameButLayoutMark(original, Bytes(target)));
    }

    // Lines typed into the notes are stored with CR LF breaks; an edit to
    // a file's notes stores every break so.
    void typedNotesAreStoredWithCrLf_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // With no earlier notes the typed lines are joined by CR LF with no leading break; an LF
        // in an existing file becomes CR LF once the notes are edited.
        QTest::newRow("new document") << QByteArray() << QByteArray("Obras\r\nZona 3\r\nok");
        QTest::newRow("file with LF") << QByteArray("a\nb") << QByteArray("a\r\nb\r\nObras\r\nZona 3\r\nok");
    }
    void typedNotesAreStoredWithCrLf()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString file = m_sandbox->Path("notas.rps");
        // An empty `before` keeps the fresh document; DoSave below then creates the file.
        if (!before.isEmpty()) {
            WriteFileWithNotes(file, before);
            QVERIFY(m_app->OpenDocumentFile(file));
        }
        Frame()->activateWindow();
        // Keys go to the focused widget of the active window, so the frame must be active first.
        QVERIFY(QTest::qWaitForWindowActive(Frame()));
        ClickPage(PAGE_ONLINE);
        auto* notes = GetDlgItemAs<QPlainTextEdit>(Sheet()->m_pageOnline, CPageOnline::IDC_NOTES);
        QVERIFY(notes);
        QTest::mouseClick(notes->viewport(), Qt::LeftButton);
        // Ctrl+End puts the caret after any existing text, so the typed lines are added at the
        // end.
        QTest::keyClick(notes, Qt::Key_End, Qt::ControlModifier);
        // A break only when there is text before, matching "a\r\nb\r\nObras" and no leading break
        // for a new document.
        if (!before.isEmpty())
            QTest::keyClick(notes, Qt::Key_Return);
        QTest::keyClicks(notes, "Obras");
        QTest::keyClick(notes, Qt::Key_Return);
        QTest::keyClicks(notes, "Zona 3");
        QTest::keyClick(notes, Qt::Key_Return);
        QTest::keyClicks(notes, "ok");
        QVERIFY(m_app->DoSave(file));
        QCOMPARE(SavedNotes(file), after.toStdString());
    }

    // The typed name has no extension; the file, the document path and the window title must all
    // gain ".rps".
    void saveAsAddsTheExtension()
    {
        ModalAnswers answers;
        const QString typed = m_sandbox->Path("named");
        answers.Add([typed](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(typed);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QVERIFY(m_app->OnFileSaveAs());
        QVERIFY(QFile::exists(typed + ".rps"));
        QCOMPARE(QString::fromStdString(Doc().m_strPathName.string()), typed + ".rps");
        QVERIFY(Frame()->windowTitle().startsWith("named.rps"));
    }

    // A name typed without ".rps" whose file exists: the dialog asks before
    // replacing it, and only Yes writes over it.
    void saveAsAsksBeforeReplacing_data()
    {
        // Turned back into a QMessageBox::StandardButton when the button is clicked.
        QTest::addColumn<int>("answer"); // to "replace?"
        QTest::addColumn<bool>("replaced");
        QTest::newRow("replace") << int(QMessageBox::Yes) << true;
        QTest::newRow("keep") << int(QMessageBox::No) << false;
    }
    void saveAsAsksBeforeReplacing()
    {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        // An existing file with known content, so a replace shows up as changed bytes.
        const QString shop = m_sandbox->Path("loja.rps");
        QFile older(shop);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("older");
        older.close();
        // Makes the document modified, so a kept file also leaves the document modified.
        TypeCallTime("42");

        QStringList asked;
        ModalAnswers answers;
        const QString typed = m_sandbox->Path("loja");
        answers.AddFor<QFileDialog>([typed](QFileDialog* dialog) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(typed); // no completion pop-up in the way
            // Outside this answer: the question it brings up runs its own loop.
            QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
        });
        // Captures by reference: records the question's text and clicks the button the row chose.
        answers.AddFor<QMessageBox>([&](QMessageBox* question) {
            asked << question->text();
            QTest::mouseClick(question->button(QMessageBox::StandardButton(answer)), Qt::LeftButton);
        });
        if (!replaced) // the dialog is still open
            answers.AddFor<QFileDialog>([](QFileDialog* dialog) { ModalAnswers::Escape()(dialog); });
        // With No the file dialog stays up, and the Escape answer queued above cancels it, so
        // OnFileSaveAs returns false.
        const bool saved = m_app->OnFileSaveAs();

        // Every queued answer was used, exactly one question named the full file name, and no file
        // without the extension was written.
        QCOMPARE(answers.Pending(), 0);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains("loja.rps"), qPrintable(asked[0]));
        QCOMPARE(saved, replaced);
        QCOMPARE(Bytes(shop) == QByteArray("older"), !replaced);
        QCOMPARE(Doc().IsModified(), !replaced);
        QVERIFY(!QFile::exists(m_sandbox->Path("loja")));
    }

    // goesOn is whether New or close goes ahead after the prompt.
    void editThenNewOrCloseAsks_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("New, Cancel") << "new" << int(QMessageBox::Cancel) << false;
        QTest::newRow("New, Discard") << "new" << int(QMessageBox::Discard) << true;
        QTest::newRow("close, Cancel") << "close" << int(QMessageBox::Cancel) << false;
        QTest::newRow("close, Discard") << "close" << int(QMessageBox::Discard) << true;
    }
    void editThenNewOrCloseAsks()
    {
        QFETCH(QString, how);
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        const int factory = Sheet()->m_values.master.m_n2206;
        TypeCallTime("17");
        const QString prompt = QString::fromUtf8("Salvar alterações em %1?").arg(GetDocumentTitle(Doc()));
        // One answer for the one prompt this edit must bring up.
        m_answers = {QMessageBox::StandardButton(answer)};
        if (how == "new") {
            Frame()->Action(ID_FILE_NEW)->trigger();
            // Discard resets the edit to the factory value; Cancel leaves "17" in it.
            QCOMPARE(CallTime()->text() == QString::number(factory), goesOn);
        } else {
            // close() returns false when the prompt is cancelled.
            QCOMPARE(Frame()->close(), goesOn);
        }
        QCOMPARE(m_prompts, QStringList{prompt});
    }

    // Open asks about the changes only once a file was chosen.
    void openAsksAfterAFileWasChosen_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opened");
        QTest::newRow("file dialog cancelled") << false << int(QMessageBox::Discard) << false;
        QTest::newRow("chosen, Cancel") << true << int(QMessageBox::Cancel) << false;
        QTest::newRow("chosen, Discard") << true << int(QMessageBox::Discard) << true;
    }
    void openAsksAfterAFileWasChosen()
    {
        QFETCH(bool, choose);
        QFETCH(int, answer);
        QFETCH(bool, opened);
        // The file holds 42 and the unsaved edit is 17, so the edit shows which document ended up
        // loaded.
        TypeCallTime("42");
        const QString file = m_sandbox->Path("chosen.rps");
        QVERIFY(m_app->DoSave(file));
        TypeCallTime("17");
        const QString prompt = QString::fromUtf8("Salvar alterações em %1?").arg(GetDocumentTitle(Doc()));
        ModalAnswers answers;
        int dialogsBeforePrompt = -1;
        // Replaces the init presenter for this test: every message counts as the prompt, and the
        // number of dialogs answered when it appears shows whether the file dialog came first.
        SetMessagePresenter([&](QWidget*, const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            m_prompts.append(text);
            dialogsBeforePrompt = answers.Answered();
            return QMessageBox::StandardButton(answer);
        });
        answers.Add([choose, file](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            // Escape cancels the file dialog; no prompt may follow, even though the row's answer
            // would be Discard.
            if (!choose) {
                QTest::keyClick(edit, Qt::Key_Escape);
                return;
            }
            edit->setText(file);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        Frame()->Action(ID_FILE_OPEN)->trigger();
        QCOMPARE(answers.Answered(), 1);
        QCOMPARE(m_prompts, choose ? QStringList{prompt} : QStringList{});
        if (choose)
            QCOMPARE(dialogsBeforePrompt, 1);
        QCOMPARE(CallTime()->text(), QString(opened ? "42" : "17"));
        // Opening clears the modified flag; a cancelled or refused open leaves the 17 edit
        // pending.
        QCOMPARE(Doc().IsModified(), !opened);
    }

    // "Arquivo Recente" stands for the empty list and cannot be chosen.
    void emptyRecentListIsDisabled()
    {
        QAction* recent = Frame()->Action(ID_FILE_MRU_FILE1);
        // Entry text and enabled state are refreshed only by UpdateCommandUi, so it runs before
        // each check.
        Frame()->UpdateCommandUi();
        QCOMPARE(recent->text(), QStringLiteral("Arquivo &Recente"));
        QVERIFY(!recent->isEnabled());
        const QString file = m_sandbox->Path("only.rps");
        QVERIFY(m_app->DoSave(file));
        Frame()->UpdateCommandUi();
        QCOMPARE(recent->text(), QStringLiteral("&1 only.rps"));
        QVERIFY(recent->isEnabled());
        // The one entry no longer opens: the list is empty again.
        QVERIFY(QFile::remove(file));
        // Opening the removed file fails and drops it, which leaves the list empty and the
        // placeholder back.
        recent->trigger();
        Frame()->UpdateCommandUi();
        QCOMPARE(recent->text(), QStringLiteral("Arquivo &Recente"));
        QVERIFY(!recent->isEnabled());
    }

    // A name typed into a master user's cell and not yet confirmed belongs
    // to the document on every path that reads the pages or leaves them.
    // Ctrl keys go to the open editor, so the commands come as from a
    // toolbar button: the action, with the editor still focused.
    void openCellEditorIsCommittedOnEveryPath_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* path : {"page switch", "save", "operation start", "print", "print preview", "new",
                                 "recent file", "close", "focus elsewhere, save"})
            QTest::newRow(path) << QString(path);
    }
    void openCellEditorIsCommittedOnEveryPath()
    {
        QFETCH(QString, path);
        // The cell editor must hold focus, which needs the window to be active.
        Frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Frame()));
        const QString file = m_sandbox->Path("cell.rps");
        QVERIFY(m_app->DoSave(file)); // Save writes here without a dialog; the first recent file
        ClickPage(PAGE_MASTER);
        auto* list = GetDlgItemAs<CListCtrlEx>(Sheet()->m_pageMaster, IDC_MASTER_USERS);
        QVERIFY(list);
        // Opens the editor on row 0's name cell; OpenEditor returns the open editor, or null once
        // it has closed.
        ClickCell(list, 0, CPageMaster::kColumnName);
        auto* editor = qobject_cast<QLineEdit*>(list->OpenEditor());
        QVERIFY(editor);
        QCOMPARE(QApplication::focusWidget(), editor);
        QTest::keyClicks(editor, "Ana");
        const QString prompt = QString::fromUtf8("Salvar alterações em %1?").arg(GetDocumentTitle(Doc()));
        // Reads the list cell, so the checks see what the list shows after the editor ends.
        auto name = [&] { return list->GetItemText(0, CPageMaster::kColumnName); };

        if (path == "page switch") {
            ClickPage(PAGE_INSTALLER);
            // Leaving the page must already have put the name into the sheet's values.
            QCOMPARE(Sheet()->m_values.master.m_strUserName[0], std::string("Ana"));
            ClickPage(PAGE_MASTER);
        } else if (path == "save") {
            ChooseFromMenu(ID_FILE_SAVE);
            QVERIFY(!Doc().IsModified());
        } else if (path == "operation start") {
            // PrepareOperation must take the name from the open editor into the document data
            // before anything uses it.
            QVERIFY(Doc().PrepareOperation());
            QCOMPARE(Doc().m_data.m_userNames[0], std::string("Ana"));
        } else if (path == "print" || path == "print preview") {
            // The dialog's own focus would end the editor too, but only once it is up.
            QString shownName;
            bool modified = false;
            ModalAnswers answers;
            answers.Add([&](QWidget* dialog) {
                shownName = name();
                modified = Doc().IsModified();
                // The state is read while the dialog is up, proving the name was committed and the
                // document marked modified before the dialog appeared.
                ModalAnswers::Escape()(dialog);
            });
            Frame()->Action(path == "print" ? ID_FILE_PRINT : ID_FILE_PRINT_PREVIEW)->trigger();
            QCOMPARE(answers.Answered(), 1);
            QCOMPARE(shownName, QStringLiteral("Ana"));
            QVERIFY(modified);
        } else if (path == "new") {
            // The prompt appears only because the committed name made the document modified; Save
            // writes it to the file DoSave named.
            m_answers = {QMessageBox::Save};
            ChooseFromMenu(ID_FILE_NEW);
            QCOMPARE(m_prompts, QStringList{prompt});
        } else if (path == "recent file") {
            // The question comes before any dialog; Save writes the name, then the file opens again.
            m_answers = {QMessageBox::Save};
            Frame()->Action(ID_FILE_MRU_FILE1)->trigger();
            QCOMPARE(m_prompts, QStringList{prompt});
            QCOMPARE(Doc().m_data.m_userNames[0], std::string("Ana"));
        } else if (path == "close") {
            // Cancel keeps the window open, and the prompt shows the name counted as a change.
            m_answers = {QMessageBox::Cancel};
            QVERIFY(!Frame()->close());
            QCOMPARE(m_prompts, QStringList{prompt});
        } else if (path == "focus elsewhere, save") {
            // A click on another field of the page ends the edit there.
            QTest::mouseClick(CallTime(), Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), CallTime());
            QCOMPARE(name(), QStringLiteral("Ana"));
            QVERIFY(Doc().IsModified());
            // Ctrl+S goes to the call time field: with the cell editor closed, the key reaches the
            // window's Save.
            QTest::keyClick(CallTime(), Qt::Key_S, Qt::ControlModifier);
            QVERIFY(!Doc().IsModified());
        }
        // On every path the editor must close, possibly after the event loop runs.
        QTRY_VERIFY(!list->OpenEditor());
        // These paths wrote the file, so reopening it shows whether the name reached the disk.
        if (path == "save" || path == "new" || path == "focus elsewhere, save") {
            // What was written holds the name.
            QVERIFY(m_app->OpenDocumentFile(file));
            QCOMPARE(Doc().m_data.m_userNames[0], std::string("Ana"));
        }
        QCOMPARE(name(), QStringLiteral("Ana"));
    }

    // Names with ampersands are shown as they are, and each entry opens its file.
    void recentFileNamesShownAsTheyAre()
    {
        // A single ampersand, one next to non-ASCII text, and a literal double ampersand; each is
        // saved with call time 10, 11 or 12 by its index.
        const QStringList names{QStringLiteral("Obras & Reformas Ltda.rps"), QString::fromUtf8("P&D São Paulo.rps"),
                                QStringLiteral("A&&B.rps")};
        for (const QString& name : names) {
            TypeCallTime(QString::number(10 + names.indexOf(name)));
            QVERIFY(m_app->DoSave(m_sandbox->Path(name)));
        }
        Frame()->UpdateCommandUi();
        for (int i = 0; i < names.size(); ++i) {
            QAction* entry = Frame()->Action(ID_FILE_MRU_FILE1 + i);
            // The newest save is entry 1, so entry i shows names in reverse; entry 1 is
            // "A&&B.rps", whose raw text must double each ampersand for MenuShows to give "1
            // A&&B.rps".
            const QString& name = names[names.size() - 1 - i];
            QCOMPARE(MenuShows(entry->text()), QStringLiteral("%1 %2").arg(i + 1).arg(name));
            // Only the leading number may act as the mnemonic, Alt+1 to Alt+3; an ampersand inside
            // a name must not take it.
            QCOMPARE(QKeySequence::mnemonic(entry->text()), QKeySequence(Qt::ALT | (Qt::Key_1 + i)));
        }
        // Entry 2 is "P&D São Paulo.rps", saved with call time 11.
        Frame()->Action(ID_FILE_MRU_FILE1 + 1)->trigger();
        QVERIFY(Doc().m_strPathName.string().ends_with(names[1].toStdString()));
        QCOMPARE(CallTime()->text(), QStringLiteral("11"));
    }

    void brokenFileChangesNothing()
    {
        TypeCallTime("33");
        QVERIFY(m_app->DoSave(m_sandbox->Path("good.rps")));
        const QString broken = m_sandbox->Path("broken.rps");
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The length is given because the literal holds a zero byte, where a write without a
        // length would stop; 13 is the whole literal without its terminator.
        f.write("\x90\x24\x00 too short", 13);
        f.close();
        const auto image = Doc().m_data.m_image;
        QVERIFY(!m_app->OpenDocumentFile(broken));
        // A failed open shows exactly one message and leaves the image, the pages, the path and
        // the top recent file as they were.
        QCOMPARE(m_sandbox->messages.size(), 1);
        QVERIFY(Doc().m_data.m_image == image);
        QCOMPARE(Sheet()->m_values.master.m_n2206, 33);
        QVERIFY(Doc().m_strPathName.string().ends_with("good.rps"));
        QCOMPARE(AppSettings::RecentFiles().value(0), QFileInfo(m_sandbox->Path("good.rps")).absoluteFilePath());
    }

    void recentFilesOrderAndLimit()
    {
        QStringList saved;
        for (int i = 1; i <= 5; ++i) {
            // Prepending keeps `saved` newest first: f5, f4, f3, f2, f1.
            saved.prepend(QFileInfo(m_sandbox->Path(QStringLiteral("f%1.rps").arg(i))).absoluteFilePath());
            QVERIFY(m_app->DoSave(saved.first()));
        }
        // Only the four newest stay, f5 to f2, and the first profile key holds the newest.
        QCOMPARE(AppSettings::RecentFiles(), saved.mid(0, 4));
        QSettings profile(QStringLiteral("Velloq"), QStringLiteral("Upload/Download"));
        QCOMPARE(profile.value("Recent File List/File1").toString(), saved[0]);
        QCOMPARE(Frame()->Action(ID_FILE_MRU_FILE1)->text(), QStringLiteral("&1 f5.rps"));
        QCOMPARE(Frame()->Action(ID_FILE_MRU_FILE1 + 3)->text(), QStringLiteral("&4 f2.rps"));

        // Opening one moves it to the top.
        Frame()->Action(ID_FILE_MRU_FILE1 + 2)->trigger();
        QCOMPARE(AppSettings::RecentFiles().value(0), saved[2]);
        // One that no longer opens leaves the list.
        QVERIFY(QFile::remove(saved[1]));
        // f4 now sits at index 2; triggering it fails, removes it and shows one message, leaving
        // three entries.
        const int index = static_cast<int>(AppSettings::RecentFiles().indexOf(saved[1]));
        Frame()->Action(ID_FILE_MRU_FILE1 + index)->trigger();
        QVERIFY(!AppSettings::RecentFiles().contains(saved[1]));
        QCOMPARE(AppSettings::RecentFiles().size(), 3);
        QCOMPARE(m_sandbox->messages.size(), 1);
    }
};

QTEST_MAIN(DocumentFilesTest)
#include "document_files_test.moc"
