#pragma once
// The table export library: the two functions are its whole interface.
#include "export/CStringArray2.h"

class QWidget;

#define TABWRIGHT_API __attribute__((visibility("default")))

// Ask where to save, write the lines as a PDF through the Text2PDF converter
// and open it. Returns when done; failures are reported to the user.
TABWRIGHT_API void ExportStringArrayToPDF(const corvane::CStringArray2& lines, QWidget* parent);
// Ask where to save, write the lines as an 8-bit ".xls" text file and open it.
TABWRIGHT_API void ExportStringArrayToXLS(const corvane::CStringArray2& lines, QWidget* parent);
