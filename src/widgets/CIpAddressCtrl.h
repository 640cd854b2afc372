#pragma once
#include <array>
#include <cstdint>

#include <QFrame>

class QLineEdit;

namespace corvane {

// IPv4 address entry: four fields of 0 to 255 between dots. Its value is a
// 32-bit address with the first octet in the high byte; blank fields count
// as 0. A digit that would take a field above 255 is refused. A third digit
// moves on to the next field, and so does '.' after digits typed since the
// field got the focus (a '.' right after a third digit's move is that
// move); Backspace at a field's start goes back. A pasted dotted address
// fills the fields.
class CIpAddressCtrl : public QFrame {
    Q_OBJECT
public:
    explicit CIpAddressCtrl(QWidget* parent = nullptr);

    void SetAddress(uint32_t address);
    // The number of fields that are not blank; `address` gets the value.
    int GetAddress(uint32_t& address) const;
    uint32_t Address() const;
    void ClearAddress();
    bool IsBlank() const;
    // "a.b.c.d" as shown (blank fields empty).
    QString Text() const;

    // Field 0 to 3, for tests and focus handling.
    QLineEdit* Field(int index) const { return m_fields[static_cast<size_t>(index)]; }

signals:
    // The user changed a field.
    void addressEdited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class OctetEdit;
    int IndexOf(const QObject* field) const;
    void GoTo(int index, bool selectAll);
    // Clipboard text pasted into field `index`: one octet into the field, a
    // dotted address (or its last octets) into the fields; anything else is refused.
    void Paste(int index, const QString& clipboard);

    std::array<QLineEdit*, 4> m_fields{};
    // The field with digits typed since it got the focus (-1: none).
    int m_typedField = -1;
};

} // namespace corvane
