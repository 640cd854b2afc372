#pragma once

namespace corvane {

// What the panel session is doing, or is asked to do next.
enum OperationCode : int {
    OP_NONE = 0,
    OP_IDLE = 1,
    OP_LOGIN = 2,
    OP_READ_INSTALLER = 3,
    OP_WRITE_INSTALLER = 4,
    OP_READ_MASTER = 5,
    OP_WRITE_MASTER = 6,
    OP_READ_EVENTS = 7,
    OP_ARM = 8,
    OP_CANCEL_AUTOARM = 9,
    OP_DISARM = 10,
    OP_SET_DATETIME = 11,
    OP_TOGGLE_CHIME = 12,
    OP_BYPASS_ZONE = 13,
    OP_UNBYPASS_ZONE = 14,
    OP_PGM = 15,
};

} // namespace corvane
