#include "link/module/KestrinCommands.h"

#include "link/module/KestrinSettings.h"
#include "link/module/LinkDown.h"
#include "link/module/ModuleReply.h"
#include "link/session/ProgramContext.h"
#include "platform/Messages.h"

namespace corvane {

namespace {

// A command of the link that is up, and the module's answer to it: from
// the module, one of `answers`.
std::optional<ReceivedDatagram> Ask(ProgramContext& ctx, uint8_t command, const uint8_t* payload, uint16_t size,
                                    std::initializer_list<uint8_t> answers)
{
    ExpectModuleReply(ctx, answers);
    ctx.events.g_hActivity.Set();
    ctx.g_Socket.SendCommand(command, payload, size);
    return WaitModuleReply(ctx, {std::vector<uint8_t>(answers)}, ctx.timeouts.moduleReply);
}

} // namespace

uint32_t KestrinLogoutThread(ProgramContext& ctx)
{
    LinkEvents& ev = ctx.events;
    // The panel session ends first (Stop has asked it to).
    ctx.sessionWorker.WaitEnded(ctx.timeouts.logoutSessionEnded);
    uint32_t result = KTEXT_LOGOUT_FAILED;
    {
        std::lock_guard<std::mutex> lock(ctx.kestrin.g_KestrinLock);
        ev.g_hActivity.Set();
        ev.g_hKestrinEnded.Reset();
        ExpectModuleReply(ctx);
        // Down from here on, whatever the answer: the module's own end of
        // the session then is our logout's answer, not a second disconnect.
        ctx.kestrin.g_KestrinLinkUp = 0;
        ctx.g_Socket.SendCommand(KC_END_SESSION, nullptr, 0);
        const auto deadline = AutoResetEvent::Clock::now() + ctx.timeouts.moduleReply;
        const AwaitedReply answer{{KC_ACK, KC_END_SESSION}};
        for (;;) {
            if (TakeAwaitedReply(ctx, answer)) {
                result = 0;
                break;
            }
            const int which = AutoResetEvent::WaitAny({&ev.g_hKestrinReply, &ev.g_hKestrinEnded}, deadline);
            if (which < 0)
                break;
            ev.g_hActivity.Set();
            if (which == 1) { // the module ended the session itself: logged out
                result = 0;
                break;
            }
        }
        EndModuleWait(ctx);
    }
    ctx.kestrin.g_KestrinLinkUp = 0;
    EnableLinkDownCommands(ctx);
    ctx.modulePage.Post(WM_KESTRIN_DISCONNECTED, result, 0);
    return result;
}

uint32_t KestrinPgmThread(ProgramContext& ctx, int index)
{
    uint64_t wParam = KTEXT_TIMEOUT;
    int64_t lParam = 0;
    {
        std::lock_guard<std::mutex> lock(ctx.kestrin.g_KestrinLock);
        const uint8_t request[2] = {static_cast<uint8_t>(index), 0};
        const auto reply = Ask(ctx, KC_PGM, request, sizeof request, {KC_PGM});
        if (reply) {
            if (IsReply(*reply, KC_PGM) && PayloadBytes(*reply) >= 2) {
                wParam = static_cast<uint64_t>(Payload(*reply)[1]) << 8 | Payload(*reply)[0];
                lParam = 1;
            } else {
                wParam = KTEXT_PGM_FAILED;
            }
        }
    }
    // Ended before the page learns it, so its button is usable again when it does.
    if (IsPgmIndex(index))
        ctx.commandEnables.EndWork(PgmWork(index));
    ctx.modulePage.Post(WM_KESTRIN_PGM_DONE, wParam, lParam);
    return static_cast<uint32_t>(wParam);
}

uint32_t KestrinReadSettingsThread(ProgramContext& ctx)
{
    const size_t size = KestrinSettings::SizeFor(ctx.kestrin.g_KestrinHasGprs != 0);
    uint32_t text = KTEXT_TIMEOUT;
    ctx.kestrin.PutReadSettings({}); // nothing of an earlier read can pass for this one
    {
        std::lock_guard<std::mutex> lock(ctx.kestrin.g_KestrinLock);
        const auto reply = Ask(ctx, KC_READ_SETTINGS, nullptr, 0, {KC_READ_SETTINGS});
        if (reply) {
            // A record shorter than the module's is refused whole.
            if (IsReply(*reply, KC_READ_SETTINGS) && PayloadBytes(*reply) >= size) {
                std::vector<uint8_t> settings(Payload(*reply), Payload(*reply) + size);
                SwapSettingsAddresses(settings.data());
                ctx.kestrin.PutReadSettings(std::move(settings));
                text = KTEXT_READ_DONE;
            } else {
                text = KTEXT_READ_FAILED;
            }
        }
    }
    ctx.commandEnables.EndWork(WORK_MODULE_SETTINGS);
    ctx.modulePage.Post(WM_KESTRIN_READ_DONE, text, text == KTEXT_READ_DONE ? 1 : 0);
    return text;
}

uint32_t KestrinWriteSettingsThread(ProgramContext& ctx, std::vector<uint8_t> settings)
{
    const size_t size = KestrinSettings::SizeFor(ctx.kestrin.g_KestrinHasGprs != 0);
    uint32_t text = KTEXT_WRITE_FAILED;
    if (settings.size() >= size) {
        settings.resize(size);
        SwapSettingsAddresses(settings.data());
        std::lock_guard<std::mutex> lock(ctx.kestrin.g_KestrinLock);
        const auto reply =
            Ask(ctx, KC_WRITE_SETTINGS, settings.data(), static_cast<uint16_t>(size), {KC_WRITE_SETTINGS, KC_ACK});
        if (!reply)
            text = KTEXT_TIMEOUT;
        else if (IsReply(*reply, KC_WRITE_SETTINGS) || IsReply(*reply, KC_ACK))
            text = KTEXT_WRITE_DONE;
    }
    ctx.commandEnables.EndWork(WORK_MODULE_SETTINGS);
    ctx.modulePage.Post(WM_KESTRIN_WRITE_DONE, text, text == KTEXT_WRITE_DONE ? 1 : 0);
    return text;
}

} // namespace corvane
