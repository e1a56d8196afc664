// The monitor's lines for the streams of a log: transactions, lines, lost writes, and the
// looks at serial numbers it leaves out.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "WireMonitor.h"
#include "switching/SignalPath.h"
#include "tests/support/CoreRig.h"
#include "tuning/ClockGenerator.h"
#include "tuning/Preselector.h"

namespace varnox::test {
namespace {

// Builds a log line from the first SampleCount samples, two hex digits each. The result text
// follows the data directly, so a failure code needs its own leading space, as in " -1".
std::string BulkLine(const SampleStream& s, const char* result = "")
{
    std::string hex;
    char byte[3];
    for (std::uint32_t i = 0; i < s.SampleCount; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", s.SampleBuffer[i]);
        hex += byte;
    }
    return "5 BULK 02 " + hex + result + "\n";
}

// One monitor reads the whole log, so stream numbers and bus levels run on between its streams.
std::vector<std::string> Monitor(const std::string& log)
{
    std::istringstream in(log);
    WireMonitor monitor;
    std::vector<std::string> lines;
    for (const UsbEvent& e : ParseUsbLog(in))
        for (const std::string& line : monitor.Take(e))
            lines.push_back(line);
    return lines;
}

TEST(WireMonitor, OneLinePerTransactionOfEachStreamThatWentOut)
{
    auto rig = StartUpRig();
    ApplyTuning(rig->state, rig->link, 127);
    // Kept as text now, because the same stream buffer is filled again below.
    const std::string tuning = BulkLine(rig->stream);
    // Both selections count from zero: input 2 and step 1 appear as In3 and -10 dB in the last
    // expected line.
    SelectInput(rig->state, rig->stream, 2);
    SelectAttenuator(rig->state, rig->stream, 1);
    rig->stream.SampleCount = 0;
    WritePreselector(rig->link, 77);
    const std::string preselector = BulkLine(rig->stream);

    // VXA is never claimed, so numbering starts with VXB's tuning. The failed write carries valid
    // samples but yields only the failure line, and still uses up number 2.
    const std::string log =
        "1 OPEN VXA\n2 CLOSE\n"  // a look at the serial number on the way to VXB
        "3 OPEN VXB\n4 CLAIM 0\n" + tuning + "6 RELEASE 0\n7 CLOSE\n"
        "8 OPEN VXB\n9 CLAIM 0\n" + BulkLine(rig->stream, " -1") + "10 CLOSE\n"
        "11 OPEN VXB\n12 CLAIM 0\n" + preselector + "13 CLOSE\n";
    EXPECT_EQ(Monitor(log), (std::vector<std::string>{
                                "#1  VXB  In1 0 dB  clock generator  D2 40 D2 5A 30  PLL",
                                "#1  VXB  In1 0 dB  clock generator  D2 0C 0A  output divider 10",
                                "#1  VXB  In1 0 dB  clock generator  D2 13 7F  crystal trim 127",
                                "#2  VXB  write failed: the stream did not reach the receiver",
                                "#3  VXB  In3 -10 dB  preselector converter  90 40 4D  preselector 77",
                            }));
}

}  // namespace
}  // namespace varnox::test
