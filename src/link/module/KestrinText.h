#pragma once
#include <cstdint>

namespace corvane {

// Texts the module threads report with.
enum KestrinText : uint32_t {
    KTEXT_LOGOUT_FAILED = 58,
    KTEXT_READ_DONE = 6100,
    KTEXT_READ_FAILED = 6101,
    KTEXT_WRITE_DONE = 6102,
    KTEXT_WRITE_FAILED = 6103,
    KTEXT_TIMEOUT = 6104,
    KTEXT_PGM_FAILED = 6105,
    KTEXT_LOGGING_OUT = 6106, // a command refused while a logout runs
    KTEXT_LINK_DOWN = 6107,   // a command refused while the link is down
    KTEXT_UPDATING = 6108,    // a command refused while a firmware update runs
    KTEXT_MODULE_ENDED = 6109, // the module ended its session on its own
};

} // namespace corvane
