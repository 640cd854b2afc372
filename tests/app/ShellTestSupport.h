#pragma once
// Shared by the shell's widget tests: a private profile, data and config
// folder per test, recorded message boxes and scripted answers to modal
// dialogs.
#include <deque>
#include <functional>
#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QtTest>

#include "widgets/AppMessageBox.h"
#include "app/AppSettings.h"
#include "document/ConfigPath.h"
#include "widgets/DialogHelpers.h"
#include "document/ConnectionConfig.h"
#include "link/module/ConnectionGlobals.h"

namespace shelltest {

// Every place the program reads or writes outside itself points into one
// temporary folder: the profile, the user's data folder and the connection file.
class Sandbox {
public:
    Sandbox()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath("config"));
        corvane::g_ConfigPath = m_dir.filePath("ZoduzARA.cfg").toStdString();
        corvane::ConnectionGlobals defaults;
        corvane::SaveConnectionConfig(corvane::g_ConfigPath, defaults);
        m_oldPresenter = corvane::SetMessagePresenter(
            [this](QWidget*, const QString& text, QMessageBox::Icon icon, QMessageBox::StandardButtons) {
                messages.push_back(text);
                icons.push_back(icon);
                return QMessageBox::Ok;
            });
    }
    ~Sandbox() { corvane::SetMessagePresenter(m_oldPresenter); }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    static void SetPasswords(const QStringList& five)
    {
        std::array<QString, corvane::kPageCount> passwords;
        for (int i = 0; i < corvane::kPageCount; ++i)
            passwords[static_cast<size_t>(i)] = five.value(i);
        corvane::AppSettings::SetPagePasswords(passwords);
    }

    QStringList messages;
    QList<QMessageBox::Icon> icons;

private:
    QTemporaryDir m_dir;
    corvane::MessagePresenter m_oldPresenter;
};

// Answers modal dialogs as they come up, one answer each, in order.
class ModalAnswers {
public:
    using Answer = std::function<void(QWidget* dialog)>;

    ModalAnswers()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }
    void Add(Answer answer) { m_answers.push_back({std::move(answer), nullptr}); }
    // An answer that waits until the dialog on top is a T.
    template <class T>
    void AddFor(std::function<void(T*)> answer)
    {
        m_answers.push_back({[answer](QWidget* dialog) { answer(static_cast<T*>(dialog)); },
                             [](QWidget* dialog) { return qobject_cast<T*>(dialog) != nullptr; }});
    }
    int Pending() const { return static_cast<int>(m_answers.size()); }
    int Answered() const { return m_answered; }

    // Types `text` into the dialog's edit `editId` (replacing what it holds), then Enter.
    static Answer Type(int editId, const QString& text)
    {
        return [editId, text](QWidget* dialog) {
            auto* edit = corvane::GetDlgItemAs<QLineEdit>(dialog, editId);
            QVERIFY(edit);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        };
    }
    static Answer Escape()
    {
        return [](QWidget* dialog) {
            QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QTest::keyClick(target, Qt::Key_Escape);
        };
    }

private:
    void Poll()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible() || m_answers.empty())
            return;
        if (m_answers.front().fits && !m_answers.front().fits(dialog))
            return;
        Answer answer = std::move(m_answers.front().answer);
        m_answers.pop_front();
        ++m_answered;
        answer(dialog);
    }

    struct Queued {
        Answer answer;
        std::function<bool(QWidget*)> fits; // any dialog when empty
    };
    QTimer m_timer;
    std::deque<Queued> m_answers;
    int m_answered = 0;
};

// Runs the test class `Test` on the offscreen platform with the screens
// `screens` (the entries of its configuration's "screens" list).
template <class Test>
int RunOnScreens(int argc, char** argv, const char* screens)
{
    QTemporaryDir dir;
    const QString config = dir.filePath("screens.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QByteArray(R"({"screens": [)") + screens + "]}");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    QApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace shelltest
