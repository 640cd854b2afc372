#pragma once

namespace corvane {

// How the event list falls on printed pages, from the printer font's line
// height h and the page height H (device units): a header line and a footer
// line, each with a rule a quarter line away, and the list's lines between.
struct PrintLayout {
    int lineHeight = 1;   // h
    int quarter = 0;      // q = h / 4
    int linesPerPage = 1; // L, at least 1 however tall the font
    int remainder = 0;    // what is left of the list area below L lines
};

PrintLayout ComputePrintLayout(int lineHeight, int pageHeight);
// One page for an empty list, else the lines over L rounded up.
int PrintPageCount(int lineCount, const PrintLayout& layout);

} // namespace corvane
