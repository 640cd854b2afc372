#pragma once

namespace text2pdf {

// A4 portrait, DejaVu Sans Mono: a line longer than kColumns characters
// continues on the next printed line.
constexpr int kColumns = 96;
constexpr double kFontPoints = 9.0;
constexpr double kMarginPoints = 36.0;

} // namespace text2pdf
