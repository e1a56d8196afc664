// The memory file: lines nobody edited kept byte for byte, no write from a file that could not be
// read, links followed, two programs at once, writes whole or nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "stations/MemoryBook.h"
#include "stations/MemoryFile.h"
#include "tests/support/ScratchDir.h"

namespace varnox {
namespace {

using test::ScratchDir;

// The column line that a newly made memory file begins with. It holds no line end, so each test
// adds the one it needs, and it does not count as an unread line. Its eleven names each end in a
// semicolon, which is why an added memory's line carries eleven semicolons too.
constexpr const char* Header =
    "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;";

// Pairs in the book's own order, so a comparison checks the order of the memories as well as their
// content. The kHz values are compared exactly, without a tolerance.
std::vector<std::pair<double, std::string>> Listed(const MemoryBook& book)
{
    std::vector<std::pair<double, std::string>> listed;
    for (const Memory& m : book.Memories())
        listed.emplace_back(m.kHz, m.name);
    return listed;
}

// Takes in names that begin with a dot, which is how the tests see lock files and leftovers of a
// save. A directory is iterated in no fixed order, so the names are sorted before they are
// compared.
std::vector<std::string> FilesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

MemoryChange Adding(double kHz, const std::string& name)
{
    // Captures by value: the name is copied, so the change may run after the caller's string is
    // gone.
    return [=](MemoryBook& book) {
        book.Add(kHz, name);
        // An empty string lets the change be written. Any other text refuses it and comes back as
        // the error, as the test with "changed elsewhere" shows.
        return std::string();
    };
}

TEST(MemoryBook, RoundTripKeepsUnreadableLinesWhereTheyStood)
{
    const ScratchDir dir;
    const std::string path = dir.File("memories.csv", std::string(Header) + "\n"
                                      "# the club net on Sundays\n"
                                      "3615;0800-0900;Su;D;Club net;;;;;;\n"
                                      "9999;a newer layout;;;\n"
                                      "6075;0000-2400;;D;DW;G;Eu;;1;;\n");
    MemoryLoad load = ReadMemoryFile(path);
    ASSERT_TRUE(load.read);
    // The comment and the line of the newer layout are the two; the header above them is not
    // counted, though it does count for the position.
    EXPECT_EQ(load.book.Unread().Text(), "2 lines not read, first at line 2");
    ASSERT_EQ(Listed(load.book), (std::vector<std::pair<double, std::string>>{{3615, "Club net"}, {6075, "DW"}}));

    // Taken from the first read and used inside the change below, whose book is read anew. Find
    // has to match each memory to its line there.
    const auto memories = load.book.Memories();
    const MemoryLoad changed = ChangeMemoryFile(path, [&](MemoryBook& book) {
        // A semicolon separates fields, so one inside a name would shift the columns after it. It
        // is stored as a comma, and the line break in the name added below becomes a space for the
        // same reason.
        EXPECT_TRUE(book.Rename(book.Find(memories[0]), "Club; net"));
        EXPECT_TRUE(book.Remove(book.Find(memories[1])));
        book.Add(7050.5, "Forty\nmetres");
        book.Add(14000.1234, "");
        // 0 stands for no such memory, so a real id is never 0.
        EXPECT_EQ(book.Find(memories[1]), 0u);
        return std::string();
    });
    ASSERT_EQ(changed.error, "");
    // The renamed line keeps its own ten semicolons and its time and day fields; just the name
    // differs. Added lines have eleven. 14000.1234 is written as 14000.123, and an empty name
    // leaves its field empty.
    EXPECT_EQ(ScratchDir::Contents(path), std::string(Header) + "\n"
              "# the club net on Sundays\n"
              "3615;0800-0900;Su;D;Club, net;;;;;;\n"
              "9999;a newer layout;;;\n"
              "7050.5;0000-2400;;;Forty metres;;;;;;;\n"
              "14000.123;0000-2400;;;;;;;;;;\n");
    EXPECT_EQ(Listed(changed.book), (std::vector<std::pair<double, std::string>>{
                                        {3615, "Club, net"}, {7050.5, "Forty metres"}, {14000.123, ""}}));
    // The lock file stays for the next change; no temporary file is left.
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{".memories.csv.lock", "memories.csv"}));
}

// Each line is read in its own encoding and written back as it was unless its memory was
// edited; line ends stay as the file has them, new lines take the file's own.
TEST(MemoryBook, EncodingsAndLineEndsKeptLineByLine)
{
    struct Case {
        const char* name;
        std::string before;
        std::string added;    // after Add "Neu"
        std::string renamed;  // then the second memory renamed
    };
    // The literal is split after \xB1 because a hex escape takes in all hex digits that follow:
    // with the "a" joined on, the compiler would read \xB1a as a single escape.
    const std::string es = "9420;0000-2400;;;Espa\xC3\xB1" "a;;;;;;;";
    // \xE4 is "ä" in Windows-1252. Followed by a plain "r" it is not valid UTF-8, which makes this
    // line tell its encoding apart from its neighbours.
    const std::string k1252 = "6075;0000-2400;;;K\xE4rnten;;;;;;;";
    // What a rename makes of the line above: the edited line is written in UTF-8, so "ä" becomes
    // the two bytes C3 A4, while lines nobody touched keep their bytes.
    const std::string kUtf8 = "6075;0000-2400;;;K\xC3\xA4rnten 2;;;;;;;";
    const std::string neu = "5000;0000-2400;;;Neu;;;;;;;";
    const Case cases[] = {
        {"CR LF, a Windows-1252 line among UTF-8 ones, a comment",
         "# Notizen\r\n" + es + "\r\n" + k1252 + "\r\n",
         "# Notizen\r\n" + es + "\r\n" + k1252 + "\r\n" + neu + "\r\n",
         "# Notizen\r\n" + es + "\r\n" + kUtf8 + "\r\n" + neu + "\r\n"},
        {"LF, no line end at the end",
         es + "\n" + k1252,
         es + "\n" + k1252 + "\n" + neu + "\n",
         es + "\n" + kUtf8 + "\n" + neu + "\n"},
        {"lone CR, a byte-order mark",
         "\xEF\xBB\xBF" + es + "\r" + k1252 + "\r",
         "\xEF\xBB\xBF" + es + "\r" + k1252 + "\r" + neu + "\r",
         "\xEF\xBB\xBF" + es + "\r" + kUtf8 + "\r" + neu + "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDir dir;
        const std::string path = dir.File("memories.csv", c.before);
        const MemoryLoad load = ReadMemoryFile(path);
        ASSERT_TRUE(load.read);
        // Names come out of the book as UTF-8 whichever encoding their line has.
        EXPECT_EQ(Listed(load.book), (std::vector<std::pair<double, std::string>>{{9420, "España"}, {6075, "Kärnten"}}));

        // Where the last line has no line end, the add must first close that line and then write
        // its own, or the two memories would run together. With LF the file gains two line ends
        // from one add.
        ASSERT_EQ(ChangeMemoryFile(path, Adding(5000, "Neu")).error, "");
        EXPECT_EQ(ScratchDir::Contents(path), c.added);
        // Comes from the book read before the add. Find still has to know it in the file as it now
        // is, because its own line has not changed.
        const Memory second = load.book.Memories()[1];
        const MemoryLoad renamed = ChangeMemoryFile(path, [&](MemoryBook& book) {
            EXPECT_TRUE(book.Rename(book.Find(second), "Kärnten 2"));
            return std::string();
        });
        ASSERT_EQ(renamed.error, "");
        EXPECT_EQ(ScratchDir::Contents(path), c.renamed);
    }
}

// A file that exists but cannot be read is never written over: not by an Add, not with a
// book of one memory, not beside it.
TEST(MemoryBook, AFileThatCannotBeReadIsKeptByteForByte)
{
    const ScratchDir dir;
    // The path is made by a function so that each obstacle is set up when its case runs, not while
    // the table is built. The lambdas hold the scratch folder and the path by reference and must
    // not outlive them.
    struct Case {
        const char* name;
        std::function<std::string()> make;  // the path, made unreadable
        std::string error;                  // how the reason begins
    };
    const std::string big = dir.File("big/memories.csv", "6075;0000-2400;;;DW;;;;;;;\n");
    const Case cases[] = {
        {"larger than 32 MB",
         [&] {
             // Lengthens the file with zero bytes to 33 MB, just past the limit, without the test
             // having to write them.
             EXPECT_EQ(::truncate(big.c_str(), 33 * 1024 * 1024), 0);
             return big;
         },
         "Cannot read " + big + ": larger than 32 MB"},
        {"a folder in its place",
         [&] {
             std::filesystem::create_directories(dir.Path() / "folder" / "memories.csv");
             return (dir.Path() / "folder" / "memories.csv").string();
         },
         "Cannot read " + (dir.Path() / "folder" / "memories.csv").string() + ": not a regular file"},
        {"a link to a folder that is not mounted",
         [&] {
             std::filesystem::create_directories(dir.Path() / "dangling");
             // The link's target folder does not exist, as with a share that is not mounted. This
             // must not be taken for a missing file, which would count as an empty book and be
             // created.
             std::filesystem::create_symlink(dir.Path() / "sync" / "memories.csv", dir.Path() / "dangling" / "memories.csv");
             return (dir.Path() / "dangling" / "memories.csv").string();
         },
         "Cannot read " + (dir.Path() / "dangling" / "memories.csv").string() + ": it links to "},
        {"no permission to read it",
         [&] {
             const std::string path = dir.File("private/memories.csv", "6075;0000-2400;;;DW;;;;;;;\n");
             EXPECT_EQ(::chmod(path.c_str(), 0), 0);
             return path;
         },
         "Cannot open " + (dir.Path() / "private" / "memories.csv").string() + ": Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "no permission to read it" && ::geteuid() == 0)
            continue;  // root reads it anyway
        const std::string path = c.make();
        // The folder is taken from the path as written, so for a link it is the folder the link
        // lies in.
        const auto folder = std::filesystem::path(path).parent_path();
        const auto filesBefore = FilesIn(folder);
        // With an error code the size call does not throw. For a link that leads nowhere it
        // returns the largest value of its type, and the comparison further down then checks that
        // this is still so.
        std::error_code noFile;
        const auto sizeBefore = std::filesystem::file_size(path, noFile);

        const MemoryLoad load = ReadMemoryFile(path);
        EXPECT_FALSE(load.read);
        // Compares just the beginning, since the reason for a link goes on with the place it links
        // to.
        EXPECT_EQ(load.error.substr(0, c.error.size()), c.error);
        // The change reads the file itself and must stop at the same obstacle, with the same
        // reason, before it writes.
        const MemoryLoad added = ChangeMemoryFile(path, Adding(7000, "Lost?"));
        EXPECT_FALSE(added.read);
        EXPECT_EQ(added.error.substr(0, c.error.size()), c.error);

        std::error_code stillNoFile;
        EXPECT_EQ(std::filesystem::file_size(path, stillNoFile), sizeBefore);
        std::vector<std::string> filesAfter = FilesIn(folder);
        // A refused change may leave its lock file behind; it is taken out so that the comparison
        // shows anything else that was left.
        std::erase(filesAfter, ".memories.csv.lock");
        EXPECT_EQ(filesAfter, filesBefore);
        // Nor may the missing folder be made: a file written there would be hidden once the real
        // folder is mounted in its place.
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "sync"));
    }
}

// A memory file kept elsewhere through a link stays a link; the file it leads to is written.
TEST(MemoryBook, WritesThroughALinkToItsTarget)
{
    const ScratchDir dir;
    const std::string target = dir.File("dotfiles/memories.csv", "6075;0000-2400;;;DW;;;;;;;\n");
    const auto link = dir.Path() / "data" / "memories.csv";
    std::filesystem::create_directories(link.parent_path());
    // A relative target counts from the folder the link is in, not from the working directory, so
    // the write has to resolve it from there.
    std::filesystem::create_symlink("../dotfiles/memories.csv", link);
    // Permissions set on purpose, so that the check below shows the write keeps them and does not
    // fall back on those of a new file.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

    ASSERT_EQ(ChangeMemoryFile(link.string(), Adding(7000, "Via the link")).error, "");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The old file had no header and gets none: the header is for a file that did not exist.
    EXPECT_EQ(ScratchDir::Contents(target), "6075;0000-2400;;;DW;;;;;;;\n7000;0000-2400;;;Via the link;;;;;;;\n");
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    // The lock file lies beside the target and not beside the link, so a program that comes
    // through the link and one that uses the real path meet at the same lock.
    EXPECT_EQ(FilesIn(link.parent_path()), (std::vector<std::string>{"memories.csv"}));
    EXPECT_EQ(FilesIn(target.substr(0, target.rfind('/'))),
              (std::vector<std::string>{".memories.csv.lock", "memories.csv"}));
}

// What another program wrote since this one read is in the book the change starts from; a
// memory changed there is not renamed here by guesswork; leftovers of a killed save go.
TEST(MemoryBook, EveryChangeStartsFromTheFileAsItIsNow)
{
    const ScratchDir dir;
    const std::string path = dir.File("memories.csv", std::string(Header) + "\n6075;0000-2400;;;DW;;;;;;;\n");
    // Read before the file is replaced below, so it describes a line that will no longer be there.
    const Memory dw = ReadMemoryFile(path).book.Memories()[0];
    // Writes the same name again, in the way another program would: one memory renamed, one added.
    dir.File("memories.csv", std::string(Header) + "\n6075;0000-2400;;;DW renamed elsewhere;;;;;;;\n"
                                                   "9420;0000-2400;;;From the other;;;;;;;\n");
    // The ending has six characters, as mkstemp makes them, and this file must be gone after a
    // change. The one below ends in seven characters and must stay.
    dir.File(".memories.csv.Ab12Cd", std::string(3000, 'x'));
    dir.File(".memories.csv.notours", "kept");

    const MemoryLoad refused = ChangeMemoryFile(path, [&](MemoryBook& book) {
        // Find gives 0 because the name differs, though the frequency is the same. The change then
        // refuses with its own text, and the book that comes back still shows the file as it is
        // now.
        return book.Find(dw) == 0 ? std::string("changed elsewhere") : std::string();
    });
    EXPECT_EQ(refused.error, "changed elsewhere");
    EXPECT_EQ(Listed(refused.book), (std::vector<std::pair<double, std::string>>{
                                        {6075, "DW renamed elsewhere"}, {9420, "From the other"}}));

    const MemoryLoad added = ChangeMemoryFile(path, Adding(7000, "Mine"));
    ASSERT_EQ(added.error, "");
    EXPECT_EQ(Listed(added.book), (std::vector<std::pair<double, std::string>>{
                                      {6075, "DW renamed elsewhere"}, {9420, "From the other"}, {7000, "Mine"}}));
    EXPECT_EQ(FilesIn(dir.Path()),
              (std::vector<std::string>{".memories.csv.lock", ".memories.csv.notours", "memories.csv"}));
}

// Two programs adding at the same time: every memory of both is in the file.
TEST(MemoryBook, TwoProcessesAddingAtOnceKeepBoth)
{
    const ScratchDir dir;
    const std::string path = (dir.Path() / "memories.csv").string();
    constexpr int Each = 40;
    pid_t children[2];
    // Child 0 adds 1000 to 1039 kHz and child 1 adds 2000 to 2039 kHz, so a lost or doubled memory
    // can be told by its number. The file does not exist yet, so its creation is contested too.
    for (int p = 0; p < 2; ++p) {
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            bool ok = true;
            // The call stands before "&& ok", so one failed add does not skip those after it, yet
            // the failure is still remembered. The child leaves with _exit, which runs neither
            // destructors nor exit handlers that belong to the parent.
            for (int i = 0; i < Each; ++i)
                ok = ChangeMemoryFile(path, Adding(1000 * (p + 1) + i, "From " + std::to_string(p))).error.empty() && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const MemoryLoad load = ReadMemoryFile(path);
    auto listed = Listed(load.book);
    // The two children's lines may be mixed in any order. Sorted by frequency, the first forty are
    // child 0's and the next forty child 1's.
    std::sort(listed.begin(), listed.end());
    ASSERT_EQ(listed.size(), 2u * Each);
    for (int i = 0; i < Each; ++i) {
        EXPECT_EQ(listed[i], std::make_pair(1000.0 + i, std::string("From 0")));
        EXPECT_EQ(listed[Each + i], std::make_pair(2000.0 + i, std::string("From 1")));
    }
}

// Undo of a delete puts the very line back, bytes and place; a line that is no memory is
// not put anywhere.
TEST(MemoryBook, ARemovedMemoryComesBackWhereItWas)
{
    MemoryBook book = MemoryBook::FromBytes("# mine\r\n6075;0000-2400;;;K\xE4rnten;;;;;;;\r\n7000;0000-2400;;;B;;;;;;;\r\n");
    RemovedMemory removed;
    // Besides removing the line, this fills in what Restore needs: the line's bytes, its place and
    // its line end, the three values given by hand further down.
    ASSERT_TRUE(book.Remove(book.Memories()[0].id, &removed));
    EXPECT_EQ(book.Bytes(), "# mine\r\n7000;0000-2400;;;B;;;;;;;\r\n");
    // Returns the id of the memory put back. The name's \xE4 byte must return as it was, not
    // converted to UTF-8.
    EXPECT_NE(book.Restore(removed), 0u);
    EXPECT_EQ(book.Bytes(), "# mine\r\n6075;0000-2400;;;K\xE4rnten;;;;;;;\r\n7000;0000-2400;;;B;;;;;;;\r\n");
    EXPECT_EQ(book.Restore({"# not a memory", 0, "\r\n"}), 0u);
    EXPECT_EQ(book.Bytes(), "# mine\r\n6075;0000-2400;;;K\xE4rnten;;;;;;;\r\n7000;0000-2400;;;B;;;;;;;\r\n");
}

// Delete, then Undo, as the window does them, each a change of the file on disk: the file
// is as it was, whatever it begins with, and the memory is listed again.
TEST(MemoryBook, UndoOfADeleteGivesTheFileBackWhateverItBeginsWith)
{
    struct Case {
        const char* name;
        std::string before;
        std::size_t deleted;  // which memory
        std::string afterDelete;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const std::string dw = "6075;0000-2400;;;DW;;;;;;;";
    const std::string b = "7000;0000-2400;;;B;;;;;;;";
    const std::string k1252 = "9420;0000-2400;;;K\xE4rnten;;;;;;;";
    // The cases aim at the ends of a file. A byte-order mark has to stay in front when the first
    // memory goes and when it returns, and a last line without a line end has to come back without
    // one. A place counted past a comment is covered as well: the second memory there is the third
    // line.
    const Case cases[] = {
        {"a byte-order mark, the memory first", bom + dw + "\n" + b + "\n", 0, bom + b + "\n"},
        {"a byte-order mark, the memory alone without a line end", bom + dw, 0, bom},
        {"a byte-order mark, then the header", bom + Header + "\r\n" + dw + "\r\n# note\r\n", 0,
         bom + Header + "\r\n# note\r\n"},
        {"a memory alone", dw + "\n", 0, ""},
        {"CR LF, the last memory without a line end", dw + "\r\n# note\r\n" + b, 1, dw + "\r\n# note\r\n"},
        {"Windows-1252, first and last", k1252 + "\n" + b + "\n" + k1252 + "\n", 0, b + "\n" + k1252 + "\n"},
        {"a byte-order mark before Windows-1252", bom + k1252 + "\r" + b + "\r", 0, bom + b + "\r"},
        {"line ends of all kinds, a middle one", dw + "\r\n" + b + "\n" + k1252 + "\r", 1, dw + "\r\n" + k1252 + "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDir dir;
        const std::string path = dir.File("memories.csv", c.before);
        const MemoryLoad load = ReadMemoryFile(path);
        ASSERT_TRUE(load.read);
        ASSERT_LT(c.deleted, load.book.Memories().size());
        const Memory memory = load.book.Memories()[c.deleted];

        // Lives outside both changes, because it carries the line from the book of the first to
        // the book of the second, which is read anew from disk.
        RemovedMemory removed;
        ASSERT_EQ(ChangeMemoryFile(path, [&](MemoryBook& book) {
                      EXPECT_TRUE(book.Remove(book.Find(memory), &removed));
                      return std::string();
                  }).error,
                  "");
        EXPECT_EQ(ScratchDir::Contents(path), c.afterDelete);
        // Starts at 0, so the check below also fails if the change was never run.
        std::size_t restored = 0;
        const MemoryLoad undone = ChangeMemoryFile(path, [&](MemoryBook& book) {
            restored = book.Restore(removed);
            return std::string();
        });
        ASSERT_EQ(undone.error, "");
        EXPECT_NE(restored, 0u);
        EXPECT_EQ(ScratchDir::Contents(path), c.before);
        EXPECT_EQ(Listed(undone.book), Listed(load.book));
        EXPECT_EQ(undone.book.Unread().count, load.book.Unread().count);
    }
}

TEST(MemoryBook, NewFileGetsTheHeader)
{
    const ScratchDir dir;
    const std::string path = (dir.Path() / "memories.csv").string();
    const MemoryLoad load = ReadMemoryFile(path);
    // A file that is not there counts as read, with an empty book and no error; that is what
    // allows the first add to create it.
    EXPECT_TRUE(load.read);
    EXPECT_EQ(load.error, "");
    EXPECT_TRUE(load.book.Memories().empty());
    ASSERT_EQ(ChangeMemoryFile(path, Adding(6075, "DW")).error, "");
    EXPECT_EQ(ScratchDir::Contents(path), std::string(Header) + "\n6075;0000-2400;;;DW;;;;;;;\n");
}

// A full disk, as the file-size limit makes one: the write fails part-way, and the old file
// and the directory are as they were.
TEST(MemoryBook, AFailedWriteLeavesTheOldFileAndNoTemporaryOne)
{
    const ScratchDir dir;
    const std::string old = "6075;0000-2400;;D;DW;;;;;;\n";
    const std::string path = dir.File("memories.csv", old);
    // Each added line is 67 bytes, so 200 of them make about 13 kB, far beyond the limit of 1024
    // bytes set below.
    const auto fill = [](MemoryBook& book) {
        for (int i = 0; i < 200; ++i)
            book.Add(7000 + i, "a memory with a long name to fill the disk");
        return std::string();
    };

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A copy, so the hard limit stays as it is. Lowering just the soft limit lets the process
    // raise it again without special rights.
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    // By default this signal ends the process. Ignored, it leaves the write to fail with "File too
    // large", an error the code can report.
    const auto savedSignal = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const MemoryLoad failed = ChangeMemoryFile(path, fill);
    // Limit and signal hold for the whole process, so both are put back before the checks, whose
    // own output might otherwise hit the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedSignal);

    // The message names the memory file, not the temporary one.
    EXPECT_EQ(failed.error, "Cannot write " + path + ": File too large");
    EXPECT_EQ(ScratchDir::Contents(path), old);
    EXPECT_EQ(Listed(failed.book), (std::vector<std::pair<double, std::string>>{{6075, "DW"}}))
        << "the book given back is the file's, not the change that was not written";
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{".memories.csv.lock", "memories.csv"}));

    const std::string nowhere = (dir.Path() / "no such folder" / "memories.csv").string();
    // Without the folder the lock file cannot be made, so the change already ends there. The
    // twelve characters compared are the message up to the path.
    EXPECT_EQ(ChangeMemoryFile(nowhere, fill).error.substr(0, 12), "Cannot lock ");
}

TEST(MemoryBook, FrequencyWrittenAsASchedule)
{
    // Rounded to three decimals, then trailing zeros and a bare point are dropped: 153.0004
    // becomes 153.000 and so 153, while 14000.1236 becomes 14000.124.
    const std::pair<double, const char*> cases[] = {
        {6075, "6075"}, {7050.5, "7050.5"}, {9410.25, "9410.25"}, {153.0004, "153"}, {14000.1236, "14000.124"}};
    for (const auto& [kHz, text] : cases)
        EXPECT_EQ(FormatKhz(kHz), text);
}

// The C library's decimal point as a German desktop has it: Qt sets the C library's locale
// from the environment when the program starts. A locale of the test's own, made with
// localedef from the locales package, so the machine need not have one installed.
class CommaDecimalPoint {
public:
    CommaDecimalPoint()
    {
        // The value is copied into a string because the pointer from getenv may no longer hold
        // once the variable is changed.
        if (const char* path = std::getenv("LOCPATH"))
            savedPath_ = path;
        const std::string command = "localedef -i de_DE -f ISO-8859-1 '" + (dir_.Path() / "de_DE").string() + "' 2>&1";
        made_ = std::system(command.c_str()) == 0;
    }
    ~CommaDecimalPoint()
    {
        // The locale goes back to "C" before the scratch folder is removed, since members are
        // destroyed after this body has run. LOCPATH gets its old value, or is unset if it had
        // none.
        std::setlocale(LC_NUMERIC, "C");
        if (savedPath_)
            ::setenv("LOCPATH", savedPath_->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }
    // A copy would restore the environment a second time.
    CommaDecimalPoint(const CommaDecimalPoint&) = delete;
    CommaDecimalPoint& operator=(const CommaDecimalPoint&) = delete;

    // Puts it in force for the C library's numbers; false when it could not be made.
    bool Set()
    {
        ::setenv("LOCPATH", dir_.Path().c_str(), 1);
        // LOCPATH has to be set before this call, because that is where the C library then looks
        // for de_DE.
        return made_ && std::setlocale(LC_NUMERIC, "de_DE") != nullptr;
    }

private:
    ScratchDir dir_{"varnox_locale"};
    std::optional<std::string> savedPath_;
    bool made_ = false;
};

// A memory to the Hz: up to three decimals with a dot whatever the locale, a fourth
// rounded away; a whole kHz and the lines written before stay as they were; a frequency
// the program cannot read is kept as an unread line.
TEST(MemoryBook, FrequenciesToTheHzRoundTripInAnyLocale)
{
    const std::string before = std::string(Header) + "\n6075;0000-2400;;D;DW;G;Eu;;1;;\n";
    struct Case {
        double kHz;
        const char* written;
        double read;
    };
    // Rounding can carry into the whole kHz: 9999.9996 becomes 10000 and is written without
    // decimals.
    const Case cases[] = {
        {6075, "6075", 6075},
        {6075.3, "6075.3", 6075.3},
        {14074.25, "14074.25", 14074.25},
        {7050.125, "7050.125", 7050.125},
        {7050.1234, "7050.123", 7050.123},
        {14074.2506, "14074.251", 14074.251},
        {9999.9996, "10000", 10000},
    };
    // Number parsers of the C library would take some of these: "1e4" as 10000, and "6075,3" where
    // the locale has a decimal comma. The book must refuse them in both passes.
    const char* const unreadable[] = {"6075,3", "6075.3.1", "1e4", "-6075", "0", "abc", ""};
    CommaDecimalPoint comma;
    // The C locale comes first, because the comma stays in force from the second pass until the
    // object above is destroyed.
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "a decimal comma" : "the C locale");
        if (german) {
            ASSERT_TRUE(comma.Set()) << "localedef could not make de_DE: is the locales package installed?";
            char probe[8];
            // Shows that the comma really is in force; without this the second pass could repeat
            // the first unnoticed.
            std::snprintf(probe, sizeof probe, "%.1f", 0.5);
            ASSERT_STREQ(probe, "0,5");
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.written);
            MemoryBook book = MemoryBook::FromBytes(before);
            book.Add(c.kHz, "Mine");
            const std::string written = before + c.written + ";0000-2400;;;Mine;;;;;;;\n";
            EXPECT_EQ(book.Bytes(), written);
            // Uses the rounded value for both comparisons: the book in memory must hold what a
            // later read of the file gives, not the finer number passed to Add.
            const std::vector<std::pair<double, std::string>> listed{{6075, "DW"}, {c.read, "Mine"}};
            EXPECT_EQ(Listed(book), listed);
            EXPECT_EQ(Listed(MemoryBook::FromBytes(written)), listed);
        }
        std::string file = before;
        for (const char* kHz : unreadable)
            file += std::string(kHz) + ";0000-2400;;;Unreadable;;;;;;;\n";
        MemoryBook book = MemoryBook::FromBytes(file);
        EXPECT_EQ(book.Unread().count, std::size(unreadable));
        book.Add(7000, "Mine");
        // The unread lines stay in their places byte for byte, and the new memory goes after them.
        EXPECT_EQ(book.Bytes(), file + "7000;0000-2400;;;Mine;;;;;;;\n");
    }
}

}  // namespace
}  // namespace varnox
