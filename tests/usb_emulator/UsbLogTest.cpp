/*
 * Checks the USB log parser and the selectors on log text written inside the tests, so no file is
 * read. Good lines must survive parsing and formatting unchanged, and malformed ones must throw
 * with their line number. The last two tests parse a short log and compare what the selectors pick
 * from it, failed calls included.
 */
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UsbLog.h"

namespace varnox::test {
namespace {

// A malformed line throws std::runtime_error out of here, which the MalformedLine test relies on.
std::vector<UsbEvent> Parse(const std::string& text)
{
    std::istringstream in(text);
    return ParseUsbLog(in);
}

TEST(UsbLog, ParsesEveryKindOfLineAndFormatsItBackUnchanged)
{
    // Has each kind of event, most with and without a result, an empty bulk write, and the largest
    // 64-bit time stamp to show that none of its digits are lost.
    const std::vector<std::string> lines = {
        "100 OPEN VXEMU001",
        "101 OPEN A1B2 -3",
        "102 CLAIM 0",
        "103 CLAIM 0 -6",
        "104 CTRL 40 03 c04e 0000 0",
        "105 CTRL c0 0c 0000 0001 1 -1",
        "106 BULK 02 00ff7f",
        "107 BULK 02 - -4",
        "108 RELEASE 0 -4",
        "18446744073709551615 CLOSE",
    };
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n\n";  // blank lines are skipped
    const auto events = Parse(text);
    // Stops the test on a wrong count, because the loop and the checks below index events by
    // position.
    ASSERT_EQ(events.size(), lines.size());
    // Comparing text covers the members together; the checks after the loop catch a parser and
    // formatter that are wrong in matching ways.
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(FormatUsbEvent(events[i]), lines[i]);

    EXPECT_EQ(events[0].ns, 100u);
    EXPECT_EQ(events[0].serial, "VXEMU001");
    EXPECT_EQ(events[1].serial, "A1B2");
    EXPECT_EQ(events[1].result, -3);
    EXPECT_EQ(events[3].kind, UsbEventKind::Claim);
    const UsbEvent& baud = events[4];
    EXPECT_EQ(baud.kind, UsbEventKind::Control);
    EXPECT_EQ(baud.requestType, 0x40);
    EXPECT_EQ(baud.request, 0x03);
    EXPECT_EQ(baud.value, 0xC04E);
    EXPECT_EQ(baud.index, 0);
    EXPECT_EQ(baud.length, 0);
    EXPECT_EQ(events[5].length, 1);
    EXPECT_EQ(events[6].endpoint, 0x02);
    EXPECT_EQ(events[6].data, (std::vector<std::uint8_t>{0x00, 0xFF, 0x7F}));
    EXPECT_TRUE(events[7].data.empty());
    EXPECT_EQ(events[9].ns, 18446744073709551615u);
}

class MalformedLine : public ::testing::TestWithParam<const char*> {};

TEST_P(MalformedLine, IsRejectedNamingTheLine)
{
    try {
        Parse(std::string("1 OPEN S1\n") + GetParam() + "\n");
        // FAIL records the failure and returns without throwing a runtime_error, so the handler
        // below cannot hide it.
        FAIL() << "accepted: " << GetParam();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
}

// The cases cover missing and surplus fields, wrong digit counts, and characters that are not
// digits. "abc" fails for its odd length, while "zz" has an even length and fails as hex.
INSTANTIATE_TEST_SUITE_P(UsbLog, MalformedLine,
                         ::testing::Values("OPEN S1", "x1 OPEN S1", "12", "12 RESET",
                                           "12 OPEN",  // no serial number
                                           "12 OPEN -3",
                                           "12 OPEN S1 0",  // a result is always an error
                                           "12 OPEN S1 -3 7", "12 CLOSE -4", "12 CLAIM",
                                           "12 CTRL 40 03 c04e 0000",  // no length
                                           "12 CTRL 40 3 c04e 0000 0",
                                           "12 CTRL 40 03 c04e 00000 0",
                                           "12 CTRL 40 03 c04g 0000 0", "12 BULK 02",
                                           "12 BULK 02 abc", "12 BULK 02 zz",
                                           "12 BULK 02 00 -4 1"));

TEST(UsbLog, SessionsRunFromASuccessfulOpenToItsClose)
{
    // The three successful opens are at 2, 7 and 9: one session with a failed write, one with no
    // writes, and one left without a CLOSE. The failed open at 1 belongs to none.
    const auto events = Parse("1 OPEN S1 -3\n"
                              "2 OPEN S1\n"
                              "3 BULK 02 0102\n"
                              "4 BULK 02 03 -1\n"
                              "5 BULK 02 04\n"
                              "6 CLOSE\n"
                              "7 OPEN S1\n"
                              "8 CLOSE\n"
                              "9 OPEN S1\n"
                              "10 BULK 02 05\n");
    const auto sessions = UsbSessions(events);
    ASSERT_EQ(sessions.size(), 3u);
    // Events 2 to 6, the OPEN and CLOSE included.
    EXPECT_EQ(sessions[0].size(), 5u);
    EXPECT_EQ(sessions[0].front().ns, 2u);
    EXPECT_EQ(sessions[0].back().ns, 6u);
    // Byte 3 is missing because its write failed with -1.
    EXPECT_EQ(SessionPayload(events, 0), (std::vector<std::uint8_t>{1, 2, 4}));
    EXPECT_TRUE(SessionPayload(events, 1).empty());
    EXPECT_EQ(SessionPayload(events, 2), (std::vector<std::uint8_t>{5}));
    EXPECT_TRUE(SessionPayload(events, 3).empty());
    EXPECT_EQ(BulkPayload(events), (std::vector<std::uint8_t>{1, 2, 4, 5}));
}

TEST(UsbLog, PicksBitModeAndBaudRateRequests)
{
    const auto events = Parse("1 CTRL 40 00 0000 0001 0\n"
                              "2 CTRL 40 0b 01ff 0001 0\n"
                              "3 CTRL c0 0b 0000 0001 0\n"  // an IN request is not one
                              "4 CTRL 40 03 c04e 0000 0 -1\n"
                              "5 CTRL 40 0b 0000 0001 0\n");
    EXPECT_EQ(BitModeRequests(events),
              (std::vector<BitModeRequest>{{0x01, 0xFF, 1, 0}, {0x00, 0x00, 1, 0}}));
    // The request failed with -1 and is still listed.
    EXPECT_EQ(BaudRateRequests(events), (std::vector<BaudRateRequest>{{0xC04E, 0, -1}}));
    // Neither direction nor request number matters here, so the IN request counts too.
    EXPECT_EQ(ControlRequests(events).size(), 5u);
}

}  // namespace
}  // namespace varnox::test
