// The window icon's pictures, decoded from app/icons at build time.
#pragma once

#include <cstdint>
#include <span>

namespace varnox {

struct IconPicture {
    int width;
    int height;
    // width × height pixels, row by row, as 0xAARRGGBB, not premultiplied.
    const std::uint32_t* argb;
};

// The sizes the window offers a window manager or task bar to choose from, smallest first.
std::span<const IconPicture> IconPictures();

}  // namespace varnox
