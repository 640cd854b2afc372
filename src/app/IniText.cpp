#include "app/IniText.h"

namespace corvane {
namespace {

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

} // namespace

IniText::IniText(const QByteArray& bytes)
{
    QString group;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        Line line{bytes.mid(start, end - start), group, QString()};
        start = end + 1;
        QByteArray text = line.raw.trimmed();
        if (text.startsWith('[')) {
            const qsizetype close = text.indexOf(']');
            QString name = UnescapedKey(text.mid(1, close < 0 ? -1 : close - 1));
            if (name.compare(u"General", Qt::CaseInsensitive) == 0)
                name.clear();
            else if (name.startsWith(u'%'))
                name.remove(0, 1);
            group = line.group = name;
        } else if (!text.isEmpty() && text[0] != ';' && text[0] != '#') {
            const qsizetype eq = text.indexOf('=');
            if (eq > 0)
                line.key = UnescapedKey(text.left(eq).trimmed());
        }
        m_lines.push_back(std::move(line));
    }
}

int IniText::Find(const QString& group, const QString& key) const
{
    for (int i = static_cast<int>(m_lines.size()) - 1; i >= 0; --i)
        if (!m_lines[static_cast<size_t>(i)].key.isEmpty() && m_lines[static_cast<size_t>(i)].key == key &&
            m_lines[static_cast<size_t>(i)].group == group)
            return i;
    return -1;
}

std::optional<QString> IniText::Value(const QString& key) const
{
    const auto [group, name] = SplitKey(key);
    const int i = Find(group, name);
    if (i < 0)
        return std::nullopt;
    QByteArray value = m_lines[static_cast<size_t>(i)].raw;
    value.remove(0, value.indexOf('=') + 1);
    if (value.endsWith('\r')) // a line ended by CR LF
        value.chop(1);
    return UnescapedValue(value);
}

void IniText::Set(const QString& key, const std::optional<QString>& value)
{
    const auto [group, name] = SplitKey(key);
    const QByteArray line = EscapedKey(name) + '=' + (value ? EscapedValue(*value) : QByteArray());
    int i = Find(group, name);
    if (!value) {
        for (; i >= 0; i = Find(group, name))
            m_lines.erase(m_lines.begin() + i);
        return;
    }
    if (i >= 0) {
        m_lines[static_cast<size_t>(i)].raw = line;
        return;
    }
    // After the group's last key, or in a new group at the end.
    int after = -1;
    for (int j = 0; j < static_cast<int>(m_lines.size()); ++j) {
        const Line& l = m_lines[static_cast<size_t>(j)];
        if (l.group == group && (!l.key.isEmpty() || l.raw.trimmed().startsWith('[')))
            after = j;
    }
    if (after < 0) {
        if (!m_lines.empty() && !m_lines.back().raw.trimmed().isEmpty())
            m_lines.push_back({QByteArray(), m_lines.back().group, QString()});
        m_lines.push_back({'[' + (group.isEmpty() ? QByteArray("General") : EscapedKey(group)) + ']', group, QString()});
        after = static_cast<int>(m_lines.size()) - 1;
    }
    m_lines.insert(m_lines.begin() + after + 1, Line{line, group, name});
}

QByteArray IniText::Bytes() const
{
    QByteArray out;
    for (const Line& line : m_lines)
        out += line.raw + '\n';
    return out;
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
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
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
    QString out;
    QByteArray run; // plain bytes not yet decoded
    auto flush = [&] {
        out += QString::fromUtf8(run);
        run.clear();
    };
    bool inQuotes = false;
    bool quoted = false;
    bool list = false;
    qsizetype i = 0;
    auto skipSpaces = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skipSpaces();
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipSpaces();
        } else if (c == ',' && !inQuotes) {
            list = true; // a list of texts: none of them is the value
            ++i;
            skipSpaces();
        } else if (c == '\\') {
            flush();
            if (++i >= text.size())
                break;
            const char e = text[i++];
            static constexpr char kCodes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                                 {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                                 {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool done = false;
            for (const auto& code : kCodes)
                if (e == code[0]) {
                    out += QChar(code[1]);
                    done = true;
                }
            if (done)
                continue;
            if (e == 'x' || (e >= '0' && e <= '7')) {
                const int base = e == 'x' ? 16 : 8;
                uint v = e == 'x' ? 0 : static_cast<uint>(e - '0');
                for (int d; i < text.size() && (d = HexValue(text[i])) >= 0 && d < base; ++i)
                    v = v * static_cast<uint>(base) + static_cast<uint>(d);
                out += QChar(static_cast<char16_t>(v));
            }
        } else {
            run += c;
            ++i;
        }
    }
    flush();
    if (!quoted)
        while (!out.isEmpty() && (out.back() == u' ' || out.back() == u'\t'))
            out.chop(1);
    if (list)
        return QString();
    if (out.startsWith(u'@')) {
        for (const QString& prefix : {QStringLiteral("@String("), QStringLiteral("@ByteArray(")})
            if (out.startsWith(prefix) && out.endsWith(u')'))
                return out.mid(prefix.size(), out.size() - prefix.size() - 1);
        if (out == QStringLiteral("@Invalid()"))
            return QString();
        if (out.startsWith(QStringLiteral("@@")))
            return out.mid(1);
    }
    return out;
}

} // namespace corvane
