/*
 * Keeps a ring of index lines and a ring of pixel rows, and does the least drawing that keeps the
 * second in step with the first. Add stores each line and, while the pixels are current, paints
 * just that one row; a change of size, view or line format marks the picture stale instead. Draw
 * then repaints it from the stored lines before putting it on screen, so several changes between
 * two draws cost one repaint. Resize has to come first, since it gives both rings their height.
 */
#include "listen/WaterfallPicture.h"

#include <QPainter>

#include <algorithm>

#include "listen/WaterfallColours.h"

namespace varnox {

void WaterfallPicture::Resize(int width, int height)
{
    width = std::max(1, width);
    height = std::max(1, height);
    if (width == image_.width() && height == image_.height())
        return;
    image_ = QImage(width, height, QImage::Format_RGB32);
    view_.width = width;
    mapped_ = false;
    if (height != capacity_ && bins_ > 0) {
        // The newest lines that fit, oldest first, into a store of the new height.
        std::vector<std::uint8_t> lines(static_cast<std::size_t>(height) * bins_);
        std::vector<double> lo(static_cast<std::size_t>(height));
        const int kept = std::min(count_, height);
        for (int age = kept - 1, at = 0; age >= 0; --age, ++at) {
            const int from = (newest_ - age + capacity_) % capacity_;
            std::copy_n(lines_.begin() + static_cast<std::ptrdiff_t>(from * bins_), bins_,
                        lines.begin() + static_cast<std::ptrdiff_t>(at * bins_));
            lo[static_cast<std::size_t>(at)] = lineLoHz_[static_cast<std::size_t>(from)];
        }
        lines_ = std::move(lines);
        lineLoHz_ = std::move(lo);
        count_ = kept;
        newest_ = kept > 0 ? kept - 1 : 0;
    } else if (height != capacity_) {
        // No line format is known yet, so only the oscillator list is sized here; Add allocates
        // the lines once it sees a bin count.
        lineLoHz_.assign(static_cast<std::size_t>(height), 0);
    }
    capacity_ = height;
    stale_ = true;
}

void WaterfallPicture::Clear()
{
    count_ = 0;
    newest_ = 0;
    stale_ = true;
}

void WaterfallPicture::SetView(const FrequencyView& view)
{
    FrequencyView wanted = view;
    // The caller's width gives way to the image's, because DrawLine writes one pixel per mapped
    // column and must not run past the row.
    wanted.width = std::max(1, image_.width());
    if (wanted == view_)
        return;
    view_ = wanted;
    mapped_ = false;
    stale_ = true;
}

void WaterfallPicture::Add(std::span<const std::uint8_t> indices, double loHz, int sampleRate, bool draw)
{
    // Before the first Resize the capacity is 0, and the modulo below would divide by it.
    if (indices.empty() || capacity_ == 0)
        return;
    if (indices.size() != bins_ || sampleRate != sampleRate_) {
        // Another rate or transform: the lines before cannot be placed beside these.
        bins_ = indices.size();
        sampleRate_ = sampleRate;
        lines_.assign(static_cast<std::size_t>(capacity_) * bins_, 0);
        count_ = 0;
        newest_ = 0;
        mapped_ = false;
        stale_ = true;
    }
    newest_ = count_ == 0 ? 0 : (newest_ + 1) % capacity_;
    count_ = std::min(count_ + 1, capacity_);
    std::copy(indices.begin(), indices.end(), lines_.begin() + static_cast<std::ptrdiff_t>(newest_ * bins_));
    lineLoHz_[static_cast<std::size_t>(newest_)] = loHz;
    // A stale picture gets no single row: Redraw will paint this line with the rest.
    if (!draw || stale_) {
        stale_ = true;
        return;
    }
    // Steps up one row, wrapping: with 4 rows, 0 goes to 3, which held the oldest line.
    top_ = (top_ + image_.height() - 1) % image_.height();
    DrawLine(lines_.data() + newest_ * bins_, loHz, top_);
}

const std::vector<BinRun>& WaterfallPicture::ColumnsFor(double loHz)
{
    // Lines sharing an oscillator frequency share one mapping, so a full redraw recomputes it only
    // where the frequency changes from one line to the next.
    if (!mapped_ || loHz != mappedLoHz_) {
        MapColumns(view_, loHz, sampleRate_, bins_, columns_);
        mappedLoHz_ = loHz;
        mapped_ = true;
    }
    return columns_;
}

void WaterfallPicture::DrawLine(const std::uint8_t* indices, double loHz, int row)
{
    const std::array<Rgb, 256>& palette = WaterfallPalette();
    const std::vector<BinRun>& columns = ColumnsFor(loHz);
    auto* pixels = reinterpret_cast<Rgb*>(image_.scanLine(row));
    for (std::size_t x = 0; x < columns.size(); ++x) {
        const BinRun run = columns[x];
        if (run.first == run.end) {
            pixels[x] = NoDataRgb;
            continue;
        }
        // The palette rises with the level, so the strongest bin under a column gives the
        // colour of the strongest: a narrow carrier is never lost between columns.
        std::uint8_t strongest = indices[run.first];
        for (std::uint32_t i = run.first + 1; i < run.end; ++i)
            strongest = std::max(strongest, indices[i]);
        pixels[x] = palette[strongest];
    }
}

void WaterfallPicture::Redraw()
{
    // Row 0 takes the newest line again, and later Adds wrap upward from there.
    top_ = 0;
    for (int row = 0; row < image_.height(); ++row) {
        if (row >= count_) {
            std::fill_n(reinterpret_cast<Rgb*>(image_.scanLine(row)), image_.width(), NoDataRgb);
            continue;
        }
        const int line = (newest_ - row + capacity_) % capacity_;
        DrawLine(lines_.data() + static_cast<std::size_t>(line) * bins_, lineLoHz_[static_cast<std::size_t>(line)], row);
    }
    stale_ = false;
}

void WaterfallPicture::Draw(QPainter& painter, int x, int y)
{
    if (image_.isNull())
        return;
    if (stale_)
        Redraw();
    // The newest line at the top: the rows from top_ down, then those above it.
    const int h = image_.height();
    const int w = image_.width();
    painter.drawImage(QPoint(x, y), image_, QRect(0, top_, w, h - top_));
    if (top_ > 0)
        painter.drawImage(QPoint(x, y + h - top_), image_, QRect(0, 0, w, top_));
}

}  // namespace varnox
