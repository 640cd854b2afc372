/*
 * Tests the module link: how it opens in each mode, how it reads the device record, how it reports
 * failures, the PGM, settings read, settings write and logout commands, and connection options
 * changed while an opening runs. Each test builds a ModuleLinkRig with a simulated module, a
 * callback server and a recording page. It checks r.ok, usually opens the link with r.Open(), and
 * then calls the link's thread functions directly or starts them through ctx.kestrinThreads. The
 * checks cover return codes, the messages posted to the page, the datagrams the module received
 * with their headers, and r.Violations(), which must end up empty.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <thread>

#include "link/module/KestrinLink.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"
#include "support/ModuleLinkRig.h"

using namespace corvane;
using namespace corvane::peer;
using corvane::testing::ModuleLinkRig;
using namespace std::chrono_literals;

namespace {

using Msg = RecordingMessageTarget::Message;

// Reduces the recorded page messages to their numbers, so one equality checks both which messages
// were posted and their order.
std::vector<uint32_t> MessageNumbers(const std::vector<Msg>& messages)
{
    std::vector<uint32_t> out;
    for (const auto& m : messages)
        out.push_back(m.message);
    return out;
}

// Turns each received datagram into one char holding its command byte, so the order of commands
// compares as a string. For example, a direct plain opening followed by a PGM gives connect,
// password, acknowledge, PGM: four chars.
std::string CommandsOf(const std::vector<ProgramDatagram>& received)
{
    std::string out;
    for (const auto& d : received)
        out += static_cast<char>(d.header.command);
    return out;
}

// Waits (briefly polling) until the opening waits for the module's call.
bool WaitUntilWaitingForCall(ProgramContext& ctx)
{
    // Polls 500 times at 2 ms, giving up after about a second. The caller's ASSERT then fails
    // instead of the test hanging on a call that never happens.
    for (int i = 0; i < 500; ++i) {
        if (ctx.kestrin.g_WaitingForCall)
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// One case of the opening table: the connect mode, whether the module asks for a key exchange, and
// how the opening is run.
struct OpenRow {
    const char* name;
    int mode;
    bool encrypted;
    bool fromSession; // run inline, as the panel session worker does
};

} // namespace

TEST(ModuleLink, OpensInEveryModeWithAndWithoutKeyExchange)
{
    // Each of the three modes is run plain and encrypted. Two rows add CONNECT_FROM_SESSION, the
    // way a panel session worker runs the opening inline.
    const OpenRow rows[] = {
        {"direct, plain, from the session worker", CONNECT_DIRECT, false, true},
        {"direct, encrypted", CONNECT_DIRECT, true, false},
        {"call-me, plain", CONNECT_CALLME, false, false},
        {"call-me, encrypted, from the session worker", CONNECT_CALLME, true, true},
        {"waiting for the call, plain", CONNECT_WAIT_CALLBACK, false, false},
        {"waiting for the call, encrypted", CONNECT_WAIT_CALLBACK, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ModuleLinkRig r;
        ASSERT_TRUE(r.ok);
        // The simulated module decides whether the opening goes through a key exchange, so this
        // flag alone picks plain or encrypted.
        r.module().Behaviour().keyExchange = row.encrypted;
        ProgramContext& ctx = r.ctx();
        const uint8_t moduleId = r.module().options().moduleId;

        int result = -1;
        // The opening runs on its own thread because, in wait-for-callback mode, this thread must
        // make the module call once the opening is waiting. The join below makes result visible
        // here.
        std::thread opener([&] {
            result = KestrinConnectThread(ctx, row.mode | (row.fromSession ? CONNECT_FROM_SESSION : 0), ctx.connection);
            // What a worker that ran it inline sees at once.
            EXPECT_EQ(ctx.kestrin.g_KestrinLinkUp.load(), result == 0 ? 1 : 0);
        });
        // Only the wait-for-callback mode needs the test to trigger the module's call. In direct
        // and call-me mode the module or the callback server makes the call.
        if (row.mode == CONNECT_WAIT_CALLBACK) {
            ASSERT_TRUE(WaitUntilWaitingForCall(ctx));
            r.module().CallProgram(r.socket().LocalPort());
        }
        opener.join();
        ASSERT_EQ(result, KESTRIN_LOGGED_IN);
        EXPECT_TRUE(r.module().WaitLinkUp(5s));
        EXPECT_EQ(ctx.kestrin.g_KestrinAddress.load(), moduleId);
        // A key is installed on the program's socket exactly when the module asked for a key
        // exchange.
        EXPECT_EQ(r.socket().Key() != nullptr, row.encrypted);

        // The module page heard of the start, the device and the end, in order.
        EXPECT_EQ(MessageNumbers(r.page.Messages()),
                  (std::vector<uint32_t>{WM_KESTRIN_CONNECTING, WM_KESTRIN_DEVICE_INFO, WM_KESTRIN_CONNECT_DONE}));
        // A CONNECT_DONE with wParam 0 is the success case this row expects.
        EXPECT_EQ(r.page.Messages().back().wParam, 0u);

        // Traffic after the opening runs on the link as opened.
        EXPECT_EQ(KestrinPgmThread(ctx, 1), 0x0101u);

        // Snapshot of every datagram the module got, in arrival order; the header checks below
        // index into it.
        const auto received = r.module().Received();
        std::string expected; // commands in order
        // Only direct mode sends the connect request to the module itself. Call-me goes through
        // the callback server, which the request count below checks.
        if (row.mode == CONNECT_DIRECT)
            expected += static_cast<char>(wire::kConnect);
        if (row.encrypted)
            expected += static_cast<char>(wire::kKeyExchange);
        for (uint8_t c : {wire::kPassword, wire::kAck, wire::kPgm})
            expected += static_cast<char>(c);
        ASSERT_EQ(CommandsOf(received), expected);
        // The callback server is asked exactly once in call-me mode and never otherwise.
        EXPECT_EQ(r.callback.Requests(), row.mode == CONNECT_CALLME ? 1u : 0u);

        // Header rules: the answers to the call hold the sequence of the
        // request (0 when nothing was sent) and carry the reply flag; the
        // password and everything after a key exchange is encrypted.
        const uint16_t replySequence = row.mode == CONNECT_WAIT_CALLBACK ? 0 : 1;
        // DGF_ENCRYPTED is expected from the password on, and only when a key exchange took place.
        const uint8_t enc = row.encrypted ? DGF_ENCRYPTED : 0;
        // i skips the optional connect and key-exchange datagrams, so received[i] is always the
        // password.
        size_t i = 0;
        if (row.mode == CONNECT_DIRECT) {
            // The connect request is not a reply. It carries the account as its session id and
            // destination 0, and 18 bytes means an empty payload between the 16-byte header and 2
            // trailing bytes.
            EXPECT_EQ(received[i].header.flags, DGF_MARK);
            EXPECT_EQ(received[i].header.sessionId, r.module().options().account);
            EXPECT_EQ(received[i].header.destinationId, 0);
            EXPECT_EQ(received[i].size, 18u);
            ++i;
        }
        if (row.encrypted) {
            EXPECT_EQ(received[i].header.flags, DGF_MARK | DGF_REPLY);
            EXPECT_EQ(received[i].header.sequence, replySequence);
            // 16-byte header, a 128-byte public value, then 2 trailing bytes.
            EXPECT_EQ(received[i].size, 16u + 128 + 2);
            ++i;
        }
        // Checks two datagrams, the password and the final acknowledge. Both answer the module's
        // call, so both carry the reply sequence, the link session id and the module's address.
        for (size_t k = i; k < i + 2; ++k) {
            EXPECT_EQ(received[k].header.flags, DGF_MARK | DGF_REPLY | enc);
            EXPECT_EQ(received[k].header.sequence, replySequence);
            EXPECT_EQ(received[k].header.sessionId, r.module().options().linkSessionId);
            EXPECT_EQ(received[k].header.destinationId, moduleId);
        }
        // The plain password is 4 bytes (16 + 4 + 2 = 22). Encrypted, both this and the empty
        // acknowledge grow to 34 bytes.
        EXPECT_EQ(received[i].size, row.encrypted ? 34u : 22u);     // password
        EXPECT_EQ(received[i + 1].size, row.encrypted ? 34u : 18u); // final acknowledge
        // The PGM is the program's own request, not a reply, so it has no DGF_REPLY flag. Its
        // sequence is one past the replies: 2 after direct or call-me, 1 after waiting for the
        // call.
        const ProgramDatagram& pgm = received[i + 2];
        EXPECT_EQ(pgm.header.flags, DGF_MARK | enc);
        EXPECT_EQ(pgm.header.sequence, replySequence + 1);
        // Index 1 and state 0 go in the payload. The 0x0101 returned above is new state 1 in the
        // high byte and index 1 in the low byte.
        EXPECT_EQ(pgm.payload, (Bytes{1, 0}));

        const auto v = r.Violations();
        // gtest evaluates the streamed text only when the check fails, so v.front() is reached
        // only when v holds at least one entry.
        EXPECT_TRUE(v.empty()) << v.front();
    }
}

TEST(ModuleLink, DeviceInformationGivesTheModuleItsCapabilities)
{
    // One device record as the module describes itself, with the capabilities and texts the link
    // must derive from it.
    struct Row {
        uint8_t deviceClass, type, check;
        const char* model;
        int pgms;
        bool inputs, tamper, gprs;
        const char* link;
    };
    // Type 99 and class 2 are not in the link's tables. They fall back to the unknown texts with 4
    // PGMs, inputs and tamper.
    const Row rows[] = {
        {1, 0, 0x11, "sKestrin-E", 4, false, true, false, "Ethernet"},
        {1, 8, 0x12, "Kestrin-F", 2, true, true, false, "GPRS"},
        {1, 17, 0x11, "Kestrin-SP", 0, false, false, false, "Ethernet"},
        {1, 5, 0x12, "Kestrin-SG", 4, true, true, true, "GPRS"},
        {1, 99, 0x13, "Unknown!", 4, true, true, false, "Unknown"},
        {1, 12, 0x10, "Kestrin-FG", 2, true, true, true, "Ethernet"}, // no link type: the high nibble
        {2, 5, 0x13, "Unknown Device!", 4, true, true, false, "Unknown"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        SimulatedModule::Options o;
        o.deviceClass = row.deviceClass;
        o.deviceType = row.type;
        o.linkCheck = row.check;
        // The rig's module reports the class, type and link check given here in its device record.
        ModuleLinkRig r(o);
        ASSERT_TRUE(r.ok);
        ASSERT_TRUE(r.Open());
        const KestrinLinkState& k = r.ctx().kestrin;
        EXPECT_EQ(k.g_KestrinPgmCount.load(), row.pgms);
        EXPECT_EQ(k.g_KestrinHasInputs.load() != 0, row.inputs);
        EXPECT_EQ(k.g_KestrinHasTamper.load() != 0, row.tamper);
        EXPECT_EQ(k.g_KestrinHasGprs.load() != 0, row.gprs);
        // The rest of the record, from the version to the MAC, comes from the simulated module's
        // defaults and is the same on every row.
        EXPECT_EQ(k.KestrinVersion(), "1.2.3.4");

        const auto info = k.DeviceInfo();
        ASSERT_TRUE(info.has_value());
        EXPECT_STREQ(info->Type().model, row.model);
        EXPECT_STREQ(info->LinkTypeText(), row.link);
        EXPECT_EQ(info->hardwareMajor, 1);
        EXPECT_EQ(info->hardwareMinor, 3);
        EXPECT_EQ(info->account, r.module().options().account);
        EXPECT_EQ(info->localPort, r.module().Port());
        EXPECT_EQ(std::string(info->password.data(), 4), r.module().options().password);
        EXPECT_EQ(info->deviceId, 0x00C0FFEEu);
        EXPECT_EQ(info->serialNumber, 123456u);
        EXPECT_EQ(info->mac, (std::array<uint8_t, 6>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
        EXPECT_EQ(info->input1, r.module().options().inputs & 1);
        EXPECT_EQ(info->pgm[1], 1); // outputs 0x02
        EXPECT_EQ(info->tamper, 1);
        // The module runs on the local machine, so the record's sender address is loopback,
        // compared in host order.
        EXPECT_EQ(info->fromAddress, static_cast<uint32_t>(INADDR_LOOPBACK));
        // A 42-byte record between the 16-byte header and 2 trailing bytes; the whole datagram is
        // kept.
        EXPECT_EQ(info->datagram.size(), 16u + 42 + 2);
        EXPECT_TRUE(r.Violations().empty());
    }
}

TEST(ModuleLink, EachFailureReportsItsTextAndEndsTheModuleSession)
{
    // mode defaults to CONNECT_DIRECT; only the rows that name a mode change it.
    struct Row {
        const char* name;
        int result;
        const char* text;
        std::function<void(ModuleLinkRig&)> arrange;
        int mode = CONNECT_DIRECT;
    };
    // Rows are grouped by result code, and a text is checked only on the first row of each group.
    // The text depends only on the code, so a later row with nullptr shares the text above it.
    const Row rows[] = {
        {"no acknowledgement", 54, "Comunicador não encontrado! \nVeja se endereço está correto",
         [](ModuleLinkRig& r) { r.module().Behaviour().acknowledgeConnect = false; }},
        {"acknowledged with another command", 54, nullptr,
         [](ModuleLinkRig& r) { r.module().Behaviour().connectAnswer = wire::kPgm; }},
        {"callback server silent", 54, nullptr, [](ModuleLinkRig& r) { r.callback.acknowledge = false; },
         CONNECT_CALLME},
        {"no connect mode chosen", 54, nullptr, [](ModuleLinkRig&) {}, 0},
        {"module does not call", 55, "Comunicador não faz um pedido para conectar",
         [](ModuleLinkRig& r) { r.module().Behaviour().callAfterConnect = false; }},
        {"module does not call back", 55, nullptr, [](ModuleLinkRig& r) { r.callback.callModule = false; },
         CONNECT_CALLME},
        {"call with another command", 56, "Erro de comunicação",
         [](ModuleLinkRig& r) { r.module().Behaviour().callCommand = wire::kAck; }},
        {"key exchange not answered with the password request", 56, nullptr,
         [](ModuleLinkRig& r) {
             r.module().Behaviour().keyExchange = true;
             r.module().Behaviour().keyAnswer = wire::kAck;
         }},
        {"unusable public value", 56, nullptr,
         [](ModuleLinkRig& r) {
             r.module().Behaviour().keyExchange = true;
             r.module().Behaviour().badPublicValue = true;
         }},
        {"no private value drawn for the key exchange", 56, nullptr,
         [](ModuleLinkRig& r) {
             r.module().Behaviour().keyExchange = true;
             // An empty LinkCrypto leaves the key exchange without the program's private value.
             r.ctx().crypto = LinkCrypto{};
         }},
        {"no device information", 56, nullptr,
         [](ModuleLinkRig& r) { r.module().Behaviour().answerPassword = false; }},
        {"device information shorter than its record", 56, nullptr,
         [](ModuleLinkRig& r) { r.module().Behaviour().deviceInfoCut = 1; }},
        {"wrong password", 57, "Senha errada", [](ModuleLinkRig& r) { r.ctx().connection.g_Password = "9999"; }},
        {"wrong password on an encrypted link", 57, nullptr,
         [](ModuleLinkRig& r) {
             r.module().Behaviour().keyExchange = true;
             // A wrong password after a key exchange fails with the same code as on a plain link.
             r.ctx().connection.g_Password = "12";
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ModuleLinkRig r;
        ASSERT_TRUE(r.ok);
        // Long enough that no earlier stage times out on a loaded machine.
        r.ctx().timeouts = Timeouts{}.Scaled(20);
        // Each row breaks one step of the opening before it runs.
        row.arrange(r);

        // Called on the test thread, so every message below was already posted when it returns.
        EXPECT_EQ(KestrinConnectThread(r.ctx(), row.mode, r.ctx().connection), row.result);
        if (row.text) {
            EXPECT_EQ(LoadResString(static_cast<uint32_t>(row.result)), row.text);
        }
        EXPECT_EQ(r.ctx().kestrin.g_KestrinLinkUp.load(), 0);
        Msg done;
        // Waiting 0 ms is enough because the opening ran synchronously. ~0 as the wParam filter
        // accepts any value, so the wParam is checked separately.
        ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_CONNECT_DONE, ~uint64_t{0}, 0ms, &done));
        EXPECT_EQ(done.wParam, static_cast<uint64_t>(row.result));
        EXPECT_EQ(r.page.Count(WM_KESTRIN_DEVICE_INFO), 0u); // nothing of a refused record is shown
        EXPECT_FALSE(r.ctx().kestrin.DeviceInfo().has_value());

        // The half-open session is ended where the last answer came from.
        if (row.mode == CONNECT_CALLME && r.callback.Requests() == 1 && r.callback.acknowledge) {
            // The end of the session arrives asynchronously, so this polls for up to about a
            // second.
            for (int i = 0; i < 500 && r.callback.EndSessions() == 0; ++i)
                std::this_thread::sleep_for(2ms);
            EXPECT_EQ(r.callback.EndSessions(), 1u);
        } else {
            ASSERT_TRUE(r.module().WaitCommands(wire::kEndSession, 1, 5s));
            // The end of the session is the last thing the module got, and it has an empty
            // payload.
            const auto last = r.module().Received().back();
            EXPECT_EQ(last.header.command, wire::kEndSession);
            EXPECT_EQ(last.header.payloadLength, 0);
        }
        const auto v = r.Violations();
        EXPECT_TRUE(v.empty()) << v.front();
    }
}

TEST(ModuleLink, ModuleThatCallsBeforeItAcknowledgesIsNotLost)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    // The module's call arrives before its acknowledge. The opening must still find the call once
    // it starts waiting for one.
    r.module().Behaviour().callBeforeAck = true;
    r.module().Behaviour().keyExchange = true;
    EXPECT_TRUE(r.Open());
    EXPECT_TRUE(r.Violations().empty());
}

TEST(ModuleLink, SessionKeyIsInPlaceBeforeThePublicValueLeaves)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    r.module().Behaviour().keyExchange = true;
    // -1 means the module never saw a key exchange, so the 1 checked below also proves the
    // observer ran.
    std::atomic<int> keyed{-1};
    // Runs on the module side as each datagram arrives. When the program's public value lands, it
    // records whether the program's socket already held the session key.
    r.module().SetObserver([&](const ProgramDatagram& d) {
        if (d.header.command == wire::kKeyExchange)
            keyed = r.socket().Key() != nullptr;
    });
    ASSERT_TRUE(r.Open());
    EXPECT_EQ(keyed.load(), 1);
}

TEST(ModuleLink, StaleCallIsNotTakenForTheModulesAnswer)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    r.ctx().timeouts = Timeouts{}.Scaled(50);
    // A call while no opening waits for one is dropped, and a module that never calls.
    const uint64_t dropped = r.socket().DroppedCount();
    // No opening is waiting, so the socket drops the call: the drop count goes up by one and
    // g_hCallIn stays clear. The later opening therefore can't take this call for the module's
    // answer and reports KESTRIN_NO_CALL.
    ASSERT_TRUE(r.rig.Handled(1, [&] { r.module().CallProgram(r.socket().LocalPort()); }));
    EXPECT_EQ(r.socket().DroppedCount(), dropped + 1);
    EXPECT_FALSE(r.ctx().events.g_hCallIn.IsSet());
    r.module().Behaviour().callAfterConnect = false;
    EXPECT_EQ(KestrinConnectThread(r.ctx(), CONNECT_DIRECT, r.ctx().connection), KESTRIN_NO_CALL);
}

TEST(ModuleLink, DirectRequestToAnotherAddressFollowsTheModulesAnswer)
{
    // Stands in for a broadcast address: the request reaches the module
    // through another port, and the module answers from its own.
    struct Relay : PeerEndpoint {
        // Set after the rig exists, before the relay starts receiving.
        SimulatedModule* module = nullptr;
        std::atomic<int> relayed{0};
        ~Relay() override { Stop(); }
        // Passes each datagram on with the program's address as sender, so the module answers the
        // program directly from its own port.
        void OnDatagram(const uint8_t* bytes, size_t n, const sockaddr_in& from) override
        {
            ++relayed;
            module->Inject(Bytes(bytes, bytes + n), from);
        }
    } relay;
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    relay.module = &r.module();
    ASSERT_TRUE(relay.Start());
    // The connect request goes to the relay's port instead of the module's.
    r.ctx().connection.g_PanelPort = relay.Port();

    ASSERT_TRUE(r.Open());
    EXPECT_EQ(relay.relayed.load(), 1); // only the request went there
    // After the module's answer the socket talks to the port the answer came from, so the PGM
    // below bypasses the relay and the count stays 1.
    EXPECT_EQ(r.socket().PeerPort(), r.module().Port());
    EXPECT_EQ(KestrinPgmThread(r.ctx(), 2), 0x0102u);
    EXPECT_EQ(relay.relayed.load(), 1);
    EXPECT_TRUE(r.Violations().empty());
}

TEST(ModuleLink, WaitForTheCallIsCancelledByDisconnect)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    ProgramContext& ctx = r.ctx();
    // The opening runs on the link's own worker thread and waits for the module's call.
    ctx.kestrinThreads.StartConnect(CONNECT_WAIT_CALLBACK);
    ASSERT_TRUE(WaitUntilWaitingForCall(ctx));
    // Disconnect cancels the wait, and the opening reports KESTRIN_WAIT_CANCELLED.
    ctx.kestrinThreads.Disconnect();
    Msg done;
    ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_CONNECT_DONE, ~uint64_t{0}, 5s, &done));
    EXPECT_EQ(done.wParam, static_cast<uint64_t>(KESTRIN_WAIT_CANCELLED));
    // Joining first guarantees the worker has finished before its flags are read.
    ctx.kestrinThreads.JoinAll();
    EXPECT_EQ(ctx.kestrin.g_WaitingForCall.load(), 0);
    // A cancelled wait ends quietly: no logout message, no datagram to the module and no message
    // box.
    EXPECT_EQ(ctx.kestrin.g_QuietDisconnect.load(), 1);
    EXPECT_EQ(r.page.Count(WM_KESTRIN_DISCONNECTED), 0u); // no logout was started
    EXPECT_TRUE(r.module().Received().empty());           // nothing was sent
    EXPECT_EQ(r.mainWindow.Count(WM_SHOW_MESSAGE), 0u);
}

// ---- Module commands ----

TEST(ModuleCommands, PgmReportsIndexAndNewState)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.Open());
    ProgramContext& ctx = r.ctx();
    // Each command flips one PGM. Index 2, off at first, gives 0x0102: new state 1 in the high
    // byte, index in the low byte.
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(KestrinPgmThread(ctx, index), static_cast<uint32_t>(0x0100 | index));
    // Index 3 is now on, so a second command switches it off and gives 0x0003.
    EXPECT_EQ(KestrinPgmThread(ctx, 3), 0x0003u); // switched back off
    const auto done = r.page.Messages();
    ASSERT_EQ(done.back().message, WM_KESTRIN_PGM_DONE);
    // lParam 1 reports success; it is 0 after the timeout below.
    EXPECT_EQ(done.back().lParam, 1);

    // A reply left from before the request, unread, is not the answer to it.
    ctx.events.g_hKestrinReply.Reset();
    r.module().SendToProgram(wire::kPgm, {1, 1});
    ASSERT_TRUE(ctx.events.g_hKestrinReply.Wait(5s));
    ctx.events.g_hKestrinReply.Set();
    r.module().Behaviour().answerCommands = false;
    ctx.timeouts = Timeouts{}.Scaled(50);
    EXPECT_EQ(KestrinPgmThread(ctx, 1), static_cast<uint32_t>(KTEXT_TIMEOUT));
    EXPECT_EQ(r.page.Messages().back().lParam, 0);
    EXPECT_EQ(LoadResString(KTEXT_TIMEOUT), "Kestrin timeout");
    EXPECT_EQ(LoadResString(KTEXT_PGM_FAILED), "Erro ativando PGM");
    EXPECT_TRUE(r.Violations().empty());
}

TEST(ModuleCommands, SettingsReadTakesTheWholeRecordOfTheModulesSize)
{
    struct Row {
        uint8_t type;
        size_t size;
        bool encrypted;
    };
    // Type 5 has a 322-byte record, types 0 and 8 a 180-byte one; the read is checked both plain
    // and encrypted.
    for (const Row row : {Row{5, 322, true}, Row{0, 180, false}, Row{8, 180, true}}) {
        SCOPED_TRACE(row.size);
        SimulatedModule::Options o;
        o.deviceType = row.type;
        ModuleLinkRig r(o);
        ASSERT_TRUE(r.ok);
        r.module().Behaviour().keyExchange = row.encrypted;
        ASSERT_TRUE(r.Open());
        EXPECT_EQ(KestrinReadSettingsThread(r.ctx()), static_cast<uint32_t>(KTEXT_READ_DONE));
        Msg done;
        ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_READ_DONE, ~uint64_t{0}, 0ms, &done));
        EXPECT_EQ(done.wParam, 6100u);
        EXPECT_EQ(done.lParam, 1);
        // Hands the read record over to the page's side.
        const auto record = r.ctx().kestrin.TakeReadSettings();
        ASSERT_EQ(record.size(), row.size);
        Bytes expected = r.module().Settings();
        // The module's settings are cut to the record size this type uses.
        expected.resize(row.size);
        // The five addresses in the record's byte order, the rest as sent.
        const Bytes addresses = {10, 1, 168, 192, 0, 255, 255, 255, 1, 1, 168, 192, 8, 8, 8, 8, 4, 4, 8, 8};
        // Twenty bytes at offset 16 are five 4-byte addresses, each reversed into the record's
        // little-endian order. For example, 10,1,168,192 is 192.168.1.10.
        std::copy(addresses.begin(), addresses.end(), expected.begin() + 16);
        EXPECT_EQ(record, expected);
        // The read request carries no payload.
        EXPECT_EQ(r.module().ReceivedCommands(wire::kReadSettings).back().header.payloadLength, 0);
        EXPECT_TRUE(r.Violations().empty());
    }
}

TEST(ModuleCommands, SettingsReadRefusesWhatIsNotTheRecord)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.Open());
    ProgramContext& ctx = r.ctx();
    ctx.timeouts = Timeouts{}.Scaled(50);
    // A good read the page has not taken yet.
    ASSERT_EQ(KestrinReadSettingsThread(ctx), static_cast<uint32_t>(KTEXT_READ_DONE));

    // One byte short: refused, and the earlier record is gone too.
    r.module().Behaviour().settingsCut = 1;
    EXPECT_EQ(KestrinReadSettingsThread(ctx), static_cast<uint32_t>(KTEXT_READ_FAILED));
    EXPECT_TRUE(ctx.kestrin.TakeReadSettings().empty());
    EXPECT_EQ(r.page.Messages().back().lParam, 0);
    EXPECT_EQ(LoadResString(KTEXT_READ_FAILED), "Erro!");

    // Another command is not the answer: skipped, and the answer never comes.
    r.module().Behaviour().answerCommands = false;
    // Waits for the third read request (the good one, the short one, then this one) and answers it
    // with a PGM. The read must skip that and time out.
    std::thread answer([&] {
        if (r.module().WaitCommands(wire::kReadSettings, 3, 5s))
            r.module().SendToProgram(wire::kPgm, {0, 1});
    });
    EXPECT_EQ(KestrinReadSettingsThread(ctx), static_cast<uint32_t>(KTEXT_TIMEOUT));
    answer.join();
    EXPECT_TRUE(ctx.kestrin.TakeReadSettings().empty());

    // No answer at all.
    EXPECT_EQ(KestrinReadSettingsThread(ctx), static_cast<uint32_t>(KTEXT_TIMEOUT));
    // Every refusal and timeout above left the protocol clean on the module's side.
    EXPECT_TRUE(r.Violations().empty());
}

TEST(ModuleCommands, SettingsWriteSendsTheRecordWithAddressesInNetworkOrder)
{
    struct Row {
        uint8_t type;
        size_t size;
        int answer;
        uint32_t text;
    };
    // The module may answer a write with the same command or with an acknowledge. A PGM answer is
    // skipped, so the write times out.
    const Row rows[] = {
        {5, 322, wire::kWriteSettings, KTEXT_WRITE_DONE},
        {0, 180, wire::kAck, KTEXT_WRITE_DONE},
        {0, 180, wire::kPgm, KTEXT_TIMEOUT}, // not the answer: skipped
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        SimulatedModule::Options o;
        o.deviceType = row.type;
        ModuleLinkRig r(o);
        ASSERT_TRUE(r.ok);
        r.module().Behaviour().writeAnswer = row.answer;
        ASSERT_TRUE(r.Open());

        // Always 322 bytes with a position-dependent pattern; the module type decides how many of
        // them are sent.
        std::vector<uint8_t> record(322);
        for (size_t i = 0; i < record.size(); ++i)
            record[i] = static_cast<uint8_t>(0xA0 ^ i);
        // 10.0.0.2 as the record holds it (little-endian), then 255.0.0.0 ...
        const uint8_t first[8] = {2, 0, 0, 10, 0, 0, 0, 255};
        // Two addresses in the record's little-endian order go in at offset 16.
        std::copy(std::begin(first), std::end(first), record.begin() + 16);
        EXPECT_EQ(KestrinWriteSettingsThread(r.ctx(), record), row.text);
        Msg done;
        ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_WRITE_DONE, ~uint64_t{0}, 0ms, &done));
        EXPECT_EQ(done.wParam, row.text);
        EXPECT_EQ(done.lParam, row.text == KTEXT_WRITE_DONE ? 1 : 0);

        // Only write datagrams addressed to this module count, and exactly one is expected.
        const auto sent = r.module().ReceivedCommands(wire::kWriteSettings, r.module().options().moduleId);
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].payload.size(), row.size);
        // Each address goes out reversed, so 2,0,0,10 becomes 10,0,0,2 in network order.
        EXPECT_EQ(Bytes(sent[0].payload.begin() + 16, sent[0].payload.begin() + 24),
                  (Bytes{10, 0, 0, 2, 255, 0, 0, 0}));
        // The bytes outside the addresses go out as given; the first and last sent bytes prove it.
        EXPECT_EQ(sent[0].payload[0], record[0]);
        EXPECT_EQ(sent[0].payload[row.size - 1], record[row.size - 1]);
        EXPECT_TRUE(r.Violations().empty());
    }
}

TEST(ModuleCommands, SettingsWriteRefusesAShortRecordAndReportsSilence)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.Open());
    r.ctx().timeouts = Timeouts{}.Scaled(50);
    const size_t before = r.module().Received().size();
    // 179 bytes is refused before anything is sent. The 180 bytes below do go out and fail only on
    // the module's silence.
    EXPECT_EQ(KestrinWriteSettingsThread(r.ctx(), std::vector<uint8_t>(179)), static_cast<uint32_t>(KTEXT_WRITE_FAILED));
    EXPECT_EQ(r.module().Received().size(), before); // nothing left for the module

    r.module().Behaviour().answerCommands = false;
    EXPECT_EQ(KestrinWriteSettingsThread(r.ctx(), std::vector<uint8_t>(180)), static_cast<uint32_t>(KTEXT_TIMEOUT));
    EXPECT_EQ(LoadResString(KTEXT_WRITE_DONE), "Upload completo!");
    EXPECT_TRUE(r.Violations().empty());
}

TEST(ModuleCommands, LogoutEndsTheLink)
{
    struct Row {
        const char* name;
        bool answer;
        bool endSession;
        uint32_t result;
    };
    const Row rows[] = {
        {"acknowledged", true, false, 0},
        {"answered by the end of the session", true, true, 0},
        {"not answered", false, false, KTEXT_LOGOUT_FAILED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ModuleLinkRig r;
        ASSERT_TRUE(r.ok);
        ASSERT_TRUE(r.Open());
        r.ctx().timeouts = Timeouts{}.Scaled(50);
        // Picks whether the module acknowledges the logout, ends its session in answer, or stays
        // silent.
        r.module().Behaviour().answerLogout = row.answer;
        r.module().Behaviour().endSessionOnLogout = row.endSession;
        // The result is 0 when the module acknowledges or answers by ending its session, and
        // KTEXT_LOGOUT_FAILED when it is silent. The link goes down in every case.
        EXPECT_EQ(KestrinLogoutThread(r.ctx()), row.result);
        Msg done;
        ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_DISCONNECTED, ~uint64_t{0}, 0ms, &done));
        EXPECT_EQ(done.wParam, row.result);
        EXPECT_EQ(done.lParam, 0);
        EXPECT_EQ(r.page.Count(WM_KESTRIN_DISCONNECTED), 1u); // the module's own end is no second one
        EXPECT_EQ(r.ctx().kestrin.g_KestrinLinkUp.load(), 0);
        // After the logout the module's read command is off and its connect command is back on.
        EXPECT_EQ(r.ctx().commandEnables.Get(ID_READ_KESTRIN), 0);
        EXPECT_EQ(r.ctx().commandEnables.Get(ID_CONNECT_KESTRIN), 1);
        EXPECT_FALSE(r.module().LinkUp());
        const auto sent = r.module().ReceivedCommands(wire::kEndSession);
        ASSERT_EQ(sent.size(), 1u);
        // The program's end of the session is its own request, not a reply.
        EXPECT_EQ(sent[0].header.flags & DGF_REPLY, 0);
        EXPECT_TRUE(r.Violations().empty());
    }
    EXPECT_EQ(LoadResString(KTEXT_LOGOUT_FAILED), "Erro na desconexão\nCommunicador pode ainda estar conectado");
}

// ---- Connection settings changed under a running opening ----

// OK in the connection options, given again and again until `done` holds
// (or 10 s have passed): whatever a thread reads of the live settings
// meanwhile is read while they are written.
template <typename Done>
bool ApplyOptionsUntil(ConnectionGlobals& live, const ConnectionGlobals& options, Done done)
{
    // Gives up after 10 s so a done() that never holds fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Keeps overwriting the live settings while the opening thread may read them.
        ApplyConnectionOptions(live, options);
        // Lets the opening and the simulated peers run between writes.
        std::this_thread::yield();
    }
    return true;
}

TEST(ConnectionSettings, OptionsGivenWhileAnOpeningWaitsApplyToTheNextOpening)
{
    ModuleLinkRig r;
    ASSERT_TRUE(r.ok);
    ProgramContext& ctx = r.ctx();
    // Long enough that the call-me wait cannot end before the test makes the module call.
    ctx.timeouts.callCallme = 20s;
    r.callback.callModule = false; // the module calls when the test says
    // The options differ from the live ones in the password, the callback server and the panel
    // port.
    ConnectionGlobals options = ctx.connection;
    options.g_Password = "9999";
    options.g_CallbackServer = "localhost";
    options.g_PanelPort = 1;

    ctx.kestrinThreads.StartConnect(CONNECT_CALLME);
    // The options are written until the callback server has the request, so they are written while
    // the opening is running.
    ASSERT_TRUE(ApplyOptionsUntil(ctx.connection, options, [&] { return r.callback.Requests() == 1; }));
    r.module().CallProgram(ctx.g_Socket.LocalPort());
    // The writes go on until the opening is done, covering the password step too.
    ASSERT_TRUE(ApplyOptionsUntil(ctx.connection, options, [&] { return r.page.Count(WM_KESTRIN_CONNECT_DONE) == 1; }));
    Msg done;
    ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_CONNECT_DONE, ~uint64_t{0}, 0ms, &done));
    // The opening logged in with the password it started with.
    EXPECT_EQ(done.wParam, static_cast<uint64_t>(KESTRIN_LOGGED_IN));
    // A logout with wParam 0 means it was acknowledged, so the second opening starts from a link
    // that is down.
    ctx.kestrinThreads.Disconnect();
    ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_DISCONNECTED, 0, 5s));
    ctx.kestrinThreads.JoinAll();

    // The next opening takes the new password.
    r.callback.callModule = true;
    ctx.kestrinThreads.StartConnect(CONNECT_CALLME);
    // The second opening reads the new password, which the module refuses.
    ASSERT_TRUE(r.page.WaitFor(WM_KESTRIN_CONNECT_DONE, KESTRIN_WRONG_PASSWORD, 10s));
    ctx.kestrinThreads.JoinAll();
    const auto passwords = r.module().ReceivedCommands(wire::kPassword);
    // The module got one password from each opening, first the original one, then the new one.
    ASSERT_EQ(passwords.size(), 2u);
    EXPECT_EQ(passwords[0].payload, (Bytes{'1', '2', '3', '4'}));
    EXPECT_EQ(passwords[1].payload, (Bytes{'9', '9', '9', '9'}));
}
