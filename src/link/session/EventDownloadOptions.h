#pragma once

namespace corvane {

// The event page's options for an event-log download.
struct EventDownloadOptions {
    bool readAll = false;    // also the events the panel holds as read
    bool markAsRead = false; // afterwards the panel marks its log as read
    bool rawTraffic = false; // each line also shows the record's bytes
};

} // namespace corvane
