// The memory file: round trip with lines it cannot read kept, and writes that are whole or nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "stations/MemoryBook.h"
#include "tests/support/ScratchDir.h"

namespace varnox {
namespace {

using test::ScratchDir;

std::vector<std::pair<double, std::string>> Listed(const MemoryBook& book)
{
    std::vector<std::pair<double, std::string>> listed;
    for (const Memory& m : book.Memories())
        listed.emplace_back(m.kHz, m.name);
    return listed;
}

std::vector<std::string> FilesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(MemoryBook, RoundTripKeepsUnreadableLinesWhereTheyStood)
{
    const ScratchDir dir;
    const std::string path = dir.File("memories.csv",
                                      "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;"
                                      "P:35;Start:60;Stop:60;\n"
                                      "# the club net on Sundays\n"
                                      "3615;0800-0900;Su;D;Club net;;;;;;\n"
                                      "9999;a newer layout;;;\n"
                                      "6075;0000-2400;;D;DW;G;Eu;;1;;\n");
    MemoryBook::Load load = MemoryBook::Read(path);
    EXPECT_EQ(load.error, "");
    EXPECT_EQ(load.unread, "2 lines not read, first at line 2");
    MemoryBook& book = load.book;
    ASSERT_EQ(Listed(book), (std::vector<std::pair<double, std::string>>{{3615, "Club net"}, {6075, "DW"}}));

    const auto memories = book.Memories();
    EXPECT_TRUE(book.Rename(memories[0].id, "Club; net"));
    EXPECT_TRUE(book.Remove(memories[1].id));
    book.Add(7050.5, "Forty\nmetres");
    book.Add(14000.1234, "");
    EXPECT_FALSE(book.Rename(memories[1].id, "gone"));
    EXPECT_FALSE(book.Remove(memories[1].id));
    ASSERT_EQ(book.Write(path), "");

    EXPECT_EQ(ScratchDir::Contents(path),
              "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;\n"
              "# the club net on Sundays\n"
              "3615;0800-0900;Su;D;Club, net;;;;;;\n"
              "9999;a newer layout;;;\n"
              "7050.5;0000-2400;;;Forty metres;;;;;;;\n"
              "14000.123;0000-2400;;;;;;;;;;\n");
    const MemoryBook::Load again = MemoryBook::Read(path);
    EXPECT_EQ(Listed(again.book), (std::vector<std::pair<double, std::string>>{
                                      {3615, "Club, net"}, {7050.5, "Forty metres"}, {14000.123, ""}}));
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"memories.csv"}));
}

TEST(MemoryBook, NewFileGetsTheHeaderAndAMissingOneIsAnEmptyBook)
{
    const ScratchDir dir;
    const std::string path = (dir.Path() / "memories.csv").string();
    MemoryBook::Load load = MemoryBook::Read(path);
    EXPECT_EQ(load.error, "");
    EXPECT_TRUE(load.book.Memories().empty());
    load.book.Add(6075, "DW");
    ASSERT_EQ(load.book.Write(path), "");
    EXPECT_EQ(ScratchDir::Contents(path),
              "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;\n"
              "6075;0000-2400;;;DW;;;;;;;\n");

    const std::string folder = dir.File("folder/memories.csv", "");
    const MemoryBook::Load refused = MemoryBook::Read((dir.Path() / "folder").string());
    EXPECT_EQ(refused.error, "Cannot read " + (dir.Path() / "folder").string() + ": not a regular file");
}

// A full disk, as the file-size limit makes one: the write fails part-way, and the old file
// and the directory are as they were.
TEST(MemoryBook, AFailedWriteLeavesTheOldFileAndNoTemporaryOne)
{
    const ScratchDir dir;
    const std::string old = "6075;0000-2400;;D;DW;;;;;;\n";
    const std::string path = dir.File("memories.csv", old);
    MemoryBook book = MemoryBook::Read(path).book;
    for (int i = 0; i < 200; ++i)
        book.Add(7000 + i, "a memory with a long name to fill the disk");

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    const auto savedSignal = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = book.Write(path);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedSignal);

    EXPECT_EQ(error, "Cannot write " + path + ": File too large");
    EXPECT_EQ(ScratchDir::Contents(path), old);
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"memories.csv"}));

    const std::string nowhere = (dir.Path() / "no such folder" / "memories.csv").string();
    EXPECT_EQ(book.Write(nowhere), "Cannot write " + nowhere + ": No such file or directory");
}

TEST(MemoryBook, FrequencyWrittenAsASchedule)
{
    const std::pair<double, const char*> cases[] = {
        {6075, "6075"}, {7050.5, "7050.5"}, {9410.25, "9410.25"}, {153.0004, "153"}, {14000.1236, "14000.124"}};
    for (const auto& [kHz, text] : cases)
        EXPECT_EQ(FormatKhz(kHz), text);
}

}  // namespace
}  // namespace varnox
