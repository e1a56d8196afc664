// Schedule files from disk: encodings, and the files that are refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "stations/ScheduleFile.h"
#include "stations/TextEncoding.h"
#include "tests/support/ScratchDir.h"

namespace varnox {
namespace {

using test::ScratchDir;

// Takes schedules from raw bytes to entries. DecodeScheduleText turns the bytes into UTF-8,
// choosing the encoding line by line; LoadScheduleFile gives either a schedule, with a count of
// the lines it could not read, or an error text; ReadUserFile tells a missing file from a refused
// one. The file tests make real files, links and a pipe in a scratch directory, because the kind
// and size of a file decide whether it is read.
TEST(ScheduleEncoding, Utf8WhereValidElseWindows1252)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // Literals are split after an escape such as \xF1 because \x takes in every hex digit that
    // follows, and the a of España is one. Bytes that only look like UTF-8 are read as
    // Windows-1252 one by one: C0 AF becomes À and ¯. The byte-order mark goes even when its line
    // is Windows-1252, where it would otherwise turn into three letters.
    const Case cases[] = {
        {"Windows-1252 letters", "R.Nacional de Espa\xF1" "a \x80 \x9C", "R.Nacional de España € œ"},
        {"UTF-8 kept", "R.Nacional de España Радио 中国", "R.Nacional de España Радио 中国"},
        {"byte-order mark dropped", "\xEF\xBB\xBF" "6075", "6075"},
        {"a stray byte makes its own line Windows-1252, not the others",
         "Espa\xC3\xB1" "a\r\nK\xE4rnten\nEspa\xC3\xB1" "a", "España\r\nKärnten\nEspaña"},
        {"byte-order mark ahead of Windows-1252", "\xEF\xBB\xBF" "6075;Espa\xF1" "a\n7350", "6075;España\n7350"},
        {"lone CR ends a line", "M\xFC" "nchen\rEspa\xC3\xB1" "a\r", "München\rEspaña\r"},
        {"unassigned bytes", "a\x81" "b", "a\xEF\xBF\xBD" "b"},
        {"overlong form is not UTF-8", "\xC0\xAF", "À¯"},
        {"surrogate is not UTF-8", "\xED\xA0\x80", "í\xC2\xA0€"},
        {"cut-off sequence is not UTF-8", "ab\xE2\x82", "abâ‚"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeScheduleText(c.bytes), c.text);
    }
}

TEST(ScheduleFile, ReadsAWindows1252FileWithItsUnreadLines)
{
    const ScratchDir dir;
    const std::string path = dir.File("sked.csv",
                                      "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;"
                                      "Start:60;Stop:60;\n"
                                      "9690;2200-2300;;ARG;RAE Argentina al Mundo;S;SAm;;1;;\n"
                                      "kaputt\n"
                                      "7350;2300-0100;Mo-Fr;E;R.Nacional de Espa\xF1" "a;S;Eu;n;1;;\n");
    const ScheduleLoad load = LoadScheduleFile(path);
    // The schedule is looked into below, so the test has to stop here if there is none; the load
    // error then says why.
    ASSERT_TRUE(load.schedule.has_value()) << load.error;
    ASSERT_EQ(load.schedule->entries.size(), 2u);
    EXPECT_EQ(load.schedule->Field(load.schedule->entries[1].station), "R.Nacional de España");
    EXPECT_EQ(load.schedule->unread.Text(), "1 line not read, at line 3");
}

// Old Mac line ends and a byte-order mark before Windows-1252 text: every entry is read.
TEST(ScheduleFile, ReadsCrOnlyAndMarkedWindows1252Files)
{
    const ScratchDir dir;
    // There is no '\n' at all: a reader that split only there would see one long line instead of
    // two entries.
    const std::string body = "9690;2200-2300;;ARG;RAE;S;SAm;;1;;\r7350;2300-0100;Mo-Fr;E;R.Nacional de Espa\xF1" "a;S;;;;;\r";
    for (const std::string& bytes : {body, "\xEF\xBB\xBF" + body}) {
        const ScheduleLoad load = LoadScheduleFile(dir.File("sked.csv", bytes));
        ASSERT_TRUE(load.schedule.has_value()) << load.error;
        ASSERT_EQ(load.schedule->entries.size(), 2u);
        EXPECT_EQ(load.schedule->Field(load.schedule->entries[0].station), "RAE");
        EXPECT_EQ(load.schedule->entries[1].line, 2u);
        EXPECT_EQ(load.schedule->Field(load.schedule->entries[1].station), "R.Nacional de España");
        // A byte-order mark left in place would sit before 9690 and make the first line
        // unreadable.
        EXPECT_EQ(load.schedule->unread.count, 0u);
    }
}

TEST(ScheduleFile, RefusesWhatIsNoScheduleByNameWithoutHolding)
{
    const ScratchDir dir;
    const std::string fifo = (dir.Path() / "pipe.csv").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = (dir.Path() / "folder.csv").string();
    std::filesystem::create_directory(folder);
    const std::string link = (dir.Path() / "link.csv").string();
    std::filesystem::create_symlink(fifo, link);
    // Opening a pipe that has no writer would wait, and /dev/zero never ends, so both must be
    // turned away by their kind and not by trying to read them. For the link the message gives the
    // path that was asked for, not the pipe behind it.
    for (const std::string& path : {fifo, folder, link, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        const ScheduleLoad load = LoadScheduleFile(path);
        EXPECT_FALSE(load.schedule.has_value());
        EXPECT_EQ(load.error, "Cannot read " + path + ": not a regular file");
    }

    const std::string dangling = (dir.Path() / "dangling.csv").string();
    std::filesystem::create_symlink(dir.Path() / "unmounted" / "sked.csv", dangling);
    // A plain open would report this as "No such file" too, although the link itself is there. It
    // therefore counts as Refused, not Missing, and the message names the absent target.
    const FileRead linked = ReadUserFile(dangling);
    EXPECT_EQ(linked.result, FileRead::Result::Refused);
    EXPECT_EQ(linked.error, "Cannot read " + dangling + ": it links to " + (dir.Path() / "unmounted" / "sked.csv").string() +
                                ", which does not exist");

    const std::string missing = (dir.Path() / "sked-b26.csv").string();
    const FileRead read = ReadUserFile(missing);
    EXPECT_EQ(read.result, FileRead::Result::Missing);
    EXPECT_EQ(read.error, "Cannot open " + missing + ": No such file or directory");
}

TEST(ScheduleFile, SizeLimitIs32MegabytesBothEndsChecked)
{
    const ScratchDir dir;
    const std::string path = dir.File("big.csv", "");
    // Sparse: no disk space taken, and the bytes read as zeros (one long unreadable line).
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(MaxScheduleBytes)), 0);
    // Exactly at the limit the file still loads. It holds no line break, so it counts as one line.
    const ScheduleLoad atLimit = LoadScheduleFile(path);
    ASSERT_TRUE(atLimit.schedule.has_value()) << atLimit.error;
    EXPECT_EQ(atLimit.schedule->unread.Text(), "1 line not read, at line 1");

    // One byte more and the file is refused as a whole, not cut to the limit.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(MaxScheduleBytes + 1)), 0);
    const ScheduleLoad over = LoadScheduleFile(path);
    EXPECT_FALSE(over.schedule.has_value());
    EXPECT_EQ(over.error, "Cannot read " + path + ": larger than 32 MB");
}

}  // namespace
}  // namespace varnox
