#include <gtest/gtest.h>

#include "link/FrameBuilders.h"
#include "link/OperationFinish.h"
#include "platform/Messages.h"
#include "support/SessionRig.h"

using namespace corvane;
using namespace corvane::peer;
using corvane::testing::SessionRig;
using corvane::testing::WaitUntil;
using namespace std::chrono_literals;

namespace {

bool Contains(const std::vector<uint64_t>& v, uint64_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

} // namespace

TEST(PanelSession, Smoke)
{
    SessionRig rig;
    ASSERT_TRUE(rig.ok);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WaitOnline());
    ASSERT_TRUE(rig.WaitStatusFrames(4));
    rig.ctx().g_StopRequested = 1;
    ASSERT_TRUE(rig.WaitEnded());
    for (auto& f : rig.PanelFrames()) {
        for (auto b : f) printf("%02X ", b);
        printf("\n");
    }
    for (auto t : rig.ShownTexts()) printf("text %lu\n", (unsigned long)t);
    for (auto v : rig.link.module.Violations()) printf("violation %s\n", v.c_str());
}
