#pragma once
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

namespace corvane {

// A settings file in the framework's format: "[group]" sections of
// "key=value" lines, values escaped and quoted as the framework writes them.
// Keys are named "group/key". An edit changes only the lines of the keys it
// names; every other line, comments and unknown keys included, stays byte
// for byte.
class IniText {
public:
    explicit IniText(const QByteArray& bytes = {});

    std::optional<QString> Value(const QString& key) const;
    // Sets the key's text, or removes the key when `value` is none.
    void Set(const QString& key, const std::optional<QString>& value);
    QByteArray Bytes() const;

    // A text as the framework writes it after "key=", and back.
    static QByteArray EscapedValue(const QString& value);
    static QString UnescapedValue(const QByteArray& text);

private:
    struct Line {
        QByteArray raw;
        QString group; // of the section the line lies in
        QString key;   // empty: no key line
    };
    int Find(const QString& group, const QString& key) const;
    std::vector<Line> m_lines;
};

} // namespace corvane
