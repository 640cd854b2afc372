/*
 * Copies a whole set of connection options into the program's block, saving the two update-dialog
 * defaults first and putting them back after the assignment.
 */
#include "link/module/ConnectionGlobals.h"

namespace corvane {

void ApplyConnectionOptions(ConnectionGlobals& globals, const ConnectionGlobals& values)
{
    const int defaultUpdatePort = globals.g_DefaultUpdatePort;
    const std::string defaultUpdateServer = globals.g_DefaultUpdateServer;
    globals = values;
    globals.g_DefaultUpdatePort = defaultUpdatePort;
    globals.g_DefaultUpdateServer = defaultUpdateServer;
}

} // namespace corvane
