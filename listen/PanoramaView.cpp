/*
 * Paints a borrowed panorama picture as a spectrum, a frequency axis and a waterfall, and turns
 * clicks and keys into frequencies. SetPicture keeps a pointer and takes over the picture's range;
 * HzAtX and XAtHz then map between pixels and Hz for drawing and input alike. Columns reduces the
 * picture's bins to one level per pixel column, both for the trace in paintEvent and for each new
 * waterfall line. The waterfall is an image of its own, so its history outlasts the picture's
 * refilling. Tuning is left to whoever hears tuneWanted.
 */
#include "listen/PanoramaView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "dsp/Blocks.h"
#include "stations/BroadcastBands.h"

namespace varnox {

namespace {

// In pixels. resizeEvent and paintEvent both use this and SpectrumShare, so the waterfall image
// fits the space it is drawn in.
constexpr int AxisHeight = 16;
constexpr double SpectrumShare = 0.55;
// The waterfall's colours span this range of dBFS.
constexpr float WaterfallLowDbfs = -110, WaterfallHighDbfs = -30;

// Worked through: -70 dBFS gives t = 0.5, so red is about 0.3, green 0.7 and blue full, a light
// blue. Levels outside the span take the colour of its nearer end.
QRgb Heat(float dbfs)
{
    const float t = std::clamp((dbfs - WaterfallLowDbfs) / (WaterfallHighDbfs - WaterfallLowDbfs), 0.0f, 1.0f);
    // Dark blue through cyan and yellow to white, as the Listen window's waterfall.
    const int r = static_cast<int>(255 * std::clamp(3 * t - 1.2f, 0.0f, 1.0f));
    const int g = static_cast<int>(255 * std::clamp(2 * t - 0.3f, 0.0f, 1.0f));
    const int b = static_cast<int>(255 * std::clamp(0.25f + 1.5f * t - std::max(0.0f, 3 * t - 2.2f), 0.0f, 1.0f));
    return qRgb(r, g, b);
}

// A sweep's line is this many pixels high, so that a few sweeps already show.
constexpr int WaterfallLine = 4;

// 6000000 gives "6 MHz", 6050000 gives "6050 kHz". The finest axis tick is 1 kHz, so rounding to
// whole kHz loses nothing there.
QString KhzText(double hz)
{
    return std::fmod(hz, 1e6) == 0 ? QString::number(std::lround(hz / 1e6)) + QStringLiteral(" MHz")
                                   : QString::number(std::lround(hz / 1e3)) + QStringLiteral(" kHz");
}

}  // namespace

PanoramaView::PanoramaView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(400, 240);
}

// The picture is not copied: it must stay alive until another, or null, is set. Null keeps the
// range and the waterfall.
void PanoramaView::SetPicture(const dsp::PanoramaPicture* picture)
{
    const bool newRange = picture != nullptr && (picture->LowHz() != lowHz_ || picture->HighHz() != highHz_);
    picture_ = picture;
    // Old lines are blanked because their columns would stand for other frequencies. With an
    // unchanged range they stay, which lets sweeps of the same range pile up.
    if (newRange) {
        lowHz_ = picture->LowHz();
        highHz_ = picture->HighHz();
        waterfall_.fill(Qt::black);
        SetCursorHz(std::clamp(cursorHz_, lowHz_, highHz_));
    }
    update();
}

void PanoramaView::SetDialHz(double hz)
{
    dialHz_ = hz;
    update();
}

void PanoramaView::SetCursorHz(double hz)
{
    const double clamped = std::clamp(hz, lowHz_, highHz_);
    // Keeps cursorMoved to real moves: a key pressed at the end of the range emits nothing.
    if (clamped == cursorHz_)
        return;
    cursorHz_ = clamped;
    update();
    emit cursorMoved(cursorHz_);
}

double PanoramaView::StepHz() const
{
    // A 300 kHz range gives 1500 Hz, which rounds to 0 channels, so one channel (5 kHz) is used.
    // 130 kHz to 30 MHz gives 149.35 kHz, rounded to 30 channels or 150 kHz.
    const double channel = 5000;
    return std::max(channel, std::round((highHz_ - lowHz_) / 200 / channel) * channel);
}

double PanoramaView::HzAtX(double x) const { return lowHz_ + (highHz_ - lowHz_) * x / std::max(1, width()); }

// Not clipped: a band that begins below the range gives a negative x.
double PanoramaView::XAtHz(double hz) const { return (hz - lowHz_) / (highHz_ - lowHz_) * width(); }

// The strongest bin is kept, not the mean, so that a narrow carrier still shows when a column
// covers many bins. Columns without a level stay at kFloorDbfs, which paintEvent takes as nothing
// to draw.
std::vector<float> PanoramaView::Columns(int width) const
{
    std::vector<float> columns(static_cast<std::size_t>(std::max(0, width)), dsp::kFloorDbfs);
    if (picture_ == nullptr)
        return columns;
    const std::vector<float>& dbfs = picture_->Dbfs();
    for (int x = 0; x < width; ++x) {
        const std::size_t from = picture_->BinOf(HzAtX(x));
        // At least one bin a column, so a range with fewer bins than pixels leaves no gaps.
        const std::size_t to = std::max(from + 1, picture_->BinOf(HzAtX(x + 1)));
        for (std::size_t b = from; b < to && b < dbfs.size(); ++b)
            columns[static_cast<std::size_t>(x)] = std::max(columns[static_cast<std::size_t>(x)], dbfs[b]);
    }
    return columns;
}

void PanoramaView::AddWaterfallLine()
{
    // There is no image until the first resizeEvent has made one.
    if (waterfall_.isNull())
        return;
    // The rows are then moved from the bottom up, so each source row is read before it is
    // overwritten; from the top down, the first rows would be repeated all the way down.
    const std::vector<float> columns = Columns(waterfall_.width());
    // Older lines move down one.
    for (int y = waterfall_.height() - 1; y >= WaterfallLine; --y)
        std::copy_n(reinterpret_cast<const QRgb*>(waterfall_.constScanLine(y - WaterfallLine)), waterfall_.width(),
                    reinterpret_cast<QRgb*>(waterfall_.scanLine(y)));
    for (int y = 0; y < std::min(WaterfallLine, waterfall_.height()); ++y) {
        auto* line = reinterpret_cast<QRgb*>(waterfall_.scanLine(y));
        for (int x = 0; x < waterfall_.width(); ++x)
            line[x] = Heat(columns[static_cast<std::size_t>(x)]);
    }
    update();
}

void PanoramaView::resizeEvent(QResizeEvent*)
{
    const int h = std::max(1, height() - static_cast<int>(height() * SpectrumShare) - AxisHeight);
    // RGB32 matters: AddWaterfallLine writes the rows as QRgb.
    QImage next(std::max(1, width()), h, QImage::Format_RGB32);
    next.fill(Qt::black);
    if (!waterfall_.isNull()) {
        QPainter p(&next);
        // Stretched in width, since the range still spans the whole widget, but not in height:
        // newest lines stay on top and a lower window cuts off the oldest.
        p.drawImage(QRect(0, 0, next.width(), waterfall_.height()), waterfall_);
    }
    waterfall_ = next;
}

void PanoramaView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int top = static_cast<int>(height() * SpectrumShare);
    p.fillRect(rect(), Qt::black);

    // The broadcast bands, named.
    p.setFont(QFont(font().family(), 8));
    for (const BroadcastBand& band : BroadcastBands) {
        if (band.highKhz * 1e3 < lowHz_ || band.lowKhz * 1e3 > highHz_)
            continue;
        const double x0 = XAtHz(band.lowKhz * 1e3), x1 = XAtHz(band.highKhz * 1e3);
        // At least a pixel wide, so a narrow band still shows on a wide range.
        p.fillRect(QRectF(x0, 0, std::max(1.0, x1 - x0), top), QColor(20, 40, 90));
        p.setPen(QColor(150, 180, 255));
        p.drawText(QPointF(std::max(0.0, x0) + 2, 11), QString::fromLatin1(band.name.data(), static_cast<int>(band.name.size())));
    }

    // The spectrum, scaled from below the noise to above the strongest.
    const std::vector<float> columns = Columns(w);
    std::vector<float> laid;
    for (float c : columns)
        if (c > dsp::kFloorDbfs) laid.push_back(c);
    if (!laid.empty()) {
        std::vector<float> sorted = laid;
        // The level a tenth of the way up stands for the noise. With it at -100 and the strongest
        // at -60 the scale runs from -110 to -55; the 40 dB minimum keeps bare noise from filling
        // the height.
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 10), sorted.end());
        const float low = sorted[sorted.size() / 10] - 10;
        const float high = std::max(low + 40, *std::max_element(laid.begin(), laid.end()) + 5);
        // The strongest end lands at y = 14, under the band names.
        const auto y = [&](float dbfs) { return top - 2 - (std::clamp(dbfs, low, high) - low) / (high - low) * (top - 16); };
        QPolygonF trace;
        for (int x = 0; x < w; ++x)
            if (columns[static_cast<std::size_t>(x)] > dsp::kFloorDbfs)
                trace << QPointF(x + 0.5, y(columns[static_cast<std::size_t>(x)]));
        p.setPen(QColor(120, 255, 120));
        p.drawPolyline(trace);
        p.setPen(QColor(160, 160, 160));
        p.drawText(QPointF(2, top - 4), QString::number(std::lround(low)) + QStringLiteral(" dBFS"));
        p.drawText(QPointF(2, 24), QString::number(std::lround(high)) + QStringLiteral(" dBFS"));
    }

    // The frequency axis.
    p.fillRect(QRect(0, top, w, AxisHeight), QColor(30, 30, 30));
    p.setPen(QColor(200, 200, 200));
    const double span = highHz_ - lowHz_;
    double tick = 1000;
    // The first spacing with at most ten intervals: a 300 kHz span takes 50 kHz, as 25 kHz would
    // make twelve. Past 50 MHz, 5 MHz stays.
    for (double t : {1e3, 5e3, 10e3, 25e3, 50e3, 100e3, 250e3, 500e3, 1e6, 2e6, 5e6})
        if (span / t <= 10) { tick = t; break; } else tick = t;
    for (double hz = std::ceil(lowHz_ / tick) * tick; hz <= highHz_; hz += tick) {
        const double x = XAtHz(hz);
        p.drawLine(QPointF(x, top), QPointF(x, top + 4));
        p.drawText(QPointF(x + 2, top + AxisHeight - 3), KhzText(hz));
    }

    p.drawImage(0, top + AxisHeight, waterfall_);

    // The dial (red) and the keyboard's cursor (yellow, dashed), over both.
    if (dialHz_ >= lowHz_ && dialHz_ <= highHz_) {
        p.setPen(QPen(QColor(255, 60, 60), 1));
        p.drawLine(QPointF(XAtHz(dialHz_), 0), QPointF(XAtHz(dialHz_), height()));
    }
    p.setPen(QPen(QColor(255, 230, 80), 1, Qt::DashLine));
    p.drawLine(QPointF(XAtHz(cursorHz_), 0), QPointF(XAtHz(cursorHz_), height()));
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PanoramaView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const double hz = HzAtX(event->position().x());
    // SetCursorHz clamps, so the frequency sent out is the cursor's, not the raw one under the
    // mouse.
    SetCursorHz(hz);
    emit tuneWanted(cursorHz_);
}

void PanoramaView::keyPressEvent(QKeyEvent* event)
{
    const double step = StepHz();
    // The cursor moves along the channels from a channel.
    const double onRaster = std::round(cursorHz_ / 5000) * 5000;
    // From 6072 kHz, Right goes to 6075 and Left to 6065, because the cursor is first rounded to
    // 6070. Enter tunes to the cursor unrounded.
    switch (event->key()) {
    case Qt::Key_Left: SetCursorHz(onRaster - step); break;
    case Qt::Key_Right: SetCursorHz(onRaster + step); break;
    case Qt::Key_PageDown: SetCursorHz(onRaster - 10 * step); break;
    case Qt::Key_PageUp: SetCursorHz(onRaster + 10 * step); break;
    case Qt::Key_Home: SetCursorHz(lowHz_); break;
    case Qt::Key_End: SetCursorHz(highHz_); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: emit tuneWanted(cursorHz_); break;
    // The base class ignores the key, so it goes on to the parent: Escape reaches the window this
    // way.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace varnox
