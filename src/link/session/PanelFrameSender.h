#pragma once

#include "link/wire/CCommBuff.h"

namespace corvane {

// Where a session's panel frames leave (the socket, or a test double).
class PanelFrameSender {
public:
    virtual ~PanelFrameSender() = default;
    virtual bool SendPanelFrame(const CCommBuff& frame) = 0;
};

} // namespace corvane
