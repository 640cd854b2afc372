#pragma once
#include <optional>
#include <vector>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace corvane {

// A settings file in the framework's format, read as the framework reads
// it: a UTF-8 byte-order mark, lines ended by LF, CR LF or CR alone, "[group]"
// sections of "key=value" lines, values escaped and quoted as the framework
// writes them, ";" outside quotes starting a comment. Keys are named
// "group/key". An edit changes only the lines of the keys it names; every
// other line, comments, unknown keys and line ends included, stays byte
// for byte.
class IniText {
public:
    explicit IniText(const QByteArray& bytes = {});

    // The key's text; a list (a comma outside quotes) reads as its items
    // joined by ",".
    std::optional<QString> Value(const QString& key) const;
    // Sets the key's text, or removes the key when `value` is none. An edit
    // that would not read back as meant, or would change what another key
    // reads as, is not made: false, and the text stays as it was.
    [[nodiscard]] bool Set(const QString& key, const std::optional<QString>& value);
    QByteArray Bytes() const;

    // Whether a line of the file that, looked at on its own, is one of the
    // keys `names` (in any letter case) is not read as that key of `group`:
    // text in another encoding, a line taken into a value or a key above it
    // (an open quote, a continued line), a key at the top level (before any
    // section or under "[General]"), under "[" or "[]", or in a section or
    // key spelt otherwise. The section it is read under must also be the one
    // whose line the user sees above it: the nearest line written as a
    // section line, whatever follows its "]", closed on its line and named
    // so that the framework's look-up finds its keys. One pass.
    bool Hides(const QString& group, const QStringList& names) const;

    // A text as the framework writes it after "key=", and back.
    static QByteArray EscapedValue(const QString& value);
    static QString UnescapedValue(const QByteArray& text);

private:
    struct Line {
        QByteArray raw; // as in the file, its line end included
        QString group;  // what the line's section puts before key names: "" or its name and '/'
        QString key;    // as written, a '/' for each backslash; empty: no key line
        bool section = false;
        // A section line closed on its line ("]" before any ";"), its name one
        // whose keys the framework's look-up finds (the top level included).
        bool named = false;
        qsizetype valueStart = 0; // the value's text in `raw`
        qsizetype valueEnd = 0;
        qsizetype end = 0;      // where the line end starts in `raw`
        // The file ends inside the line's quotes, or after its backslash
        // (alone or before a line end): a line end added would not end it.
        bool openQuote = false;
        bool openEscape = false;
    };
    static Line Parse(const QByteArray& data, qsizetype& pos, const QString& group);
    // The section a reader of the file sees a line under.
    struct Seen {
        QString group;      // as the framework names it: "" or its name and '/'
        bool named = true;  // the top level, or a section line `named`
    };
    // `seen` moved past `raw`: its nearest line written as a section line
    // (blanks before the "[" allowed), wherever the reading puts that line.
    static void SeeSections(const QByteArray& raw, Seen& seen);
    // The last line of the key "group/key".
    int Find(const QString& path) const;
    // Gives the line a line end, keeping what it reads as.
    void Terminate(Line& line) const;
    void Edit(const QString& key, const std::optional<QString>& value);
    // Every key, "group/key", as read.
    QMap<QString, QString> Values() const;

    QByteArray m_bom;
    QByteArray m_lineEnd = "\n"; // the file's own, for lines added
    std::vector<Line> m_lines;
};

} // namespace corvane
