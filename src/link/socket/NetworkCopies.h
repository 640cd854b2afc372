#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace corvane {

// The module's datagrams taken on this link, by their bytes and sequence,
// one memory for each stream the module may number on its own (panel
// frames, keep-alive replies, module-command replies). A network that
// delivers a datagram again (or late, however late) hands over a copy
// identical in every byte, its sequence included. The module answers each
// request once: a datagram that comes again while the request it answered
// still waits, or while no request waits, is the network's, however often
// it comes. One that comes again while a later request waits is told by
// the stream's numbering: where the sequence tells the module's datagrams
// apart (it has moved, and no answer to another request carried it), or
// the datagram is one of the link's opening, it is taken for a copy. Only
// a module repeating itself on a retry is taken: its first arrival in a
// later request's wait was dropped, that request got no other answer of
// its command, and it comes again while a request sent after it waits;
// nothing on its sequence is dropped from then on but what comes again in
// one request's wait. Elsewhere it is taken. The panel's frames come
// unasked: only their numbering tells their copies. Safe to call from any
// thread.
class NetworkCopies {
public:
    enum Stream { kPanel, kKeepAlive, kModule, kStreams };

    // Datagrams remembered per stream: far more than a session's requests
    // in flight, far fewer than a 16-bit sequence takes to come round.
    static constexpr size_t kRemembered = 1024;

    // True for a copy of a datagram of the stream already taken; otherwise
    // the datagram is remembered as taken and *digest (when given) names it
    // for Forget.
    // `command`: the datagram's, where the stream's requests name the
    // commands that answer them (-1: it may answer any).
    bool IsCopy(Stream stream, const uint8_t* datagram, size_t length, uint16_t sequence,
                uint64_t* digest = nullptr, int command = -1);
    // A datagram that no waiting step took: its repeat is no copy.
    void Forget(Stream stream, uint64_t digest);
    // A request of the stream goes and waits for its answer (any earlier
    // one's wait has ended). `answers`: the commands that answer it (none
    // named: any). A datagram of another command answers nothing, so it
    // comes again as it would with no request waiting.
    void RequestSent(Stream stream, std::initializer_list<uint8_t> answers = {});
    // The stream's waiting request has its answer, or has given up.
    void WaitEnded(Stream stream);
    // A new link: its module numbers afresh on every stream.
    void Reset();
    // A new panel session: the panel's frames start over.
    void Reset(Stream stream);
    // The link is open: a datagram of its opening answers none of its
    // requests (only a module repeating it on a retry is heard).
    void OpeningEnded(Stream stream = kModule);
    // The stream's sequence has moved.
    bool Numbered(Stream stream) const;

    static uint64_t Digest(const uint8_t* bytes, size_t length);

private:
    struct Entry {
        uint64_t digest = 0;
        uint16_t sequence = 0;
        bool taken = false;
        uint32_t takenIn = 0;   // the request that waited when it was taken
        uint32_t droppedIn = 0; // the request that waited when a copy of it was dropped
        bool repeated = false;  // it answered a later request: the module's own repeat
        bool opening = false;   // it came in the link's opening
        int command = -1;
    };
    struct Memory {
        std::array<Entry, kRemembered> entries{};
        size_t count = 0; // entries written so far; the newest at count - 1
        std::optional<uint16_t> lastSequence;
        bool numbered = false; // the sequence has moved
        uint32_t requests = 0; // requests sent on the stream
        uint32_t waiting = 0;  // the one waiting for its answer; 0: none
        std::bitset<256> answers; // the commands that answer it; none set: any

        // Entries remembered, and the one `back` from the newest (1: newest).
        size_t Kept() const { return count < kRemembered ? count : kRemembered; }
        Entry& Back(size_t back) { return entries[(count - back) % kRemembered]; }
        const Entry& Back(size_t back) const { return entries[(count - back) % kRemembered]; }
    };
    // Marks `e` taken while `request` waits (0: none).
    static void Take(Entry& e, uint32_t request);
    // Another datagram of `command` was taken as `request`'s answer.
    static bool WasAnswered(const Memory& m, uint32_t request, int command);

    mutable std::mutex m_lock;
    std::array<Memory, kStreams> m_streams{};
};

} // namespace corvane
