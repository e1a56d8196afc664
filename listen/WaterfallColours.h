// The waterfall's colours: a palette from the colour floor to the ceiling, and a floor and ceiling that follow the band's noise.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace varnox {

// A pixel as QImage's RGB32 holds it, 0xffRRGGBB.
using Rgb = std::uint32_t;
inline constexpr Rgb NoDataRgb = 0xff000000;

// 256 colours: dark blue at the floor, through blue, red and yellow, to white at the ceiling.
const std::array<Rgb, 256>& WaterfallPalette();

// Each level's place in the palette: 0 at the floor and below, 255 at the ceiling and above.
void ColourIndices(std::span<const float> dbfs, float floorDbfs, float ceilingDbfs, std::span<std::uint8_t> indices);

// A floor and a ceiling for the colours that follow the band: the noise shows as a dark
// blue texture, weak signals stand out of it, strong ones go yellow and white. The noise
// is the lower fifth of the bins (most of a band is noise, even a crowded one), the
// strongest signals the top half percent; the sound card's roll-off near the edges of the
// I/Q is left out. Both are smoothed over about eight frames, so a carrier that comes
// and goes or a fading station does not make the picture flicker, and a new noise level
// is followed within a second.
class NoiseFollower {
public:
    static constexpr float FloorBelowNoiseDb = 3;
    static constexpr float MinSpanDb = 30;  // noise and a few weak signals: contrast
    static constexpr float MaxSpanDb = 70;  // a loud broadcaster does not wash out the weak ones
    static constexpr float Smoothing = 0.12f;

    void Follow(std::span<const float> dbfs);
    void Restart() { ready_ = false; }
    bool Ready() const { return ready_; }
    float FloorDbfs() const { return floor_; }
    float CeilingDbfs() const { return floor_ + span_; }

private:
    std::vector<float> sample_;
    bool ready_ = false;
    float floor_ = 0;
    float span_ = MinSpanDb;
};

}  // namespace varnox
