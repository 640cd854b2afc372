#include "app/LogPrinting.h"

#include <algorithm>

namespace corvane {

PrintLayout ComputePrintLayout(int lineHeight, int pageHeight)
{
    PrintLayout layout;
    layout.lineHeight = std::max(1, lineHeight);
    layout.quarter = layout.lineHeight / 4;
    const int listArea = pageHeight - 2 * (layout.lineHeight + 2 * layout.quarter);
    // A font taller than the page still prints one line on each page.
    layout.linesPerPage = std::max(1, listArea / layout.lineHeight);
    layout.remainder = std::max(0, listArea - layout.linesPerPage * layout.lineHeight);
    return layout;
}

int PrintPageCount(int lineCount, const PrintLayout& layout)
{
    if (lineCount <= 0)
        return 1;
    return (lineCount + layout.linesPerPage - 1) / layout.linesPerPage;
}

} // namespace corvane
