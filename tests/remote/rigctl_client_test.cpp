// hamlib's own client (rigctl, "NET rigctl", model 2) against the server on the real window
// with recording stand-ins: what it prints and what reaches the adapter.
#include <gtest/gtest.h>

#include <QProcess>


#include <memory>
#include <string>

#include "tests/remote/EventWait.h"
#include "tests/remote/GatePost.h"
#include "tests/window/WindowRig.h"
#include "server/RigServer.h"
#include "remote/SessionRigTarget.h"
#include "tuning/BandPlan.h"

namespace varnox::test {
namespace {

struct RigctlRun {
    int exitCode = -1;
    std::string output;
    std::string errors;
};

class RigctlTest : public testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
    }

    // Runs rigctl with the window's event loop going, so the server answers it.
    RigctlRun Rigctl(const QStringList& command)
    {
        QProcess process;
        const QString address = QStringLiteral("127.0.0.1:%1").arg(server.Port());
        process.start(QStringLiteral("rigctl"), QStringList{"-m", "2", "-r", address} + command);
        if (!process.waitForStarted(5000)) {
            ADD_FAILURE() << "rigctl did not start (package libhamlib-utils)";
            return {};
        }
        const bool ended = WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000);
        if (!ended) {
            process.kill();
            process.waitForFinished(2000);
            ADD_FAILURE() << "rigctl did not end";
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }

    std::unique_ptr<WindowRig> rig = WindowRig::Started();
    RigServer server{PostTo(rig->form.Gate), std::make_unique<SessionRigTarget>(rig->session)};
};

TEST_F(RigctlTest, ReadsTheReadoutWithTheOffset)
{
    const RigctlRun run = Rigctl({"f"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "6075000\n");  // count 1212 in 2...10 MHz, offset 15
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(rig->driver.calls.empty());
}

TEST_F(RigctlTest, TheOtherCommandsAClientAsksAtStartAreAnsweredWithoutWarnings)
{
    struct Case {
        QStringList command;
        const char* output;
    };
    for (const Case& c : {Case{{"m"}, "USB\n2400\n"}, Case{{"M", "USB", "2400"}, ""},
                          Case{{"v"}, "VFOA\n"}, Case{{"V", "VFOA"}, ""},
                          Case{{"s"}, "0\nVFOA\n"}, Case{{"get_powerstat"}, "1\n"}}) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        const RigctlRun run = Rigctl(c.command);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, "");
    }
    EXPECT_TRUE(rig->driver.calls.empty());
}

TEST_F(RigctlTest, SetsAFrequencyAsTheTuningBarWould)
{
    const RigctlRun run = Rigctl({"F", "7050000"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");

    // The same as the user dragging the bar to count 1407 (7035 kHz + 15 kHz offset).
    auto reference = WindowRig::Started();
    reference->Bar("ScrollBar1")->setValue(1407);
    EXPECT_EQ(rig->DecodedWrites(), reference->DecodedWrites());
    ASSERT_EQ(rig->DecodedWrites().size(), 1u);
    EXPECT_EQ(rig->Text("Freq"), "7050 kHz");
    EXPECT_TRUE(rig->reporter.reports.empty());

    EXPECT_EQ(Rigctl({"f"}).output, "7050000\n");
}

TEST_F(RigctlTest, ChangesTheBandWhereTheFrequencyLiesOutsideIt)
{
    const RigctlRun run = Rigctl({"F", "14074000"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");

    // What the user's band click and drag to the planned count send.
    auto reference = WindowRig::Started();
    const auto plan = PlanFrequency(14074000, StartBand, StartOffsetKhz);
    ASSERT_TRUE(plan.has_value());
    reference->Button(BandTable[plan->row].Button)->click();
    reference->Bar("ScrollBar1")->setValue(plan->count);
    EXPECT_EQ(rig->DecodedWrites(), reference->DecodedWrites());
    EXPECT_EQ(rig->form.Rx().FrequencyHz(), reference->form.Rx().FrequencyHz());
}

// rigctl 4.5 ends with 0 and prints nothing on a refused set; its trace shows the reply.
TEST_F(RigctlTest, AFrequencyAboveTheAdvertisedRangeIsRefusedAndChangesNothing)
{
    // The highest band reaches 30015 kHz with offset 15, but the state dump says 30 MHz.
    const RigctlRun run = Rigctl({"-vvvvv", "F", "30000001"});
    // rigctl's own start-up asks for things that are refused too: the reply after the set.
    const auto set = run.errors.find("netrigctl_set_freq called");
    ASSERT_NE(set, std::string::npos);
    const auto reply = run.errors.find("RPRT ", set);
    ASSERT_NE(reply, std::string::npos);
    EXPECT_EQ(run.errors.substr(reply, 8), "RPRT -1.");  // as the trace shows a line end
    EXPECT_TRUE(rig->driver.calls.empty());
    EXPECT_EQ(rig->Text("Freq"), "6075 kHz");
}

// The state dump's low end lies below the lowest readout with offset 15: the band's edge.
TEST_F(RigctlTest, TheLowEndOfTheAdvertisedRangeTunesTheLowestCount)
{
    const RigctlRun run = Rigctl({"F", "130000"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(rig->Text("Freq"), "145 kHz");
    EXPECT_EQ(rig->Bar("ScrollBar1")->value(), 260);
    EXPECT_EQ(Rigctl({"f"}).output, "145000\n");
}

TEST_F(RigctlTest, AFailedStreamIsReportedAsAnIoError)
{
    rig->driver.QueueStatus("FT_Write", FT_IO_ERROR);
    const RigctlRun run = Rigctl({"-vvvvv", "F", "7050000"});
    EXPECT_NE(run.errors.find("RPRT -6"), std::string::npos);
    EXPECT_NE(run.errors.find("i/o error"), std::string::npos);
    EXPECT_EQ(rig->reporter.reports.size(), 1u);
}

// hamlib clients retry a failed set as it was: the bar already stands at the count, but
// the receiver never got it.
TEST_F(RigctlTest, ASetRetriedAfterAFailedStreamSendsTheTuningAgain)
{
    rig->driver.QueueStatus("FT_Write", FT_IO_ERROR);
    EXPECT_NE(Rigctl({"-vvvvv", "F", "7050000"}).errors.find("RPRT -6"), std::string::npos);
    const std::size_t before = rig->DecodedWrites().size();
    const RigctlRun retry = Rigctl({"-vvvvv", "F", "7050000"});
    EXPECT_NE(retry.errors.find("RPRT 0"), std::string::npos);
    auto reference = WindowRig::Started();
    reference->Bar("ScrollBar1")->setValue(1407);
    ASSERT_EQ(rig->DecodedWrites().size(), before + 1);
    EXPECT_EQ(rig->DecodedWrites().back(), reference->DecodedWrites().back());
    // Once it went through, the same set sends nothing.
    EXPECT_EQ(Rigctl({"F", "7050000"}).exitCode, 0);
    EXPECT_EQ(rig->DecodedWrites().size(), before + 1);
}

// hamlib 4.5 asks \get_lock_mode before a mode change and skips the change when the
// answer is not understood, yet reports success: the refusal must reach the user.
TEST_F(RigctlTest, TheDemodulatorsModesAreAcceptedAndAnyOtherRefused)
{
    const RigctlRun usb = Rigctl({"M", "LSB", "0"});
    EXPECT_EQ(usb.exitCode, 0);
    EXPECT_EQ(usb.errors, "");
    EXPECT_EQ(usb.output, "");
    EXPECT_EQ(Rigctl({"m"}).output, "LSB\n2400\n");
    const RigctlRun fm = Rigctl({"M", "FM", "0"});
    // rigctl 4.5 prints a failed command's error on its standard output and ends with 0.
    EXPECT_EQ(fm.output.rfind("set_mode: error = ", 0), 0u) << fm.output;
    EXPECT_NE(fm.output.find("Invalid parameter"), std::string::npos) << fm.output;
    EXPECT_TRUE(rig->driver.calls.empty());
}

// The Python binding, naming the VFO: VFO A reads and tunes; VFO B, which hamlib reaches
// by switching to it and back, keeps its frequency without tuning the receiver.
TEST_F(RigctlTest, PythonBindingTunesVfoAAndKeepsVfoBWithoutTuning)
{
    const QString script = QStringLiteral(R"(
import Hamlib, sys
Hamlib.rig_set_debug(Hamlib.RIG_DEBUG_NONE)
rig = Hamlib.Rig(2)
rig.set_conf("rig_pathname", sys.argv[1])
rig.open(); print("open", rig.error_status)
rig.set_freq(Hamlib.RIG_VFO_A, 7050000); print("setA", rig.error_status)
print("getA", int(rig.get_freq(Hamlib.RIG_VFO_A)), rig.error_status)
print("get", int(rig.get_freq()), rig.error_status)
rig.set_freq(Hamlib.RIG_VFO_B, 7100000); print("setB", rig.error_status)
print("getB", int(rig.get_freq(Hamlib.RIG_VFO_B)), rig.error_status)
print("getA", int(rig.get_freq(Hamlib.RIG_VFO_A)), rig.error_status)
rig.set_mode(Hamlib.RIG_MODE_USB); print("usb", rig.error_status)
rig.set_mode(Hamlib.RIG_MODE_LSB); print("lsb", rig.error_status)
rig.set_mode(Hamlib.RIG_MODE_FM); print("fm", rig.error_status != 0)
rig.close()
)");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), script, QStringLiteral("127.0.0.1:%1").arg(server.Port())});
    ASSERT_TRUE(python.waitForStarted(5000));
    ASSERT_TRUE(WaitUntil([&] { return python.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(python.readAllStandardError().toStdString(), "");
    EXPECT_EQ(python.readAllStandardOutput().toStdString(),
              "open 0\nsetA 0\ngetA 7050000 0\nget 7050000 0\nsetB 0\ngetB 7100000 0\ngetA 7050000 0\n"
              "usb 0\nlsb 0\nfm True\n");
    EXPECT_EQ(rig->Text("Freq"), "7050 kHz");
    EXPECT_EQ(rig->DecodedWrites().size(), 1u);  // the VFO B set sent nothing
}

}  // namespace
}  // namespace varnox::test
