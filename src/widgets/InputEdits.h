#pragma once
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QValidator>

namespace corvane {

// Admits an edit only when every character of the resulting text is one of
// the accepted ones, so a paste of foreign text is refused whole (not
// filtered). With upper case, letters are shown upper case.
class CharFilterValidator : public QValidator {
    Q_OBJECT
public:
    CharFilterValidator(QString accepted, bool upperCase, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    bool Accepts(QChar c) const;

private:
    QString m_accepted;
    bool m_upperCase;
};

extern const char* const kHexDigits;
extern const char* const kDecimalDigits;
extern const char* const kPhoneCharacters;

// An edit box taking only the characters of its set; Ctrl+H is a backspace.
class FilterEdit : public QLineEdit {
    Q_OBJECT
public:
    FilterEdit(const QString& accepted, bool upperCase, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Accepts only hexadecimal digits (typed or pasted).
class CHexEdit : public FilterEdit {
    Q_OBJECT
public:
    explicit CHexEdit(QWidget* parent = nullptr);
};

// Accepts only the characters of a dialled number: 0-9, D and d (shown
// as D with upper case).
class CPhoneEdit : public FilterEdit {
    Q_OBJECT
public:
    explicit CPhoneEdit(QWidget* parent = nullptr, bool upperCase = false);
};

// Read-only status text, black on white.
class CStatusEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CStatusEdit(QWidget* parent = nullptr);
};

// The same, over several lines.
class CStatusMultiEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CStatusMultiEdit(QWidget* parent = nullptr);
};

} // namespace corvane
