#include "listen/WaterfallColours.h"

#include <algorithm>
#include <cmath>

namespace varnox {

const std::array<Rgb, 256>& WaterfallPalette()
{
    static const std::array<Rgb, 256> palette = [] {
        std::array<Rgb, 256> colours{};
        for (int i = 0; i < 256; ++i) {
            const float t = i / 255.0f;
            const auto channel = [](float v) { return static_cast<Rgb>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
            const float blue = t < 0.5f ? 0.3f + 1.4f * t : t < 0.85f ? 2.0f - 2.0f * t : 0.3f + (t - 0.85f) / 0.15f * 0.7f;
            colours[static_cast<std::size_t>(i)] =
                0xff000000u | channel(3 * t - 1) << 16 | channel(3 * t - 1.5f) << 8 | channel(blue);
        }
        return colours;
    }();
    return palette;
}

void ColourIndices(std::span<const float> dbfs, float floorDbfs, float ceilingDbfs, std::span<std::uint8_t> indices)
{
    const float perDb = 255.0f / std::max(1.0f, ceilingDbfs - floorDbfs);
    const std::size_t n = std::min(dbfs.size(), indices.size());
    for (std::size_t i = 0; i < n; ++i) {
        const float at = (dbfs[i] - floorDbfs) * perDb + 0.5f;
        // NaN fails both tests and lands on the floor.
        indices[i] = at >= 255.0f ? 255 : at > 0.0f ? static_cast<std::uint8_t>(at) : 0;
    }
}

void NoiseFollower::Follow(std::span<const float> dbfs)
{
    // The outer twentieth on each side is where a sound card's anti-alias filter rolls off.
    const std::size_t edge = dbfs.size() / 20;
    if (dbfs.size() < 2 * edge + 8)
        return;
    const std::span<const float> inner = dbfs.subspan(edge, dbfs.size() - 2 * edge);
    // A thousand bins tell the noise and the strongest signals as well as four thousand:
    // at 96 and 192 kHz every second or fourth.
    const std::size_t step = std::max<std::size_t>(1, inner.size() / 1024);
    sample_.clear();
    for (std::size_t i = 0; i < inner.size(); i += step)
        sample_.push_back(inner[i]);
    const auto noiseAt = sample_.begin() + static_cast<std::ptrdiff_t>(sample_.size() / 5);
    std::nth_element(sample_.begin(), noiseAt, sample_.end());
    const float noise = *noiseAt;
    // What lies above the noise's place is still above it after the first partition.
    const auto strongAt = sample_.begin() + static_cast<std::ptrdiff_t>(sample_.size() * 995 / 1000);
    std::nth_element(noiseAt + 1, strongAt, sample_.end());
    const float strong = *strongAt;
    if (!std::isfinite(noise) || !std::isfinite(strong))
        return;
    const float floor = noise - FloorBelowNoiseDb;
    const float span = std::clamp(strong - floor, MinSpanDb, MaxSpanDb);
    const float a = ready_ ? Smoothing : 1.0f;
    floor_ += a * (floor - floor_);
    span_ += a * (span - span_);
    ready_ = true;
}

}  // namespace varnox
