/*
 * Builds a refused field's message from its string-table id; only the first two arguments, if any,
 * are filled in.
 */
#include "document/FieldError.h"

#include "platform/StringTable.h"

namespace corvane {

std::string FieldError::Text() const
{
    switch (args.size()) {
    case 0:
        return LoadResString(stringId);
    case 1:
        return FormatResString(stringId, args[0]);
    default:
        return FormatResString(stringId, args[0], args[1]);
    }
}

} // namespace corvane
