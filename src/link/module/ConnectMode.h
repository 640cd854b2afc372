#pragma once

namespace corvane {

// How a link is opened (low four bits), and the mark of an opening that the
// panel session worker runs on its own thread.
enum ConnectMode : int {
    CONNECT_DIRECT = 1,        // request to the configured module address (may be a broadcast address)
    CONNECT_CALLME = 2,        // request to the callback server
    CONNECT_WAIT_CALLBACK = 3, // only wait for the module's call
    CONNECT_FROM_SESSION = 0x80,
};

// Results of the link opening; the failures are the ids of their texts.
enum KestrinConnectResult : int {
    KESTRIN_LOGGED_IN = 0,
    KESTRIN_WAIT_CANCELLED = 1,
    KESTRIN_NOT_FOUND = 54,     // no acknowledgement of the request
    KESTRIN_NO_CALL = 55,       // the module did not call
    KESTRIN_COMM_ERROR = 56,
    KESTRIN_WRONG_PASSWORD = 57,
};

} // namespace corvane
