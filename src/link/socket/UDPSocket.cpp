/*
 * Owns the UDP socket: it binds the socket, runs one receive thread, seals and sends datagrams
 * from three transmit buffers, and routes what arrives. A send writes the payload behind the
 * header of g_PanelTx, g_ModuleTx or g_KeepAliveTx, then sets sequence and length under that
 * buffer's lock, seals with the current key and sends to the peer or a given address. The receive
 * thread opens each datagram and classifies it by type, destination and command. It screens
 * repeats per stream through m_copies, may move the peer to the sender, then posts a copy to a
 * mailbox or the panel queue and sets the matching event. m_peer, m_pData and the handled count
 * are shared between callers and that thread, each under its own mutex.
 */
#include "link/socket/UDPSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/Messages.h"

namespace corvane {

namespace {

constexpr uint32_t kPanelBusyText = 60;

// Takes host-order values and stores both in network order.
sockaddr_in MakeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

} // namespace

// Datagrams that no waiting step took from these two mailboxes come back to Untaken, so the copy
// screen forgets them.
UDPSocket::UDPSocket(LinkEvents& events, const std::atomic<uint8_t>& online) : m_events(events), m_online(online)
{
    m_peer.sin_family = AF_INET;
    g_ModuleRx.SetUntakenHandler([this](const ReceivedDatagram& d) { Untaken(d); });
    g_KeepAliveRx.SetUntakenHandler([this](const ReceivedDatagram& d) { Untaken(d); });
}

void UDPSocket::Untaken(const ReceivedDatagram& d)
{
    // Only screened datagrams carry a digest recorded by m_copies. The stream is chosen as
    // OnReceive chooses it: a keep-alive command means kKeepAlive, anything else kModule.
    if (!d.screened || d.bytes.size() < kHeaderSize)
        return;
    const bool keepAlive = d.bytes[dgoff::command] == KC_KEEP_ALIVE;
    m_copies.Forget(keepAlive ? NetworkCopies::kKeepAlive : NetworkCopies::kModule, d.digest);
}

UDPSocket::~UDPSocket() { Close(); }

bool UDPSocket::Create(uint32_t localAddress, uint16_t port, std::string* errorText)
{
    // Closing first means a repeated Create joins the old receive thread and closes the old
    // descriptor before opening a new one.
    Close();
    auto fail = [&](int fd) {
        // errno is saved before close, which may overwrite it.
        const int err = errno;
        if (errorText)
            *errorText = std::strerror(err);
        if (fd >= 0)
            ::close(fd);
        return false;
    };
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(-1);
    int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return fail(fd);
    sockaddr_in local = MakeAddress(localAddress, port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return fail(fd);
    {
        std::lock_guard<std::mutex> lock(m_peerLock);
        // The peer starts empty for each new socket; sends go nowhere useful until SetPeer or a
        // received module datagram sets it.
        m_peer = sockaddr_in{};
        m_peer.sin_family = AF_INET;
    }
    m_copies.Reset();
    m_stop = false;
    // m_fd must be stored before the thread starts because ReceiveLoop reads it once, at entry.
    m_fd = fd;
    m_thread = std::thread([this] { ReceiveLoop(); });
    return true;
}

void UDPSocket::Close()
{
    // With no thread (never created, or already closed) only the descriptor is released.
    if (m_thread.joinable()) {
        m_stop = true;
        // Wakes the blocked receive (it returns 0), on an unconnected socket too.
        ::shutdown(m_fd.load(), SHUT_RDWR);
        m_thread.join();
    }
    // The exchange leaves -1 behind, so a second Close closes nothing.
    int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

uint16_t UDPSocket::LocalPort() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int fd = m_fd.load();
    // Gives 0 when closed or on failure; after binding port 0 it reports the port the system
    // chose.
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// ---- Peer ----

void UDPSocket::SetPeer(uint32_t address, uint16_t port)
{
    std::lock_guard<std::mutex> lock(m_peerLock);
    m_peer = MakeAddress(address, port);
}

uint32_t UDPSocket::PeerAddress() const
{
    std::lock_guard<std::mutex> lock(m_peerLock);
    return ntohl(m_peer.sin_addr.s_addr);
}

uint16_t UDPSocket::PeerPort() const
{
    std::lock_guard<std::mutex> lock(m_peerLock);
    return ntohs(m_peer.sin_port);
}

// ---- Sending ----

bool UDPSocket::SendToPeer(const uint8_t* buffer, size_t length)
{
    sockaddr_in to;
    {
        std::lock_guard<std::mutex> lock(m_peerLock);
        // The peer is copied under the lock so a concurrent move by the receive thread cannot tear
        // it; the send itself runs unlocked.
        to = m_peer;
    }
    int fd = m_fd.load();
    if (fd < 0)
        return false;
    // A short send counts as a failure.
    return ::sendto(fd, buffer, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(length);
}

bool UDPSocket::SendTo(uint32_t address, uint16_t port, const uint8_t* buffer, size_t length)
{
    sockaddr_in to = MakeAddress(address, port);
    int fd = m_fd.load();
    if (fd < 0)
        return false;
    return ::sendto(fd, buffer, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(length);
}

bool ResolveHostIPv4(const std::string& host, uint32_t* address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // An empty host is refused before lookup; only the first result found is used.
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    *address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return true;
}

bool UDPSocket::SendToHost(const std::string& host, uint16_t port, const uint8_t* buffer, size_t length)
{
    uint32_t address = 0;
    if (!ResolveHostIPv4(host, &address))
        return false;
    return SendTo(address, port, buffer, length);
}

int UDPSocket::Seal(uint8_t* buffer, uint16_t payloadLength, bool advance)
{
    DatagramHeader h = DatagramHeader::Read(buffer);
    if (advance)
        ++h.sequence;
    h.payloadLength = payloadLength;
    h.Write(buffer);
    // On success the datagram is the encoded payload plus header and CRC: if EncodeDatagram
    // returns 32, Seal returns 32 + kHeaderSize + kCrcSize. A negative return becomes -1.
    const int padded = EncodeDatagram(buffer, kTxBufferSize, payloadLength, Key());
    return padded < 0 ? -1 : padded + static_cast<int>(kHeaderSize + kCrcSize);
}

bool UDPSocket::SealAndSend(uint8_t* buffer, uint16_t payloadLength, bool advance)
{
    const int length = Seal(buffer, payloadLength, advance);
    // A failed seal sends nothing.
    return length > 0 && SendToPeer(buffer, static_cast<size_t>(length));
}

bool UDPSocket::SendPanelFrame(const CCommBuff& frame)
{
    // The frame must fit between the header and the CRC, or nothing is copied or sent.
    if (frame.length > kTxBufferSize - kHeaderSize - kCrcSize)
        return false;
    std::lock_guard<std::mutex> lock(m_panelTxLock);
    std::memcpy(g_PanelTx.data() + kHeaderSize, frame.bytes, frame.length);
    // The request is recorded before the frame leaves, so the screen already knows of it when the
    // answer arrives.
    m_copies.RequestSent(NetworkCopies::kPanel); // the session keeps one request in flight
    return SealAndSend(g_PanelTx.data(), frame.length, true);
}

bool UDPSocket::SendCommand(uint8_t command, uint16_t payloadLength)
{
    const bool keepAlive = command == KC_KEEP_ALIVE;
    uint8_t* buffer = keepAlive ? g_KeepAliveTx.data() : g_ModuleTx.data();
    std::lock_guard<std::mutex> lock(keepAlive ? m_keepAliveTxLock : m_moduleTxLock);
    buffer[dgoff::command] = command;
    // With DGF_REPLY the datagram keeps its current sequence number; otherwise a sequence of 7
    // goes out as 8.
    const bool reply = (buffer[dgoff::flags] & DGF_REPLY) != 0;
    return SealAndSend(buffer, payloadLength, !reply);
}

bool UDPSocket::SendCommand(uint8_t command, const uint8_t* payload, uint16_t payloadLength)
{
    // Too long a payload is refused before the shared buffer is touched.
    if (payloadLength > kTxBufferSize - kHeaderSize - kCrcSize - 16)
        return false;
    const bool keepAlive = command == KC_KEEP_ALIVE;
    uint8_t* buffer = keepAlive ? g_KeepAliveTx.data() : g_ModuleTx.data();
    std::lock_guard<std::mutex> lock(keepAlive ? m_keepAliveTxLock : m_moduleTxLock);
    // Zero length skips the copy, so payload may be null.
    if (payloadLength)
        std::memcpy(buffer + kHeaderSize, payload, payloadLength);
    buffer[dgoff::command] = command;
    const bool reply = (buffer[dgoff::flags] & DGF_REPLY) != 0;
    return SealAndSend(buffer, payloadLength, !reply);
}

bool UDPSocket::SendCommandToHost(uint8_t command, const uint8_t* payload, uint16_t payloadLength,
                                  const std::string& host, uint16_t port)
{
    if (payloadLength > kTxBufferSize - kHeaderSize - kCrcSize - 16)
        return false;
    uint32_t address = 0;
    // The name is resolved before locking, so a slow lookup does not hold the module buffer.
    if (!ResolveHostIPv4(host, &address))
        return false;
    std::lock_guard<std::mutex> lock(m_moduleTxLock);
    uint8_t* buffer = g_ModuleTx.data();
    if (payloadLength)
        std::memcpy(buffer + kHeaderSize, payload, payloadLength);
    buffer[dgoff::command] = command;
    const bool reply = (buffer[dgoff::flags] & DGF_REPLY) != 0;
    const int length = Seal(buffer, payloadLength, !reply);
    // SendTo leaves m_peer unchanged.
    return length > 0 && SendTo(address, port, buffer, static_cast<size_t>(length));
}

// ---- Header rules ----

// The panel and keep-alive headers: session id 0, our id, the mark flag,
// encrypted while a session key exists; the sequence runs on.
static void WriteOwnHeader(uint8_t* buffer, uint8_t command, uint8_t destinationId, bool encrypted)
{
    // Starting from the buffer's current header keeps every field not set below.
    DatagramHeader h = DatagramHeader::Read(buffer);
    h.magic = kDatagramMagic;
    h.version = kDatagramVersion;
    h.type = DGT_LINK;
    h.flags = static_cast<uint8_t>(DGF_MARK | (encrypted ? DGF_ENCRYPTED : 0));
    h.sessionId = 0;
    h.command = command;
    h.sourceId = kOwnId;
    h.destinationId = destinationId;
    h.Write(buffer);
}

void UDPSocket::PreparePanelHeader(uint8_t destinationId, bool encrypted)
{
    std::lock_guard<std::mutex> lock(m_panelTxLock);
    // The panel header always starts with KC_PANEL_OPEN; SetPanelCommand changes only the command
    // byte later.
    WriteOwnHeader(g_PanelTx.data(), KC_PANEL_OPEN, destinationId, encrypted);
}

void UDPSocket::SetPanelCommand(uint8_t command)
{
    std::lock_guard<std::mutex> lock(m_panelTxLock);
    g_PanelTx[dgoff::command] = command;
}

void UDPSocket::PrepareKeepAliveHeader(uint8_t destinationId, bool encrypted)
{
    std::lock_guard<std::mutex> lock(m_keepAliveTxLock);
    WriteOwnHeader(g_KeepAliveTx.data(), KC_KEEP_ALIVE, destinationId, encrypted);
}

void UDPSocket::ResetModuleHeader()
{
    // Unlike the panel and keep-alive headers this one is built new rather than read from the
    // buffer; fields not set here hold what a default-constructed DatagramHeader holds.
    DatagramHeader h;
    h.type = DGT_LINK;
    h.flags = DGF_MARK;
    h.sourceId = kOwnId;
    h.destinationId = 0;
    h.sequence = 0;
    SetModuleHeader(h);
    m_copies.Reset(); // the module may number afresh
}

DatagramHeader UDPSocket::ModuleHeader() const
{
    std::lock_guard<std::mutex> lock(m_moduleTxLock);
    return DatagramHeader::Read(g_ModuleTx.data());
}

void UDPSocket::SetModuleHeader(const DatagramHeader& header)
{
    std::lock_guard<std::mutex> lock(m_moduleTxLock);
    header.Write(g_ModuleTx.data());
}

// ---- Sessions ----

void UDPSocket::SetModuleEndedHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(m_moduleEndedLock);
    m_onModuleEnded = std::move(handler);
}

void UDPSocket::BeginPanelSession(CUploadData* data)
{
    // Stale payloads and the panel stream's screen are cleared before the block is published.
    g_RxPanel.Clear();
    m_copies.Reset(NetworkCopies::kPanel); // the panel's frames may number afresh
    m_moduleEnded = false;
    if (data)
        data->m_pFrameSender = this;
    std::lock_guard<std::mutex> lock(m_dataLock);
    // m_pData is written under m_dataLock because the receive thread reads it for busy notices.
    m_pData = data;
}

void UDPSocket::EndPanelSession()
{
    m_copies.WaitEnded(NetworkCopies::kPanel);
    std::lock_guard<std::mutex> lock(m_dataLock);
    // The receive thread holds this lock for as long as it uses m_pData, so once it is taken here
    // no use of the old block is still running.
    m_pData = nullptr;
}

CUploadData* UDPSocket::SessionData() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_pData;
}

// ---- Receiving ----

uint64_t UDPSocket::HandledCount() const
{
    std::lock_guard<std::mutex> lock(m_countLock);
    return m_handled;
}

bool UDPSocket::WaitHandled(uint64_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_countLock);
    // True at once if the count is already reached; false if the timeout passes first.
    return m_countCv.wait_for(lock, timeout, [&] { return m_handled >= count; });
}

void UDPSocket::ReceiveLoop()
{
    // One byte more than a datagram may have, so a longer one shows as such.
    alignas(16) uint8_t datagram[kRxBufferSize + 1];
    // Close shuts the socket down but closes it only after the join, so this descriptor stays
    // valid for the whole loop.
    const int fd = m_fd.load();
    // One blocking receive per datagram; Close wakes it by shutting the socket down.
    while (!m_stop.load()) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // With MSG_TRUNC the return is the datagram's full size even when it exceeds
        // kRxBufferSize, which lets OnReceive drop it.
        const ssize_t count =
            ::recvfrom(fd, datagram, kRxBufferSize, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // After shutdown the receive returns 0 with m_stop set; this check keeps that 0 from being
        // handled.
        if (m_stop.load())
            break;
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            if (errno == EBADF || errno == ENOTSOCK)
                break; // the socket is gone
            // A pending error (an ICMP unreachable, say) is taken off the
            // socket by this receive; the next one sleeps again.
            if (!m_receiveErrorLogged) {
                m_receiveErrorLogged = true;
                std::fprintf(stderr, "UDPSocket: %s\n", std::strerror(errno));
            }
            continue;
        }
        m_lastCount = static_cast<int>(count);
        OnReceive(datagram, static_cast<size_t>(count), from);
        {
            std::lock_guard<std::mutex> lock(m_countLock);
            // Every datagram received counts, accepted or dropped; the notify comes after the lock
            // is released.
            ++m_handled;
        }
        m_countCv.notify_all();
    }
}

void UDPSocket::OnReceive(uint8_t* datagram, size_t count, const sockaddr_in& from)
{
    // count is the datagram's real size: longer than the buffer means cut.
    if (count == 0 || count > kRxBufferSize || datagram[0] != kDatagramMagic ||
        datagram_open(datagram, count, Key()) != DG_OK) {
        ++m_dropped;
        return;
    }
    const DatagramHeader h = DatagramHeader::Read(datagram);
    // On an encrypted link everything the module sends us is encrypted: a
    // plain or unchecked (RAW) one is not the module's.
    const bool encryptedLink = Key() != nullptr;
    // Flags carrying both DGF_ENCRYPTED and DGF_RAW count as not sealed.
    const bool sealed = (h.flags & DGF_ENCRYPTED) && !(h.flags & DGF_RAW);
    const bool fromPeer = [&] {
        std::lock_guard<std::mutex> lock(m_peerLock);
        // Both address and port must match, compared in network order.
        return from.sin_addr.s_addr == m_peer.sin_addr.s_addr && from.sin_port == m_peer.sin_port;
    }();

    enum class To { Drop, Call, PanelData, KeepAlive, Abort, ModuleReply, PanelBusy };
    To to = To::Drop;
    if (h.type == DGT_LINK) {
        if (h.destinationId == 0)
            to = m_callWanted.load() && !m_online.load() ? To::Call : To::Drop;
        else if (h.destinationId == kOwnId && encryptedLink && !sealed)
            to = To::Drop;
        else if (h.destinationId == kOwnId) {
            switch (h.command) {
            case KC_PANEL_OPEN:
            case KC_PANEL_DATA: to = To::PanelData; break;
            case KC_KEEP_ALIVE: to = To::KeepAlive; break;
            // An end of session is obeyed only from the current peer.
            case KC_END_SESSION: to = fromPeer ? To::Abort : To::Drop; break;
            default: to = To::ModuleReply; break;
            }
        }
    } else if (h.type == DGT_NOTICE && h.destinationId == kOwnId) {
        // A busy panel ends the panel session; the module's other notices
        // answer the firmware update (its replies are kept in order).
        if (h.command == KC_PANEL_BUSY)
            to = To::PanelBusy;
        else if (g_ModuleRx.InOrder())
            to = To::ModuleReply;
    }
    if (to == To::Drop) {
        ++m_dropped;
        return;
    }
    // A copy the network made of a module datagram already taken is
    // not taken again: it would answer or run a step twice. Each stream is
    // judged on its own; the module's calls keep the opening's own rules.
    std::optional<NetworkCopies::Stream> stream;
    // Calls, aborts, busy notices and module replies of notice type are not screened, so stream
    // stays empty for them.
    if (to == To::PanelData)
        stream = NetworkCopies::kPanel;
    else if (to == To::KeepAlive)
        stream = NetworkCopies::kKeepAlive;
    else if (to == To::ModuleReply && h.type == DGT_LINK)
        stream = NetworkCopies::kModule;
    uint64_t digest = 0;
    // IsCopy fills digest, which the mailbox copy carries back to Untaken.
    if (stream && m_copies.IsCopy(*stream, datagram, count, h.sequence, &digest, h.command)) {
        ++m_dropped;
        // The time is kept as raw ticks in an atomic; LastCopyDropped turns it back into a time
        // point.
        m_lastCopyAt[*stream] = std::chrono::steady_clock::now().time_since_epoch().count();
        ++m_copiesDropped[*stream];
        // The module was heard: a copy never makes the panel or the link
        // look silent.
        if (*stream == NetworkCopies::kPanel)
            m_events.g_hPanelData.Set();
        else if (*stream == NetworkCopies::kKeepAlive)
            m_events.g_hKeepAliveReply.Set();
        return;
    }

    // Only the module the link talks to moves the peer (it may come back
    // from another address), with a datagram that passed every check and
    // was taken, before anyone is woken who might answer it.
    if (to != To::Call && to != To::PanelBusy && !(h.flags & DGF_RAW) && h.sourceId == m_moduleId.load()) {
        // The peer moves before any event is set, so a woken thread that answers sends to the new
        // address.
        std::lock_guard<std::mutex> lock(m_peerLock);
        m_peer = from;
    }

    auto copy = [&](size_t limit) {
        ReceivedDatagram d;
        // The copy is cut to limit bytes, so a keep-alive copy holds at most kKeepAliveCopy.
        d.bytes.assign(datagram, datagram + std::min(count, limit));
        d.fromAddress = ntohl(from.sin_addr.s_addr);
        d.fromPort = ntohs(from.sin_port);
        d.screened = stream.has_value();
        d.digest = digest;
        return d;
    };
    switch (to) {
    case To::Call:
        g_CallRx.Put(copy(count));
        m_events.g_hCallIn.Set();
        break;
    case To::PanelData:
        // Only the payload behind the header goes to the panel queue, with the length taken from
        // the header.
        g_RxPanel.Push(datagram + kHeaderSize, h.payloadLength);
        m_events.g_hPanelData.Set();
        break;
    case To::KeepAlive:
        g_KeepAliveRx.Put(copy(kKeepAliveCopy));
        m_events.g_hKeepAliveReply.Set();
        break;
    case To::Abort:
        // The flag is set before the handler and the events, so a thread woken by g_hAbort sees
        // ModuleEndedSession true.
        m_moduleEnded = true;
        {
            std::lock_guard<std::mutex> lock(m_moduleEndedLock);
            // The handler runs under m_moduleEndedLock, so SetModuleEndedHandler waits until a
            // running call returns.
            if (m_onModuleEnded)
                m_onModuleEnded();
        }
        m_events.g_hKestrinEnded.Set();
        m_events.g_hAbort.Set();
        break;
    case To::ModuleReply:
        g_ModuleRx.Put(copy(count));
        m_events.g_hKestrinReply.Set();
        break;
    case To::PanelBusy: {
        // The lock is held across the post, so EndPanelSession cannot forget the block midway.
        std::lock_guard<std::mutex> lock(m_dataLock);
        if (m_pData)
            if (MessageTarget* window = m_pData->m_pMainWnd.load())
                window->Post(WM_SHOW_MESSAGE, kPanelBusyText, 0);
        // The abort is set even when there is no session or window to tell.
        m_events.g_hAbort.Set();
        break;
    }
    case To::Drop:
        break;
    }
}

} // namespace corvane
