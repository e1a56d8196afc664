// Demodulated audio written to FLAC or Ogg Vorbis through libsndfile, tagged, and made true
// to what it holds at every stop, a write that failed included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct sf_private_tag;

namespace varnox {

enum class AudioFileFormat { Flac, OggVorbis };

// What a player lists: FLAC's and Ogg's comments, as libsndfile writes them.
struct AudioFileTags {
    std::string title;
    std::string artist;
    std::string comment;
    std::string date;
};

// Mono float samples, full scale 1.0 (FLAC keeps 16 bits of them, clipped at full scale).
// Never opens over a file that is there already.
class AudioFileWriter {
public:
    AudioFileWriter() = default;
    ~AudioFileWriter();  // closes
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    bool Open(const std::string& path, int sampleRate, AudioFileFormat format, const AudioFileTags& tags,
              std::string* error);
    // False when not all could be written (a full disk, a size limit): the file is then
    // closed, and holds what came before, its header saying how much a reader gets of it.
    bool Write(const float* audio, std::size_t frames, std::string* error);
    bool Close(std::string* error);
    bool IsOpen() const { return file_ != nullptr; }
    // Frames the file holds so far.
    std::uint64_t Frames() const { return frames_; }

private:
    sf_private_tag* file_ = nullptr;
    std::string path_;
    AudioFileFormat format_ = AudioFileFormat::Flac;
    std::uint64_t frames_ = 0;
};

}  // namespace varnox
