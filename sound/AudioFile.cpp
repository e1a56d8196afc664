#include "sound/AudioFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace varnox {

namespace {

bool Failed(std::string* error, const std::string& why)
{
    if (error != nullptr)
        *error = why;
    return false;
}

// The frames a reader gets out of the file, whatever its header says.
sf_count_t DecodableFrames(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return -1;
    std::vector<float> block(4096 * static_cast<std::size_t>(std::max(1, info.channels)));
    sf_count_t frames = 0;
    sf_count_t got;
    while ((got = sf_readf_float(file, block.data(), 4096)) > 0)
        frames += got;
    sf_close(file);
    return frames;
}

// libFLAC writes the stream's length into its header only when the stream ends well; after
// a write that failed the header says "length unknown", and a reader that trusts it takes
// the file for endless. The length is the 36 bits that end the 18th byte of STREAMINFO,
// which is always the first block after "fLaC" and its 4-byte block header.
void MendFlacLength(const std::string& path)
{
    const sf_count_t frames = DecodableFrames(path);
    if (frames <= 0)
        return;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    unsigned char field[5];
    constexpr off_t At = 4 + 4 + 13;
    if (::pread(fd, field, sizeof field, At) == static_cast<ssize_t>(sizeof field)) {
        const auto total = static_cast<std::uint64_t>(frames);
        field[0] = static_cast<unsigned char>((field[0] & 0xF0) | ((total >> 32) & 0x0F));
        for (int i = 0; i < 4; ++i)
            field[1 + i] = static_cast<unsigned char>(total >> (24 - 8 * i));
        // Rewritten in place, so a full disk has room for it.
        if (::pwrite(fd, field, sizeof field, At) == static_cast<ssize_t>(sizeof field))
            ::fsync(fd);
    }
    ::close(fd);
}

}  // namespace

AudioFileWriter::~AudioFileWriter() { Close(nullptr); }

bool AudioFileWriter::Open(const std::string& path, int sampleRate, AudioFileFormat format, const AudioFileTags& tags,
                           std::string* error)
{
    Close(nullptr);
    // O_EXCL: a recording never replaces a file, another recording's least of all.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return Failed(error, "cannot make " + path + ": " + std::strerror(errno));
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = format == AudioFileFormat::Flac ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)
                                                  : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file == nullptr) {
        const std::string why = sf_strerror(nullptr);
        ::close(fd);
        ::unlink(path.c_str());
        return Failed(error, "cannot write " + path + ": " + why);
    }
    // Tags go before the first sample: FLAC and Ogg put their comments in the header.
    const std::pair<int, const std::string*> strings[] = {
        {SF_STR_TITLE, &tags.title}, {SF_STR_ARTIST, &tags.artist}, {SF_STR_COMMENT, &tags.comment},
        {SF_STR_DATE, &tags.date}};
    for (const auto& [kind, text] : strings)
        if (!text->empty())
            sf_set_string(file, kind, text->c_str());
    sf_set_string(file, SF_STR_SOFTWARE, "VarnoxSDR");
    // A peak past full scale is clipped, not wrapped round to the other sign.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    file_ = file;
    path_ = path;
    format_ = format;
    frames_ = 0;
    return true;
}

bool AudioFileWriter::Write(const float* audio, std::size_t frames, std::string* error)
{
    if (file_ == nullptr)
        return Failed(error, "the recording is not open");
    errno = 0;
    const sf_count_t written = sf_writef_float(file_, audio, static_cast<sf_count_t>(frames));
    const int systemError = errno;
    if (written > 0)
        frames_ += static_cast<std::uint64_t>(written);
    if (written == static_cast<sf_count_t>(frames))
        return true;
    // The encoder's own words say little ("Internal error"); the system's say what happened.
    const std::string why = systemError != 0 ? std::strerror(systemError) : sf_strerror(file_);
    Close(nullptr);
    if (format_ == AudioFileFormat::Flac)
        MendFlacLength(path_);
    return Failed(error, "writing the recording failed: " + why);
}

bool AudioFileWriter::Close(std::string* error)
{
    if (file_ == nullptr)
        return true;
    // Closing writes the header's sample count and the last frames or pages.
    const int status = sf_close(file_);
    file_ = nullptr;
    if (status == 0)
        return true;
    if (format_ == AudioFileFormat::Flac)
        MendFlacLength(path_);
    return Failed(error, "closing " + path_ + " failed: " + sf_error_number(status));
}

}  // namespace varnox
