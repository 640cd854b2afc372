// The module's own commands clicked on the real window against a module
// that answers a repeated request with the very datagram it sent before.
#include <QtTest/QtTest>

#include "PeerProgram.h"
#include "peer/PeerWire.h"
#include "platform/StringTable.h"

using namespace corvane;
using shelltest::kPeerWaitMs;
using shelltest::PeerProgram;
namespace wire = corvane::peer::wire;
using namespace std::chrono_literals;

namespace {

QString Text(uint32_t id) { return QString::fromStdString(LoadResString(id)); }

} // namespace

class ModuleCommandsTest : public QObject {
    Q_OBJECT
private slots:
    // Download clicked four times: the first repeat of an answer looks like
    // a network copy and costs one time-out; every read after it is answered.
    void readsOfAModuleRepeatingItsAnswerCostOneTimeOut()
    {
        PeerProgram p;
        QVERIFY(p.ok);
        p.ctx().timeouts.moduleReply = 1000ms;
        p.module.Behaviour().cachedReplies = true;
        QVERIFY(p.OpenModuleLink());
        p.sandbox.messages.clear();
        for (int click = 1; click <= 4; ++click) {
            QTRY_VERIFY_WITH_TIMEOUT(p.frame->Action(ID_READ_KESTRIN)->isEnabled(), kPeerWaitMs);
            p.Click(ID_READ_KESTRIN);
            QTRY_COMPARE_WITH_TIMEOUT(p.sandbox.messages.size(), click, kPeerWaitMs);
        }
        QCOMPARE(p.sandbox.messages, (QStringList{Text(6100), Text(6104), Text(6100), Text(6100)}));
        QCOMPARE(p.module.ReceivedCommands(wire::kReadSettings).size(), 4u);
        QVERIFY(p.module.Violations().empty());
    }
};

QTEST_MAIN(ModuleCommandsTest)
#include "module_commands_test.moc"
