/*
 * DDX and DDV routines for the application's own field kinds: UTF-8 strings, fixed-size code page
 * 1252 text fields, hexadecimal and decimal 16-bit words, server addresses, and IPv4 addresses in
 * an address control. Each one prepares the control, shows the member when loading and parses it
 * when saving. On a bad entry it shows a message and calls Fail, which throws out of the exchange.
 */
#include "widgets/ExchangeRoutines.h"

#include "widgets/AppMessageBox.h"
#include "widgets/CIpAddressCtrl.h"
#include "widgets/DialogHelpers.h"
#include "document/ExchangeFormats.h"
#include "link/module/DottedIPv4.h"
#include "platform/TextCodec.h"

namespace corvane {
namespace {

std::string ControlText(QWidget* control)
{
    return GetWindowText(control).toStdString();
}

void ShowControlText(QWidget* control, const std::string& utf8)
{
    SetWindowText(control, QString::fromStdString(utf8));
}

} // namespace

void DDX_TextCStringA(DataExchange* pDX, int id, std::string& text)
{
    QWidget* control = pDX->PrepareEditCtrl(id);
    if (!control)
        return;
    if (pDX->m_bSaveAndValidate)
        text = ControlText(control);
    else
        ShowControlText(control, text);
}

void DDV_ServerText(DataExchange* pDX, const std::string& text)
{
    // An empty text is accepted, and a loading exchange is never checked.
    if (!pDX->m_bSaveAndValidate || text.empty() || IsServerText(text))
        return;
    AppMessageBox(pDX->Dialog(), IDS_BAD_DOTTED_ADDRESS);
    pDX->Fail();
}

void DDX_TextFixedA(DataExchange* pDX, int id, std::span<char> field)
{
    QWidget* control = pDX->PrepareEditCtrl(id);
    if (!control)
        return;
    // The control's UTF-8 text is converted to code page 1252 before it goes into the field, and
    // converted back for display.
    if (pDX->m_bSaveAndValidate)
        SaveFixedText(Utf8ToCp1252(ControlText(control)), field);
    else
        ShowControlText(control, Cp1252ToUtf8(LoadFixedText(field)));
}

void DDX_Hex16(DataExchange* pDX, int id, uint16_t& value)
{
    QWidget* control = pDX->PrepareEditCtrl(id);
    if (!control)
        return;
    if (!pDX->m_bSaveAndValidate) {
        ShowControlText(control, FormatHex16(value));
        return;
    }
    const std::optional<uint16_t> parsed = ParseHex16(ControlText(control));
    if (!parsed) {
        AppMessageBox(pDX->Dialog(), IDS_HEX16_RANGE);
        pDX->Fail();
    }
    // Fail throws, so the optional is read here only when it holds a value.
    value = *parsed;
}

void DDX_TextWord(DataExchange* pDX, int id, uint16_t& value)
{
    QWidget* control = pDX->PrepareEditCtrl(id);
    if (!control)
        return;
    if (!pDX->m_bSaveAndValidate) {
        ShowControlText(control, FormatWord(value));
        return;
    }
    const WordParse parsed = ParseWord(ControlText(control));
    switch (parsed.error) {
    case WordParseError::None:
        value = parsed.value;
        return;
    case WordParseError::NotANumber:
        AppMessageBox(pDX->Dialog(), IDS_PARSE_UINT);
        break;
    case WordParseError::TooLarge:
        // The message shows the accepted range, 0 to 65535.
        AppMessageBox(pDX->Dialog(), LoadResQString(IDS_PARSE_INT_RANGE).arg(0).arg(0xFFFF));
        break;
    }
    pDX->Fail();
}

void DDX_IPAddress(DataExchange* pDX, int id, uint32_t& value)
{
    auto* control = qobject_cast<CIpAddressCtrl*>(pDX->PrepareCtrl(id));
    if (!control)
        return;
    // The value is read or written through the control itself, with no message and no Fail.
    if (pDX->m_bSaveAndValidate)
        control->GetAddress(value);
    else
        control->SetAddress(value);
}

} // namespace corvane
