#pragma once
#include <cstdint>
#include <string>

#include <QDateTime>

#include "widgets/DataExchange.h"
#include "document/FieldCodecs.h"

namespace corvane {

// The exchange routines over the page values' own types: texts kept as
// UTF-8 std::string and times kept as PageTime.

QDateTime ToQDateTime(const PageTime& time);
PageTime FromQDateTime(const QDateTime& time);

void DDX_Text(DataExchange* pDX, int id, std::string& value);
void DDV_MaxChars(DataExchange* pDX, const std::string& value, int nChars);
// A multi-line edit whose text is kept with CR LF line breaks. Text the user
// left as it was loaded goes back unchanged, byte for byte (whatever breaks
// or spaces it held); changed text is stored with CR LF breaks.
void DDX_MultiLineText(DataExchange* pDX, int id, std::string& value);
// A time-of-day picker ("HH:mm"): saving keeps the member's date and
// seconds and takes the hour and minute shown.
void DDX_DateTimeCtrl(DataExchange* pDX, int id, PageTime& value);

void DDX_CellText(DataExchange* pDX, int id, int row, int column, std::string& text);
void DDX_CellTime(DataExchange* pDX, int id, int row, int column, PageTime& time, uint8_t& set);

} // namespace corvane
