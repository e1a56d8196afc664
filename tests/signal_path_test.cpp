// Input selector and attenuator: their fields in the port byte and in every sample sent after.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "switching/SignalPath.h"
#include "tests/support/CoreRig.h"
#include "tuning/ClockGenerator.h"
#include "tests/support/I2cDecoder.h"

namespace varnox {
namespace {

using test::CoreRig;
using test::DecodeI2c;

TEST(SelectInput, EachInputSetsItsCodeInBitsTwoToFour)
{
    const std::uint32_t field[] = {0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C};  // In1..In8
    for (int code = 0; code < 8; ++code) {
        SCOPED_TRACE(testing::Message() << "In" << code + 1);
        TuningState state;
        SampleStream stream;
        stream.PortByte = 0x03;
        SelectInput(state, stream, code);
        EXPECT_EQ(state.InputIndex, code);
        EXPECT_EQ(stream.PortByte, 0x03 | field[code]);
    }
}

TEST(SelectAttenuator, EachStepSetsItsCodeInBitsFiveAndSix)
{
    const std::uint32_t field[] = {0x00, 0x20, 0x40};  // 0, -10, -20 dB
    for (int code = 0; code < 3; ++code) {
        SCOPED_TRACE(testing::Message() << "step " << code);
        TuningState state;
        SampleStream stream;
        stream.PortByte = 0x03;
        SelectAttenuator(state, stream, code);
        EXPECT_EQ(state.AttenIndex, code);
        EXPECT_EQ(stream.PortByte, 0x03 | field[code]);
    }
}

TEST(SignalPath, EachClickKeepsTheOtherFieldAndRidesInTheNextTuningStream)
{
    enum class Control { Input, Atten };
    struct Step { Control control; int code; std::uint8_t bits; };
    const Step steps[] = {
        {Control::Input, 7, 0x1C},  // In8
        {Control::Atten, 2, 0x5C},  // -20 dB
        {Control::Input, 1, 0x44},  // In2
        {Control::Atten, 0, 0x04},  // 0 dB
        {Control::Atten, 1, 0x24},  // -10 dB
        {Control::Input, 0, 0x20},  // In1
    };
    auto rig = std::make_unique<CoreRig>();
    rig->state.PllCount = 1212;
    rig->state.OutputDivider = 10;
    std::uint8_t before = 0;  // power-up
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "bits " << int(step.bits));
        if (step.control == Control::Input)
            SelectInput(rig->state, rig->stream, step.code);
        else
            SelectAttenuator(rig->state, rig->stream, step.code);
        ApplyTuning(rig->state, rig->link, 127);

        EXPECT_EQ(rig->stream.PortByte, step.bits | 0x03u);
        const auto wire = rig->driver.Writes().back();
        const auto decode = DecodeI2c(wire, before);
        ASSERT_TRUE(decode.staticBits.has_value()) << "a static line changed inside the stream";
        EXPECT_EQ(*decode.staticBits, step.bits);
        EXPECT_TRUE(decode.violations.empty());
        before = wire.back();
    }
}

TEST(SignalPath, NoSequenceOfClicksSetsLineSevenOrBothAttenuatorLines)
{
    // Every port byte reachable by clicks from power-up and from port bytes with line 7
    // high: the port byte alone decides what the next click gives.
    std::set<std::uint32_t> seen;
    std::vector<std::uint32_t> pending = {0x00, 0x01, 0x82, 0x03, 0x83, 0x9F};
    while (!pending.empty()) {
        const std::uint32_t from = pending.back();
        pending.pop_back();
        for (int op = 0; op < 11; ++op) {
            TuningState state;
            SampleStream stream;
            stream.PortByte = from;
            const bool input = op < 8;
            const int code = input ? op : op - 8;
            if (input)
                SelectInput(state, stream, code);
            else
                SelectAttenuator(state, stream, code);
            const std::uint32_t to = stream.PortByte;

            SCOPED_TRACE(testing::Message() << std::hex << from << " -> " << to);
            ASSERT_EQ(to & ~0x7Fu, 0u) << "line 7 or a line above the byte";
            ASSERT_NE(to & 0x60u, 0x60u) << "both attenuator lines";
            ASSERT_EQ(to & 0x03u, from & 0x03u) << "SDA and SCL untouched";
            if (input) {
                ASSERT_EQ(to & 0x1Cu, static_cast<std::uint32_t>(code) * 4);
                ASSERT_EQ(to & 0x60u, from & 0x60u);
            } else {
                ASSERT_EQ(to & 0x60u, static_cast<std::uint32_t>(code) * 32);
                ASSERT_EQ(to & 0x1Cu, from & 0x1Cu);
            }
            if (seen.insert(to).second)
                pending.push_back(to);
        }
    }
    // The search got everywhere: every input with every step, under each SDA/SCL level.
    EXPECT_EQ(seen.size(), 4u * 8u * 3u);
}

TEST(SignalPath, CodesOutsideTheirFieldNeverReachOtherLines)
{
    // Whatever a caller passes, only the field's own lines change: a code too big for its
    // field must not spill into the other field, SDA, SCL or line 7.
    struct Case {
        bool input;
        int code;
        std::uint32_t from;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {true, 8, 0x43, 0x43},   // In9 does not exist: bit 5 (-10 dB) stays as it was
        {true, 15, 0x03, 0x1F},  // cut to the field: In8
        {true, -1, 0x20, 0x3C},
        {false, 3, 0x07, 0x67},  // both attenuator lines, never line 7
        {false, 4, 0x1F, 0x1F},  // would set line 7
        {false, -1, 0x00, 0x60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.input ? "input " : "step ") << c.code);
        TuningState state;
        SampleStream stream;
        stream.PortByte = c.from;
        if (c.input)
            SelectInput(state, stream, c.code);
        else
            SelectAttenuator(state, stream, c.code);
        EXPECT_EQ(stream.PortByte, c.expected);
    }
}

}  // namespace
}  // namespace varnox
