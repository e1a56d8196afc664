// Lines cut from a byte stream: both line ends, refused lines, and the bound on what is held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/LineSplitter.h"

namespace varnox {
namespace {

// The "line " prefix keeps an empty line, which gives "line " alone, apart from the two refusals.
std::string Describe(const SplitLine& line)
{
    switch (line.kind) {
    case SplitLine::Kind::Line:
        return "line " + line.text;
    case SplitLine::Kind::TooLong:
        return "too long";
    case SplitLine::Kind::NotText:
        return "not text";
    }
    return {};
}

// Feeds `bytes` in pieces of `piece` bytes and collects every event.
std::vector<std::string> Split(const std::string& bytes, std::size_t piece)
{
    // One splitter serves all pieces, so a line may begin in one and end in another. `piece` must
    // be above zero, or the loop would not advance.
    LineSplitter splitter;
    std::vector<std::string> events;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        std::string_view input = std::string_view(bytes).substr(at, piece);
        // Next moves `input` past what it has consumed. It returns nothing once the piece holds no
        // further event, and by then the piece must be used up.
        while (auto line = splitter.Next(input))
            events.push_back(Describe(*line));
        EXPECT_TRUE(input.empty());
        EXPECT_LE(splitter.Held(), LineSplitter::DefaultLimit);
    }
    return events;
}

TEST(LineSplitter, CutsLinesAndRefusesBadOnesWhateverTheChunks)
{
    const std::string longest(LineSplitter::DefaultLimit, 'a');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> events;
    };
    // The limit counts the text without its line end, so a full-length line may still end in CR
    // LF. Length is judged before content: an overlong line of NULs is "too long", not "not text".
    // The NUL case gives its length because a plain literal would end at the NUL.
    const std::vector<Case> cases = {
        {"newline", "f\n", {"line f"}},
        {"carriage return and newline", "f\r\n", {"line f"}},
        {"two lines", "f\nF 7050000\n", {"line f", "line F 7050000"}},
        {"unfinished line waits", "f", {}},
        {"empty line", "\n", {"line "}},
        {"tab is text", "F\t1\n", {"line F\t1"}},
        {"stray carriage return", "a\rb\n", {"not text"}},
        {"two carriage returns", "f\r\r\n", {"not text"}},
        {"NUL", std::string("f\0\n", 3), {"not text"}},
        {"UTF-8", "F \xC3\xA9\n", {"not text"}},
        {"invalid UTF-8 then a good line", "\xFF\xFE\nf\n", {"not text", "line f"}},
        {"DEL", "f\x7F\n", {"not text"}},
        {"exactly the limit", longest + "\n", {"line " + longest}},
        {"the limit with carriage return", longest + "\r\n", {"line " + longest}},
        {"one byte over", longest + "a\nf\n", {"too long", "line f"}},
        {"over by a carriage return", longest + "\rx\nf\n", {"too long", "line f"}},
        {"5000 bytes", std::string(5000, 'F') + "\nf\n", {"too long", "line f"}},
        {"over the limit and not text", std::string(2000, '\0') + "\nf\n", {"too long", "line f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Split(c.bytes, c.bytes.size()), c.events);
        // Single bytes put every CR and its LF in separate calls; pieces of seven cut at varying
        // places.
        EXPECT_EQ(Split(c.bytes, 1), c.events);
        EXPECT_EQ(Split(c.bytes, 7), c.events);
    }
}

TEST(LineSplitter, AMegabyteWithoutNewlineIsRefusedOnceAndNotHeld)
{
    LineSplitter splitter;
    const std::string chunk(4096, 'x');
    int refusals = 0;
    for (int i = 0; i < 256; ++i) {
        std::string_view input = chunk;
        while (auto line = splitter.Next(input)) {
            EXPECT_EQ(line->kind, SplitLine::Kind::TooLong);
            ++refusals;
        }
        EXPECT_EQ(splitter.Held(), 0u);  // nothing of the refused line is kept
    }
    EXPECT_EQ(refusals, 1);
    // This newline only ends the refused line and yields no event of its own, so the first result
    // is already the good line after it.
    std::string_view rest = "\nf\n";
    auto line = splitter.Next(rest);
    ASSERT_TRUE(line);
    EXPECT_EQ(Describe(*line), "line f");
}

}  // namespace
}  // namespace varnox
