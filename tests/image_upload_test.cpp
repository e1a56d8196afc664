// Configuration images: reading the file into the kept image, and the sixteen page writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/CoreRig.h"
#include "tests/support/I2cDecoder.h"
#include "upload/ImageUpload.h"

namespace varnox {
namespace {

namespace fs = std::filesystem;
using test::CoreRig;
using test::DecodeI2c;
using Result = ImageReadOutcome::Result;

// A directory of its own under the system's temporary directory, removed afterwards.
class TempDir {
public:
    // The process id keeps parallel test runs apart, and the shared atomic counter keeps apart
    // several directories within one process.
    TempDir()
    {
        static std::atomic<int> serial{0};
        path_ = fs::temp_directory_path() /
                ("varnox_image_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::create_directories(path_);
    }
    ~TempDir()
    {
        // The overload taking an error code does not report a failed removal by throwing, which
        // would end the program if it left a destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would remove the same directory a second time, perhaps while the other object still
    // uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& Path() const { return path_; }

    // Creates the file or replaces one of the same name. The stream is closed when the function
    // returns, so the caller can read the complete file from the returned path straight away.
    std::string File(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        const fs::path file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }

private:
    fs::path path_;
};

// Distinct from the index at every byte, so a shifted or repeated copy shows.
std::vector<std::uint8_t> FileBytes(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    // The cast wraps at 256: byte 36 is 255 and byte 37 is 6. Since 7 is odd, the first 256 values
    // all differ; from index 256 the pattern repeats.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

ImageData FullImage(std::uint8_t fill)
{
    ImageData image;
    image.Bytes.fill(fill);
    return image;
}

// Keeps the reported positions in order. Given a timeline, it also writes each one there, among
// the adapter calls and pauses, so that their relative order can be checked; without one only the
// positions are kept.
class RecordingProgress final : public UploadProgress {
public:
    explicit RecordingProgress(test::Timeline* timeline = nullptr) : timeline_(timeline) {}
    void SetPosition(int position) override
    {
        positions.push_back(position);
        if (timeline_ != nullptr)
            timeline_->entries.push_back("progress " + std::to_string(position));
    }
    std::vector<int> positions;

private:
    test::Timeline* timeline_;
};

// The bytes of each page write, decoding every stream from the line state the one before
// left behind.
std::vector<std::vector<std::uint8_t>> PageWrites(const test::RecordingDriver& driver)
{
    std::vector<std::vector<std::uint8_t>> pages;
    // The first stream is decoded as if both lines had been low before it.
    std::uint8_t before = 0;
    for (const auto& wire : driver.Writes()) {
        // A page is 18 bytes on the wire: chip address, start offset and 16 data bytes. With 27
        // samples a byte that is 2 for idle, 2 for start, 486 for the bytes and 4 for stop, 494 in
        // all.
        EXPECT_EQ(wire.size(), 494u);
        const auto decode = DecodeI2c(wire, before);
        EXPECT_TRUE(decode.violations.empty());
        EXPECT_EQ(decode.transactions.size(), 1u);
        // The checks above do not end the function, so an empty decode must not be indexed. The
        // page is then left out, and the caller's check for 16 pages fails too.
        if (!decode.transactions.empty()) {
            EXPECT_TRUE(decode.transactions[0].stopped);
            pages.push_back(decode.transactions[0].bytes);
        }
        before = wire.back();
    }
    return pages;
}

TEST(ReadImageFile, ReplacesOnlyTheBytesTheFileHas)
{
    struct Case { const char* what; std::size_t fileSize; bool fullBefore; std::size_t bytesRead; };
    const Case cases[] = {
        {"whole image", 256, false, 256},
        {"longer file, the rest ignored", 300, false, 256},
        {"short file into a fresh image", 10, false, 10},
        {"short file over an earlier image", 10, true, 10},
        {"empty file over an earlier image", 0, true, 0},
        {"one byte short", 255, true, 255},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = FileBytes(c.fileSize);
        // Each case writes over the same name, so the file must be cut to its new size: the
        // 10-byte case follows one of 300 bytes.
        const std::string path = dir.File("image.bin", bytes);
        ImageData image = c.fullBefore ? FullImage(0xA5) : ImageData{};

        const ImageReadOutcome outcome = ReadImageFile(path, image);
        EXPECT_EQ(outcome.result, Result::Read);
        EXPECT_EQ(outcome.bytesRead, c.bytesRead);
        EXPECT_TRUE(outcome.error.empty());
        for (std::size_t i = 0; i < ImageSize; ++i) {
            // Past the end of the file the image must still hold what it held before. With 10
            // bytes read over an image of 0xA5, bytes 0 to 9 come from the file and 10 to 255 stay
            // 0xA5; in a fresh image they stay 0.
            const std::uint8_t expected = i < c.fileSize ? bytes[i] : c.fullBefore ? 0xA5 : 0x00;
            ASSERT_EQ(image.Bytes[i], expected) << "byte " << i;
        }
    }
}

TEST(ReadImageFile, WhatCannotBeOpenedLeavesTheImageAloneSilently)
{
    const TempDir dir;
    // A missing file and a directory give the same result, NotOpened with an empty error text,
    // unlike the pipes and devices further down, which are refused with a message.
    const std::string paths[] = {(dir.Path() / "missing.bin").string(), dir.Path().string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ImageData image = FullImage(0x5A);
        const ImageReadOutcome outcome = ReadImageFile(path, image);
        EXPECT_EQ(outcome.result, Result::NotOpened);
        EXPECT_EQ(outcome.bytesRead, 0u);
        EXPECT_TRUE(outcome.error.empty());
        EXPECT_EQ(image.Bytes, FullImage(0x5A).Bytes);
    }
}

TEST(ReadImageFile, ReadErrorNamesFileAndCauseAndKeepsTheImage)
{
    // Opens for reading, but offset 0 is not mapped in any process, so the first read fails.
    const std::string path = "/proc/self/mem";
    // Some systems do not let a process open this path. The test is then skipped, since the case
    // it needs, an open that works followed by a read that fails, cannot be set up.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr)
        GTEST_SKIP() << path << " cannot be opened here";
    std::fclose(probe);

    ImageData image = FullImage(0x5A);
    const ImageReadOutcome outcome = ReadImageFile(path, image);
    EXPECT_EQ(outcome.result, Result::ReadFailed);
    EXPECT_EQ(outcome.bytesRead, 0u);
    EXPECT_NE(outcome.error.find(path), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find(std::strerror(EIO)), std::string::npos) << outcome.error;
    EXPECT_EQ(image.Bytes, FullImage(0x5A).Bytes);
}

// None of these may hold the caller: a pipe with no writer, a terminal, a device that
// never ends. They are refused by what they are, without a byte read.
TEST(ReadImageFile, WhatIsNotARegularFileIsRefusedAtOnceByName)
{
    const TempDir dir;
    const std::string fifo = (dir.Path() / "pipe.bin").string();
    // Opening a pipe for reading normally waits until a writer opens it, so a reader that opened
    // first and checked later would hang here. Mode 0600 lets the owner open it, so permissions
    // are not what refuses it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = (dir.Path() / "link.bin").string();
    fs::create_symlink(fifo, link);
    // The message must name the path as it was given, so for the link it is the link's own name,
    // not the pipe's. /dev/null matters because it ends at once and would otherwise pass for an
    // empty file.
    for (const std::string& path : {fifo, link, std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        ImageData image = FullImage(0x5A);
        const ImageReadOutcome outcome = ReadImageFile(path, image);
        EXPECT_EQ(outcome.result, Result::ReadFailed);
        EXPECT_EQ(outcome.error, "Cannot read " + path + ": not a regular file");
        EXPECT_EQ(outcome.bytesRead, 0u);
        EXPECT_EQ(image.Bytes, FullImage(0x5A).Bytes);
    }
}

TEST(UploadImage, EveryPageCarriesItsSixteenBytesUnchanged)
{
    const TempDir dir;
    ImageData image;
    ASSERT_EQ(ReadImageFile(dir.File("image.bin", FileBytes(256)), image).bytesRead, 256u);
    auto rig = std::make_unique<CoreRig>();
    RecordingProgress progress;
    UploadImage(rig->state, rig->link, image, 0xD2, progress);

    const auto pages = PageWrites(rig->driver);
    ASSERT_EQ(pages.size(), 16u);
    const auto file = FileBytes(256);
    for (std::size_t j = 0; j < 16; ++j) {
        SCOPED_TRACE(testing::Message() << "page " << j);
        // The second byte is the offset of the page's first byte. Page 3 is sent as D2 30,
        // followed by file bytes 48 to 63.
        std::vector<std::uint8_t> expected = {0xD2, static_cast<std::uint8_t>(j * 16)};
        expected.insert(expected.end(), file.begin() + j * 16, file.begin() + j * 16 + 16);
        EXPECT_EQ(pages[j], expected);
    }
    EXPECT_EQ(rig->state.ChipAddress, 0xD2);
}

TEST(UploadImage, ShortFileSendsTheWholeImageWithTheEarlierBytesKept)
{
    const TempDir dir;
    ImageData image = FullImage(0xA5);
    ASSERT_EQ(ReadImageFile(dir.File("short.bin", FileBytes(10)), image).bytesRead, 10u);
    auto rig = std::make_unique<CoreRig>();
    RecordingProgress progress;
    UploadImage(rig->state, rig->link, image, 0xD2, progress);

    const auto pages = PageWrites(rig->driver);
    ASSERT_EQ(pages.size(), 16u);
    const auto file = FileBytes(10);
    // Built by appending: GCC 12 takes an insert into a two-byte vector for an overflow.
    std::vector<std::uint8_t> first = {0xD2, 0x00};
    first.reserve(18);
    // Page 0 mixes both sources: ten bytes from the file, then six of the earlier 0xA5, which with
    // address and offset make 18.
    first.insert(first.end(), file.begin(), file.end());
    first.insert(first.end(), 6, 0xA5);
    EXPECT_EQ(pages[0], first);
    // Page 15 starts at 15 * 16 = 240, or 0xF0, and lies wholly beyond the short file, so it
    // carries only earlier bytes.
    std::vector<std::uint8_t> last = {0xD2, 0xF0};
    last.insert(last.end(), 16, 0xA5);
    EXPECT_EQ(pages[15], last);
}

TEST(UploadImage, ProgressAndPausesFollowEachPageInOrder)
{
    auto rig = std::make_unique<CoreRig>();
    // The rig's timeline is shared with the progress recorder, so adapter calls, progress and
    // pauses land in one list.
    RecordingProgress progress(&rig->timeline);
    UploadImage(rig->state, rig->link, FullImage(0x11), 0xD0, progress);

    std::vector<std::string> expected;
    for (int j = 0; j < 16; ++j) {
        for (const char* entry : {"open", "bitmode FF 1", "baud 38400", "write 494", "close"})
            expected.push_back(entry);
        // Progress shows the index of the page's last byte, 15, 31 and so on up to 255, and goes
        // back to 0 only after the pause.
        expected.push_back("progress " + std::to_string(j * 16 + 15));
        expected.push_back("pause 200");
        expected.push_back("progress 0");
    }
    EXPECT_EQ(rig->timeline.entries, expected);
}

TEST(UploadImage, RegistersAndEepromDifferOnlyInTheAddressByte)
{
    ImageData image;
    const auto bytes = FileBytes(256);
    std::copy(bytes.begin(), bytes.end(), image.Bytes.begin());

    auto ram = std::make_unique<CoreRig>();
    auto eeprom = std::make_unique<CoreRig>();
    // A different address is put in first, to show that the upload sets its own and leaves it in
    // the state.
    eeprom->state.ChipAddress = 0xD2;  // left by an earlier tuning
    RecordingProgress progress;
    UploadImage(ram->state, ram->link, image, 0xD2, progress);
    UploadImage(eeprom->state, eeprom->link, image, 0xD0, progress);

    const auto ramPages = PageWrites(ram->driver);
    const auto eepromPages = PageWrites(eeprom->driver);
    ASSERT_EQ(ramPages.size(), 16u);
    ASSERT_EQ(eepromPages.size(), 16u);
    for (std::size_t j = 0; j < 16; ++j) {
        SCOPED_TRACE(testing::Message() << "page " << j);
        EXPECT_EQ(ramPages[j].at(0), 0xD2);
        EXPECT_EQ(eepromPages[j].at(0), 0xD0);
        // The form with both ends given also compares the lengths, so a page cut short cannot pass
        // as equal.
        EXPECT_TRUE(std::equal(ramPages[j].begin() + 1, ramPages[j].end(), eepromPages[j].begin() + 1,
                               eepromPages[j].end()));
    }
    EXPECT_EQ(eeprom->state.ChipAddress, 0xD0);
}

TEST(UploadImage, AdapterFailureOnAPageDoesNotStopTheUpload)
{
    auto rig = std::make_unique<CoreRig>();
    // Each page makes one open and one write. Four good writes therefore cover pages 0 to 3 and
    // the error falls on page 4; nine good opens put the other error on page 9.
    rig->driver.QueueStatus("FT_Write", FT_OK, 4);
    rig->driver.QueueStatus("FT_Write", FT_IO_ERROR);  // page 4
    rig->driver.QueueStatus("FT_Open", FT_OK, 9);
    rig->driver.QueueStatus("FT_Open", FT_DEVICE_NOT_FOUND);  // page 9
    RecordingProgress progress;
    UploadImage(rig->state, rig->link, FullImage(0x3C), 0xD0, progress);

    EXPECT_EQ(rig->reporter.reports,
              (std::vector<std::string>{"FT_Write - General IO error...", "FT_Open - Device not found..."}));
    // All sixteen streams reach the driver, even for page 9, whose open failed: a failure is
    // reported once and the page's remaining steps still run.
    const auto pages = PageWrites(rig->driver);
    ASSERT_EQ(pages.size(), 16u);
    EXPECT_EQ(pages[15].at(1), 0xF0);
    // The two failed pages are paused after and reported like the others: 16 pauses, and 32
    // positions at two a page.
    EXPECT_EQ(rig->pause.pauses, std::vector<unsigned>(16, 200));
    EXPECT_EQ(progress.positions.size(), 32u);
}

}  // namespace
}  // namespace varnox
