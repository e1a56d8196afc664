// A protocol line cut into commands: where each ends, its VFO and arguments, and whether
// the line reaches the adapter.
#include <gtest/gtest.h>

#include <string>

#include "remote/CommandSplit.h"

namespace varnox {
namespace {

// "+f(VFOA)[7050000]": prefix, name, VFO in parentheses, arguments in brackets;
// "?" marks a name hamlib does not have, "!" text that is no command.
std::string Describe(std::string_view line)
{
    std::string out;
    for (const SplitCommand& c : SplitCommands(line)) {
        if (!out.empty())
            out += ' ';
        if (c.prefix != 0)
            out += c.prefix;
        out += c.isCommand ? (c.spec != nullptr ? "" : "?") : "!";
        out += c.name;
        if (!c.vfo.empty()) {
            out += '(';
            out += c.vfo;
            out += ')';
        }
        if (!c.arguments.empty()) {
            out += '[';
            for (std::size_t i = 0; i < c.arguments.size(); ++i) {
                if (i > 0)
                    out += ',';
                out += c.arguments[i];
            }
            out += ']';
        }
    }
    return out;
}

TEST(SplitCommands, CutsALineWhereHamlibsCommandsEnd)
{
    struct Case {
        const char* line;
        const char* items;
        bool acts;
    };
    const Case cases[] = {
        {"", "", false},
        {"f", "f", false},
        {"fmv", "f m v", false},
        {"f  m\tv", "f m v", false},
        {"+f +m +v", "+f +m +v", false},
        {"+f+m+v", "+f +m +v", false},
        {"f,m;v", "f ,m ;v", false},
        {"F 7050000 f", "F[7050000] f", true},
        {"fF 7050000", "f F[7050000]", true},
        {"\\set_freq 7050000 \\get_freq", "\\set_freq[7050000] \\get_freq", true},
        {"f\\chk_vfo", "f \\chk_vfo", false},
        {"M USB 2400 m", "M[USB,2400] m", true},  // a mode set waits its turn as a tuning does
        {"M USB", "M[USB]", true},  // what is left of the line
        {"F VFOA 7050000", "F(VFOA)[7050000]", true},
        {"F VFOB 7050000 f VFOA", "F(VFOB)[7050000] f(VFOA)", true},
        {"V VFOB f", "V[VFOB] f", false},  // set_vfo's argument is the VFO itself
        {"\\get_vfo_info VFOA f", "\\get_vfo_info[VFOA] f", false},
        {"l STRENGTH f", "l[STRENGTH] f", false},
        // Sets of the listening and of what the rig holds for every client wait their turn too.
        {"L SQL 0.5 l SQL", "L[SQL,0.5] l[SQL]", true},
        {"U NB 1", "U[NB,1]", true},
        {"S 1 VFOB s", "S[1,VFOB] s", true},
        {"I 14075500 i", "I[14075500] i", true},
        {"\\foo 7 f", "?\\foo ?7 f", false},
        {"7", "?7", false},
        {"F7050000", "!F7050000", false},  // arguments come in words of their own
        {"xyz f", "!xyz f", false},
        {"+", "!+", false},
        {"f q v", "f q v", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Describe(c.line), c.items);
        EXPECT_EQ(ParsedLine(c.line).Acts(), c.acts);
    }
}

}  // namespace
}  // namespace varnox
