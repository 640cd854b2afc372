#pragma once
#include <netinet/in.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "link/session/CUploadData.h"
#include "link/wire/Datagram.h"
#include "link/socket/LinkEvents.h"
#include "link/socket/Mailbox.h"
#include "link/socket/NetworkCopies.h"

namespace corvane {

// The IPv4 address of a host name or dotted address (host order); false
// when it cannot be resolved.
bool ResolveHostIPv4(const std::string& host, uint32_t* address);

// The program's one UDP socket (g_Socket). Every panel frame, module command
// and keep-alive probe leaves through it; its receive thread checks and
// opens every datagram and hands it to the thread waiting for it: a copy in
// a mailbox or in the panel payload queue, then the event.
class UDPSocket : public PanelFrameSender {
public:
    static constexpr size_t kKeepAliveCopy = 64;

    UDPSocket(LinkEvents& events, const std::atomic<uint8_t>& online);
    ~UDPSocket() override;
    UDPSocket(const UDPSocket&) = delete;
    UDPSocket& operator=(const UDPSocket&) = delete;

    // Binds to localAddress (host order; INADDR_ANY for the program,
    // INADDR_LOOPBACK in tests) and port (0: any), broadcast on, and starts
    // the receive thread. On failure *errorText gets the system's reason.
    bool Create(uint32_t localAddress, uint16_t port, std::string* errorText = nullptr);
    void Close();
    bool IsOpen() const { return m_fd.load() >= 0; }
    uint16_t LocalPort() const;

    // ---- Sending ----
    // One panel frame from g_PanelTx: sequence + 1, sealed, to the peer.
    bool SendPanelFrame(const CCommBuff& frame) override;
    // The payload is already behind the header: g_KeepAliveTx for
    // KC_KEEP_ALIVE, else g_ModuleTx. The sequence advances unless the
    // header carries DGF_REPLY.
    bool SendCommand(uint8_t command, uint16_t payloadLength);
    // The same, with the payload copied behind the header under the buffer's lock.
    bool SendCommand(uint8_t command, const uint8_t* payload, uint16_t payloadLength);
    // A module command sealed like SendCommand but sent to a host by name
    // (the callback server); the peer stays where it was. False when the
    // name cannot be resolved (nothing is sent then).
    bool SendCommandToHost(uint8_t command, const uint8_t* payload, uint16_t payloadLength,
                           const std::string& host, uint16_t port);
    bool SendToPeer(const uint8_t* buffer, size_t length);
    // To an address without touching the peer (host order).
    bool SendTo(uint32_t address, uint16_t port, const uint8_t* buffer, size_t length);
    // To a host name or dotted address (the callback server).
    bool SendToHost(const std::string& host, uint16_t port, const uint8_t* buffer, size_t length);

    // ---- Peer: where every send goes (host order) ----
    void SetPeer(uint32_t address, uint16_t port);
    uint32_t PeerAddress() const;
    uint16_t PeerPort() const;

    // ---- Key schedule of an encrypted link; null while the link is plain ----
    void SetKey(const AesKeySchedule* key) { m_pKey.store(key, std::memory_order_release); }
    const AesKeySchedule* Key() const { return m_pKey.load(std::memory_order_acquire); }

    // ---- Header rules of the three transmit buffers ----
    // Panel session start: type 4, flags 0x10 (0x11 encrypted), KC_PANEL_OPEN,
    // source 2, the module's id; sessionId 0; the sequence runs on.
    void PreparePanelHeader(uint8_t destinationId, bool encrypted);
    void SetPanelCommand(uint8_t command);
    // Keep-alive thread start: type 4, flags 0x10 (0x11), source 2, the module's id.
    void PrepareKeepAliveHeader(uint8_t destinationId, bool encrypted);
    // Link opening: type 4, flags 0x10, source 2, destination 0, sequence 0.
    void ResetModuleHeader();
    DatagramHeader ModuleHeader() const;
    void SetModuleHeader(const DatagramHeader& header);
    // Changes module header fields in one step under the buffer's lock.
    template <typename F>
    void EditModuleHeader(F&& edit)
    {
        std::lock_guard<std::mutex> lock(m_moduleTxLock);
        DatagramHeader h = DatagramHeader::Read(g_ModuleTx.data());
        edit(h);
        h.Write(g_ModuleTx.data());
    }
    uint8_t* ModulePayload() { return g_ModuleTx.data() + kHeaderSize; }
    uint8_t* KeepAlivePayload() { return g_KeepAliveTx.data() + kHeaderSize; }

    // ---- Who may talk to us ----
    // A module's call (destination 0) is taken only while an opening waits
    // for one; at any other time it is dropped and moves nothing.
    void SetCallWanted(bool wanted) { m_callWanted.store(wanted); }
    // The module the link talks to (its id from its call): only its
    // datagrams move the peer. -1: none yet.
    void SetModuleId(int id) { m_moduleId.store(id); }

    // ---- Sessions ----
    // A panel session starts with this block: its main window hears of a
    // busy panel, its frames leave here, stale panel payloads are dropped.
    void BeginPanelSession(CUploadData* data);
    // The session has ended: the block is forgotten; once this returns the
    // receive thread no longer touches it.
    void EndPanelSession();
    CUploadData* SessionData() const;
    // The module has ended the session (KC_END_SESSION) since the panel
    // session began: the abort that came with it means the link is gone.
    bool ModuleEndedSession() const { return m_moduleEnded.load(); }
    // Runs on the receive thread when the module ends its session, before
    // the abort is signalled. Clearing it waits for a call under way.
    void SetModuleEndedHandler(std::function<void()> handler);

    // ---- Received ----
    Mailbox g_ModuleRx;    // last module reply
    Mailbox g_CallRx;      // last module call
    Mailbox g_KeepAliveRx; // last keep-alive reply, at most 64 bytes
    PanelPayloadQueue g_RxPanel;

    // ---- Copies the network makes ----
    // A received datagram that no waiting step took (skipped, or left in its
    // mailbox): a repeat of it is not dropped as a copy.
    void Untaken(const ReceivedDatagram& d);
    // Copies dropped so far on a stream. A wait whose answer changes
    // nothing when repeated (a keep-alive reply, an update report) takes a
    // copy that came meanwhile as a sign of life, never as its answer.
    uint64_t CopiesDropped(NetworkCopies::Stream stream) const { return m_copiesDropped[stream].load(); }
    // When the last copy on the stream was dropped (the clock's epoch: none yet).
    std::chrono::steady_clock::time_point LastCopyDropped(NetworkCopies::Stream stream) const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_lastCopyAt[stream].load()));
    }
    // A request of the module or keep-alive stream goes now and waits for
    // its answer, until WaitEnded: the copy screen tells the network's
    // copies from the module's answers by the request that waits. Each
    // panel frame sent is its stream's request.
    void RequestSent(NetworkCopies::Stream stream, std::initializer_list<uint8_t> answers = {})
    {
        m_copies.RequestSent(stream, answers);
    }
    void WaitEnded(NetworkCopies::Stream stream) { m_copies.WaitEnded(stream); }
    // The link opening has ended: what the module sent in it answers no later request.
    void OpeningEnded() { m_copies.OpeningEnded(NetworkCopies::kModule); }

    // Datagrams handled by the receive thread (accepted or dropped), and dropped.
    uint64_t HandledCount() const;
    uint64_t DroppedCount() const { return m_dropped.load(); }
    bool WaitHandled(uint64_t count, std::chrono::milliseconds timeout) const;
    int LastCount() const { return m_lastCount.load(); }

    std::array<uint8_t, kTxBufferSize> g_PanelTx{};
    std::array<uint8_t, kTxBufferSize> g_ModuleTx{};
    std::array<uint8_t, kTxBufferSize> g_KeepAliveTx{};

private:
    void ReceiveLoop();
    void OnReceive(uint8_t* datagram, size_t count, const sockaddr_in& from);
    // Advances the sequence (unless a reply), sets payloadLength, seals and sends.
    bool SealAndSend(uint8_t* buffer, uint16_t payloadLength, bool advance);
    // Sequence, payloadLength, seal; the bytes to send, or -1.
    int Seal(uint8_t* buffer, uint16_t payloadLength, bool advance);

    LinkEvents& m_events;
    const std::atomic<uint8_t>& m_online;

    std::atomic<int> m_fd{-1};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_peerLock;
    sockaddr_in m_peer{};

    mutable std::mutex m_panelTxLock, m_moduleTxLock, m_keepAliveTxLock;
    std::atomic<const AesKeySchedule*> m_pKey{nullptr};
    mutable std::mutex m_dataLock; // held while the receive thread uses m_pData
    CUploadData* m_pData = nullptr;
    std::atomic<bool> m_callWanted{false};
    std::atomic<int> m_moduleId{-1};
    bool m_receiveErrorLogged = false; // a receive error has been reported once
    std::atomic<bool> m_moduleEnded{false};
    std::mutex m_moduleEndedLock;
    std::function<void()> m_onModuleEnded;
    std::atomic<int> m_lastCount{0};
    NetworkCopies m_copies; // the module's datagrams taken on this link, by stream
    std::array<std::atomic<uint64_t>, NetworkCopies::kStreams> m_copiesDropped{};
    std::array<std::atomic<std::chrono::steady_clock::rep>, NetworkCopies::kStreams> m_lastCopyAt{};

    mutable std::mutex m_countLock;
    mutable std::condition_variable m_countCv;
    uint64_t m_handled = 0;
    std::atomic<uint64_t> m_dropped{0};
};

} // namespace corvane
