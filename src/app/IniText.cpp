/*
 * Reads and edits INI text while keeping every byte it does not change. The constructor splits the
 * bytes into logical lines, and a quoted or continued line may span several physical ones. Each
 * line keeps its raw bytes, the group prefix it falls under, its unescaped key and the byte range
 * of its value. Value and Values decode those ranges. Set changes or removes one key through Edit,
 * then re-reads the resulting Bytes and restores the old lines unless every value comes out as
 * expected; Hides reports lines that look like a key to the user but are not read as that key.
 */
#include "app/IniText.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace corvane {
namespace {

// Digit value 0 to 15, or -1 for any other character; callers compare it against their base, so
// octal reading stops at '8' and '9'.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Inverse of UnescapedKey. '/' becomes a backslash, and characters outside letters, digits and
// "_-." become %XX up to 0xFF or %UXXXX above it; for example "a b" gives "a%20b" and U+4E2D gives
// "%U4E2D".
QByteArray EscapedKey(const QString& key)
{
    QByteArray out;
    for (QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == '/')
            out += '\\';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                 c == '-' || c == '.')
            out += static_cast<char>(c);
        else if (c <= 0xFF)
            out += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        else
            out += "%U" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
    }
    return out;
}

QString UnescapedKey(const QByteArray& text)
{
    const QString in = QString::fromUtf8(text);
    QString out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in[i];
        // A backslash stands for '/', as EscapedKey writes it.
        if (c == u'\\') {
            out += u'/';
        } else if (c == u'%' && i + 5 < in.size() && in[i + 1] == u'U') {
            bool ok = false;
            const uint code = in.mid(i + 2, 4).toUInt(&ok, 16);
            out += ok ? QChar(static_cast<char16_t>(code)) : c;
            i += ok ? 5 : 0;
        } else if (c == u'%' && i + 2 < in.size()) {
            bool ok = false;
            const uint code = in.mid(i + 1, 2).toUInt(&ok, 16);
            out += ok ? QChar(static_cast<char16_t>(code)) : c;
            i += ok ? 2 : 0;
        } else {
            out += c;
        }
    }
    return out;
}

// "group/key" split at its last slash; keys without a group live in "General".
std::pair<QString, QString> SplitKey(const QString& key)
{
    const qsizetype slash = key.lastIndexOf(u'/');
    if (slash < 0)
        return {QString(), key};
    return {key.left(slash), key.mid(slash + 1)};
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// What a "[...]" line puts before the names of the keys below it: nothing
// for the top level, else its name and '/' (only '/' for "[" or "[]").
QString SectionPrefix(const QByteArray& line)
{
    const qsizetype close = line.indexOf(']');
    const QByteArray name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
    // For example "[General]" gives the top level, "[%General]" gives "General/" and "[a\b]" gives
    // "a/b/". When there is no ']', the rest of the line is the name.
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.mid(1)) + u'/';
    return UnescapedKey(name) + u'/';
}

// Whether the framework's look-up finds the keys of a section whose line
// puts `prefix` before their names: it folds away empty parts of a name.
bool Findable(const QString& prefix)
{
    if (prefix.isEmpty())
        return true;
    // For example "a//b/" and "/" (from "[]") are not findable, while "a/b/" is.
    const QString name = prefix.chopped(1);
    return !name.isEmpty() && !name.startsWith(u'/') && !name.endsWith(u'/') && !name.contains(QStringLiteral("//"));
}

// The framework's marks for texts that are not plain strings.
QString FromStored(const QString& text)
{
    // Reverses these marks: "@String(x)" and "@ByteArray(x)" give "x", "@Invalid()" gives an empty
    // text, and "@@x" gives "@x", which undoes the '@' that EscapedValue adds.
    if (!text.startsWith(u'@'))
        return text;
    if (text.endsWith(u')')) {
        for (const QString& prefix : {QStringLiteral("@String("), QStringLiteral("@ByteArray(")})
            if (text.startsWith(prefix))
                return text.mid(prefix.size(), text.size() - prefix.size() - 1);
        if (text == QStringLiteral("@Invalid()"))
            return QString();
    }
    if (text.startsWith(QStringLiteral("@@")))
        return text.mid(1);
    return text;
}

} // namespace

IniText::IniText(const QByteArray& bytes)
{
    qsizetype pos = 0;
    // The UTF-8 byte order mark is kept apart from the lines, so Bytes writes it back first and no
    // line's text starts with it.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_bom = bytes.left(3);
        pos = 3;
    }
    QString group;
    // The first line end found (LF, CR LF or CR) becomes m_lineEnd, the terminator that edits give
    // to the lines they add or close.
    bool lineEndKnown = false;
    while (pos < bytes.size()) {
        Line line = Parse(bytes, pos, group);
        // A section line changes the group of every line after it, until the next section line.
        if (line.section)
            group = line.group;
        if (!lineEndKnown && line.end < line.raw.size()) {
            m_lineEnd = line.raw.mid(line.end);
            lineEndKnown = true;
        }
        m_lines.push_back(std::move(line));
    }
}

IniText::Line IniText::Parse(const QByteArray& data, qsizetype& pos, const QString& group)
{
    // A newline inside quotes or after a backslash continues the line; ';'
    // outside quotes ends its text, the rest of the line is a comment.
    const qsizetype size = data.size();
    const qsizetype start = pos;
    qsizetype i = pos;
    while (i < size && IsBlank(data[i]))
        ++i;
    const qsizetype textStart = i;
    qsizetype equals = -1;
    bool inQuotes = false;
    bool escaped = false; // what was read last is a backslash, or one and a line end
    // A line whose text starts with ';' is all comment: it gets no key and is not a section.
    if (i < size && data[i] != ';') {
        for (; i < size; ++i) {
            const char c = data[i];
            if (!inQuotes && (IsLineEnd(c) || c == ';'))
                break;
            escaped = false;
            // Only the first unquoted '=' splits key from value, so "a=b=c" has key "a" and value
            // "b=c".
            if (c == '=' && !inQuotes && equals < 0) {
                equals = i;
            } else if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == '\\') {
                escaped = true;
                // The character after a backslash is skipped, so an escaped quote or line end
                // neither toggles quotes nor ends the line.
                if (++i >= size)
                    break;
                // A backslash line end takes both characters of CR LF or LF CR.
                if (i + 1 < size && IsLineEnd(data[i]) && IsLineEnd(data[i + 1]) && data[i] != data[i + 1])
                    ++i;
                escaped = IsLineEnd(data[i]);
            }
        }
    }
    const qsizetype textEnd = i;
    // A comment after the text is skipped up to the line end; it stays in raw but lies outside the
    // value range.
    while (i < size && !IsLineEnd(data[i]))
        ++i;
    const qsizetype lineEnd = i;
    if (i < size)
        i += (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ? 2 : 1;
    pos = i;

    Line line;
    // raw holds the line's comment and terminator too, and end is the offset where the terminator
    // starts, so raw.size() equals end only on an unterminated last line.
    line.raw = data.mid(start, i - start);
    line.group = group;
    line.end = lineEnd - start;
    // Open quote or escape are recorded only when the text ran to the end of the data, meaning the
    // last line would swallow whatever is appended after it.
    line.openQuote = textEnd >= size && inQuotes;
    line.openEscape = textEnd >= size && escaped;
    const QByteArray text = data.mid(textStart, textEnd - textStart);
    if (text.startsWith('[')) {
        line.section = true;
        line.group = SectionPrefix(text);
        line.named = text.contains(']') && Findable(line.group);
    } else if (equals >= 0) {
        line.key = UnescapedKey(data.mid(textStart, equals - textStart).trimmed());
        line.valueStart = equals + 1 - start;
        line.valueEnd = textEnd - start;
    }
    return line;
}

// A logical line may hold several physical lines; seen ends as the last section line among them,
// starting a line after optional blanks.
void IniText::SeeSections(const QByteArray& raw, Seen& seen)
{
    for (qsizetype from = 0; from < raw.size();) {
        while (from < raw.size() && IsBlank(raw[from]))
            ++from;
        qsizetype to = from;
        while (to < raw.size() && !IsLineEnd(raw[to]))
            ++to;
        if (from < to && raw[from] == '[') {
            // Read on its own, as the framework reads a section line.
            qsizetype pos = 0;
            const Line line = Parse(raw.mid(from, to - from), pos, QString());
            seen = {line.group, line.named};
        }
        from = to < raw.size() ? to + 1 : to;
    }
}

int IniText::Find(const QString& path) const
{
    // Searched from the end, so of duplicate keys the last one wins, as in Values. Group and key
    // must match exactly, case included.
    for (int i = static_cast<int>(m_lines.size()) - 1; i >= 0; --i) {
        const Line& line = m_lines[static_cast<size_t>(i)];
        if (!line.key.isEmpty() && line.group + line.key == path)
            return i;
    }
    return -1;
}

std::optional<QString> IniText::Value(const QString& key) const
{
    const int i = Find(key);
    if (i < 0)
        return std::nullopt;
    const Line& line = m_lines[static_cast<size_t>(i)];
    return UnescapedValue(line.raw.mid(line.valueStart, line.valueEnd - line.valueStart));
}

void IniText::Terminate(Line& line) const
{
    // A line that already has a terminator needs nothing.
    if (line.end < line.raw.size())
        return;
    if ((line.openQuote || line.openEscape) && !line.key.isEmpty()) {
        // Written anew as the framework would: what follows stays out of it.
        const QByteArray value = line.raw.mid(line.valueStart, line.valueEnd - line.valueStart);
        line.raw = EscapedKey(line.key) + '=' + EscapedValue(UnescapedValue(value));
        line.valueStart = line.raw.indexOf('=') + 1;
        line.valueEnd = line.raw.size();
    } else {
        // A space escaped, then a quote closed.
        if (line.openEscape)
            line.raw += ' ';
        if (line.openQuote)
            line.raw += '"';
    }
    line.openQuote = line.openEscape = false;
    line.end = line.raw.size();
    // After this, anything appended to m_lines starts on its own line.
    line.raw += m_lineEnd;
}

QMap<QString, QString> IniText::Values() const
{
    QMap<QString, QString> values;
    for (const Line& line : m_lines)
        if (!line.key.isEmpty())
            values[line.group + line.key] =
                UnescapedValue(line.raw.mid(line.valueStart, line.valueEnd - line.valueStart));
    return values;
}

bool IniText::Set(const QString& key, const std::optional<QString>& value)
{
    // The expected map holds all the current values, with only this key changed or removed.
    QMap<QString, QString> expected = Values();
    if (value)
        expected[key] = *value;
    else
        expected.remove(key);
    const std::vector<Line> before = m_lines;
    Edit(key, value);
    // Checked on the bytes as they will be read.
    if (IniText(Bytes()).Values() == expected)
        return true;
    m_lines = before;
    return false;
}

void IniText::Edit(const QString& key, const std::optional<QString>& value)
{
    int i = Find(key);
    if (!value) {
        // Removal deletes every line with this exact group and key, duplicates included.
        for (; i >= 0; i = Find(key))
            m_lines.erase(m_lines.begin() + i);
        return;
    }
    const auto [group, name] = SplitKey(key);
    const QString prefix = group.isEmpty() ? QString() : group + u'/';
    Line line;
    // An existing key is rewritten in place at its last occurrence.
    line.group = i >= 0 ? m_lines[static_cast<size_t>(i)].group : prefix;
    line.key = i >= 0 ? m_lines[static_cast<size_t>(i)].key : name;
    line.raw = EscapedKey(line.key) + '=';
    line.valueStart = line.raw.size();
    line.raw += EscapedValue(*value);
    line.valueEnd = line.end = line.raw.size();
    if (i >= 0) {
        // The line's own line end stays; a comment after the value goes with it.
        Line& old = m_lines[static_cast<size_t>(i)];
        // Only the old terminator is copied, because old.end comes after any comment.
        line.raw += old.raw.mid(old.end);
        old = std::move(line);
        return;
    }
    line.raw += m_lineEnd;
    // After the group's last key that is seen under its section line, or in
    // a new group at the end.
    int after = -1;
    Seen seen;
    for (int j = 0; j < static_cast<int>(m_lines.size()); ++j) {
        const Line& l = m_lines[static_cast<size_t>(j)];
        SeeSections(l.raw, seen);
        // The insertion point is the last key or section line of the group, counted only where the
        // section line the user sees above it is named and findable and is this same group.
        if (seen.named && seen.group == prefix && l.group == prefix && (!l.key.isEmpty() || l.section))
            after = j;
    }
    if (after < 0) {
        if (!m_lines.empty()) {
            Terminate(m_lines.back());
            // A blank line separates the new section from non-blank text before it.
            if (!m_lines.back().raw.trimmed().isEmpty())
                m_lines.push_back(Line{m_lineEnd, m_lines.back().group, QString()});
        }
        // The root is "[General]"; a group named so is marked with '%'.
        QByteArray name = group.isEmpty() ? QByteArray("General") : EscapedKey(group);
        if (!group.isEmpty() && name.compare("general", Qt::CaseInsensitive) == 0)
            name.prepend('%');
        Line header;
        header.raw = '[' + name + ']';
        header.end = header.raw.size();
        header.raw += m_lineEnd;
        header.group = prefix;
        header.section = true;
        header.named = Findable(prefix);
        m_lines.push_back(std::move(header));
        after = static_cast<int>(m_lines.size()) - 1;
    }
    Terminate(m_lines[static_cast<size_t>(after)]);
    m_lines.insert(m_lines.begin() + after + 1, std::move(line));
}

QByteArray IniText::Bytes() const
{
    // Bytes give back the input unchanged until an edit is made, since each line keeps its raw
    // bytes.
    QByteArray out = m_bom;
    for (const Line& line : m_lines)
        out += line.raw;
    return out;
}

bool IniText::Hides(const QString& group, const QStringList& names) const
{
    const QString prefix = group.isEmpty() ? QString() : group + u'/';
    // Not the top level, nor `group` in another spelling.
    const auto otherSection = [&](const QString& section) {
        // An empty section means the top level, so a same-named key there always counts as hiding.
        return !section.isEmpty() && section.chopped(1).compare(group, Qt::CaseInsensitive) != 0;
    };
    // Each physical line on its own (UTF-16 taken as 8-bit text), against
    // where the reading puts it: a key begins only in a line's first.
    bool fileStart = true;
    Seen seen;
    for (const Line& line : m_lines) {
        const Seen above = seen;
        SeeSections(line.raw, seen);
        // Read under the section the user sees it under.
        const bool asSeen = above.named && above.group == line.group;
        bool first = true;
        // Each physical line inside a logical line is checked; only the first one can be the
        // parsed key.
        for (qsizetype from = 0, to = 0; from < line.raw.size(); from = to, first = false) {
            while (to < line.raw.size() && !IsLineEnd(line.raw[to]))
                ++to;
            QByteArray text = line.raw.mid(from, to - from);
            if (to < line.raw.size())
                to += line.raw[to] == '\r' && to + 1 < line.raw.size() && line.raw[to + 1] == '\n' ? 2 : 1;
            // A UTF-16 byte order mark at the file start and NUL bytes are dropped, so UTF-16 text
            // is checked as plain 8-bit text.
            if (std::exchange(fileStart, false) && (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")))
                text.remove(0, 2);
            text.removeIf([](char c) { return c == '\0'; });
            const qsizetype equals = text.indexOf('=');
            if (equals <= 0)
                continue;
            const QString key = UnescapedKey(text.left(equals).trimmed());
            const auto name = std::find_if(names.begin(), names.end(), [&key](const QString& n) {
                return key.compare(n, Qt::CaseInsensitive) == 0;
            });
            if (name == names.end())
                continue;
            // For example, with group "Net" and names {"Port"}, "port=1" under [Net] returns true,
            // since its key differs in case from the one read. "Port=1" under [Other] is read as
            // another key and does not hide.
            const bool read = first && !line.key.isEmpty() && asSeen &&
                              ((line.group == prefix && line.key == *name) || otherSection(line.group));
            if (!read)
                return true;
        }
    }
    return false;
}

QByteArray IniText::EscapedValue(const QString& value)
{
    // A text that starts with '@' is marked so, as the framework does.
    const QString text = value.startsWith(u'@') ? u'@' + value : value;
    QByteArray out;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Values holding ';', ',' or '=', or starting or ending with a space, are quoted so the
        // reader takes them whole.
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        // The reader's \x and octal escapes take every following digit. A hex digit right after
        // one is therefore written as \x too, and so is each digit after it; for example 0x01 then
        // "AB" gives "\x1\x41\x42".
        if (escapeNextIfDigit && c < 0x80 && HexValue(static_cast<char>(c)) >= 0) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
        case 0:
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c <= 0x1F) {
                out += "\\x" + QByteArray::number(c, 16);
                escapeNextIfDigit = true;
            } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out += text.mid(i, 2).toUtf8();
                ++i;
            } else {
                out += QString(QChar(c)).toUtf8();
            }
        }
    }
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

QString IniText::UnescapedValue(const QByteArray& text)
{
    // Trailing blanks of an item are dropped unless it was quoted, but never
    // those that came from escapes.
    QStringList items;
    QString out;
    QByteArray run; // plain bytes not yet decoded
    auto flush = [&] {
        out += QString::fromUtf8(run);
        run.clear();
    };
    bool list = false;
    bool inQuotes = false;
    bool quoted = false;
    bool chop = true; // false when the text ends inside an escape
    // Trailing-blank trimming stops at keep, so blanks that came from escapes survive.
    qsizetype keep = 0; // characters of `out` that stay
    const qsizetype size = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < size && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    auto endItem = [&] {
        flush();
        if (!quoted && chop)
            while (out.size() > keep && (out.back() == u' ' || out.back() == u'\t'))
                out.chop(1);
        items.append(FromStored(out));
        out.clear();
    };
    skipBlanks();
    while (i < size) {
        const char c = text[i];
        if (c == '\\') {
            flush();
            if (++i >= size) {
                chop = false;
                break;
            }
            const char e = text[i++];
            static constexpr char kCodes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                                 {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                                 {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            const auto* code = std::find_if(std::begin(kCodes), std::end(kCodes),
                                            [e](const char(&entry)[2]) { return entry[0] == e; });
            if (code != std::end(kCodes)) {
                out += QChar((*code)[1]);
            } else if (e == 'x' && i >= size) {
                chop = false;
                break;
            } else if ((e == 'x' && HexValue(text[i]) >= 0) || (e >= '0' && e <= '7')) {
                const uint base = e == 'x' ? 16 : 8;
                uint v = e == 'x' ? 0 : static_cast<uint>(e - '0');
                for (int d; i < size && (d = HexValue(text[i])) >= 0 && static_cast<uint>(d) < base; ++i)
                    v = v * base + static_cast<uint>(d);
                out += QChar(static_cast<char16_t>(v));
            } else if (IsLineEnd(e) && i < size && IsLineEnd(text[i]) && text[i] != e) {
                ++i; // a continued line: CR LF or LF CR
            }
            // Any other escaped character is dropped.
            keep = out.size();
        } else if (c == '"') {
            flush();
            ++i;
            // quoted stays true for the rest of the item, so none of its trailing blanks are
            // trimmed, even those outside the quotes.
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == ',' && !inQuotes) {
            // An unquoted comma ends an item. The items are joined again with ',' at the end, so
            // "a , b" gives "a,b".
            list = true;
            endItem();
            quoted = false;
            keep = 0;
            ++i;
            skipBlanks();
        } else {
            run += c;
            ++i;
        }
    }
    endItem();
    // endItem always runs first, so items has at least one entry even for an empty value.
    return list ? items.join(u',') : items.front();
}

} // namespace corvane
