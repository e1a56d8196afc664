// Configuration images: reading a file into the 256-byte image, and writing it page by page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "adapter/BusLink.h"
#include "tuning/TuningState.h"

namespace varnox {

constexpr std::size_t ImageSize = 256;
constexpr std::size_t ImagePageSize = 16;

// Kept between uploads: a short file replaces only its own bytes.
struct ImageData {
    std::array<std::uint8_t, ImageSize> Bytes{};
};

struct ImageReadOutcome {
    enum class Result { Read, NotOpened, ReadFailed };
    Result result = Result::NotOpened;
    std::size_t bytesRead = 0;
    std::string error;  // ReadFailed: what went wrong, naming the file
};

// Reads at most the first 256 bytes of the file into image. NotOpened leaves the image
// alone; ReadFailed keeps the bytes read before the failure.
ImageReadOutcome ReadImageFile(const std::string& path, ImageData& image);

// Shows the progress of an upload; the window paints it at once.
class UploadProgress {
public:
    virtual ~UploadProgress() = default;
    virtual void SetPosition(int position) = 0;
};

// Sixteen 494-sample streams, one per 16-byte page, each followed by a progress step,
// a 200 ms pause for the page write, and the progress back at 0.
void UploadImage(TuningState& state, BusLink& link, const ImageData& image, std::uint8_t chipAddress,
                 UploadProgress& progress);

}  // namespace varnox
