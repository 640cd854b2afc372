#pragma once
#include <atomic>

#include "platform/AutoResetEvent.h"

namespace corvane {

// Ends a running session at once (the program is closing). Sticky until
// the worker has been joined.
struct SessionHalt {
    std::atomic<bool> requested{false};
    AutoResetEvent event;
};

} // namespace corvane
