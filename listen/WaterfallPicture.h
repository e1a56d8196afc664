// The waterfall: the newest lines kept as colour indices, one per bin, and drawn into a ring of pixel rows where each frame adds only its own line.
#pragma once

#include <QImage>

#include <cstdint>
#include <span>
#include <vector>

#include "listen/ViewSpan.h"

class QPainter;

namespace varnox {

// A new line is drawn into the row above the newest, wrapping round, and the picture is
// put on screen in two parts, the rows from the newest down to the end of the image, then
// the rest below them: nothing moves in memory. Each line keeps the local oscillator it was
// taken at, so that when the view moves (zoom, the dial while zoomed, another tuning) the
// picture is drawn again from the lines, each at its true place in the band, in the
// colours it had when it came.
class WaterfallPicture {
public:
    // The picture's size, in pixels; as many lines are kept as it has rows, the newest.
    void Resize(int width, int height);
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    void Clear();

    // What the columns show from now on.
    void SetView(const FrequencyView& view);

    // A line of a frame of indices.size() bins taken at loHz. Drawn at once when `draw`,
    // otherwise only kept, and the picture drawn again before it next shows.
    void Add(std::span<const std::uint8_t> indices, double loHz, int sampleRate, bool draw);

    // Onto the painter with its top left corner there, drawn again first if it must be.
    void Draw(QPainter& painter, int x, int y);

private:
    const std::vector<BinRun>& ColumnsFor(double loHz);
    void DrawLine(const std::uint8_t* indices, double loHz, int row);
    void Redraw();

    // The lines, oldest overwritten first: `count_` of them, the newest at `newest_`.
    std::vector<std::uint8_t> lines_;
    std::vector<double> lineLoHz_;
    std::size_t bins_ = 0;
    int sampleRate_ = 0;
    int capacity_ = 0;
    int count_ = 0;
    int newest_ = 0;

    QImage image_;
    int top_ = 0;  // the image row of the newest line
    bool stale_ = true;
    FrequencyView view_;

    // The columns' bins for lines taken at mappedLoHz_ in the view.
    std::vector<BinRun> columns_;
    double mappedLoHz_ = 0;
    bool mapped_ = false;
};

}  // namespace varnox
