#include "listen/SpectrumView.h"

#include <QAccessible>
#include <QPainter>
#include <QSettings>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace varnox {

namespace {

const QColor Background(0, 0, 0);
const QColor PassbandColour(40, 70, 110);
const QColor GridColour(48, 48, 48);
const QColor LabelColour(190, 190, 190);
const QColor AxisBackground(20, 20, 20);
const QColor AverageColour(120, 230, 120);
const QColor PeakColour(230, 170, 60);
const QColor LocalOscillatorColour(200, 200, 200);
const QColor DialColour(255, 80, 80);
// The receivers beside the chosen one: their passbands dimmer than its own, their dials
// in a colour no trace uses.
const QColor OtherPassbandColour(30, 50, 75);
const QColor OtherDialColour(90, 200, 255);

}  // namespace

void SpectrumView::State::Save(QSettings& settings, const QString& prefix) const
{
    settings.setValue(prefix + QStringLiteral("reference"), referenceDbfs);
    settings.setValue(prefix + QStringLiteral("range"), rangeDb);
    settings.setValue(prefix + QStringLiteral("coloursFollowNoise"), coloursFollowNoise);
    settings.setValue(prefix + QStringLiteral("averageFrames"), averageFrames);
    settings.setValue(prefix + QStringLiteral("peakHold"), peakHold);
    settings.setValue(prefix + QStringLiteral("span"), spanHz);
}

SpectrumView::State SpectrumView::State::Load(const QSettings& settings, const QString& prefix)
{
    const State d;
    State s;
    s.referenceDbfs = settings.value(prefix + QStringLiteral("reference"), d.referenceDbfs).toInt();
    s.rangeDb = settings.value(prefix + QStringLiteral("range"), d.rangeDb).toInt();
    s.coloursFollowNoise = settings.value(prefix + QStringLiteral("coloursFollowNoise"), d.coloursFollowNoise).toBool();
    s.averageFrames = settings.value(prefix + QStringLiteral("averageFrames"), d.averageFrames).toInt();
    s.peakHold = settings.value(prefix + QStringLiteral("peakHold"), d.peakHold).toBool();
    s.spanHz = settings.value(prefix + QStringLiteral("span"), d.spanHz).toInt();
    return s;
}

SpectrumView::SpectrumView(QWidget* parent) : QWidget(parent)
{
    InstallAccessibleInterface();
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 200);
    // Every pixel is drawn each time: Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Layout();
    Describe(std::nullopt);
}

// --- What the listener sets ---

SpectrumView::State SpectrumView::CurrentState() const
{
    return {scale_.referenceDbfs, scale_.rangeDb, coloursFollowNoise_, trace_.Averaging(), trace_.PeakHold(), spanHz_};
}

void SpectrumView::SetState(const State& state)
{
    const State before = CurrentState();
    scale_ = ClampedScale(state.referenceDbfs, state.rangeDb);
    coloursFollowNoise_ = state.coloursFollowNoise;
    trace_.SetAveraging(state.averageFrames);
    if (state.peakHold != trace_.PeakHold())
        trace_.SetPeakHold(state.peakHold);
    spanHz_ = std::max(0, state.spanHz);
    zoom_ = ZoomNearest(sampleRate_, spanHz_);
    scaleStale_ = true;
    ViewMoved();
    Describe(std::nullopt);
    update();
    if (CurrentState() != before)
        emit stateChanged();
}

void SpectrumView::SetScale(const DbScale& wanted)
{
    const DbScale scale = ClampedScale(wanted.referenceDbfs, wanted.rangeDb);
    if (scale.referenceDbfs == scale_.referenceDbfs && scale.rangeDb == scale_.rangeDb && !coloursFollowNoise_)
        return;
    scale_ = scale;
    // The listener has chosen the levels to see: the waterfall's colours take them too.
    coloursFollowNoise_ = false;
    scaleStale_ = true;
    Changed(Part::Scale);
}

void SpectrumView::SetReferenceDbfs(int dbfs) { SetScale({dbfs, scale_.rangeDb}); }

void SpectrumView::SetRangeDb(int db) { SetScale({scale_.referenceDbfs, db}); }

void SpectrumView::SetColoursFollowNoise(bool on)
{
    if (on == coloursFollowNoise_)
        return;
    coloursFollowNoise_ = on;
    Changed(Part::Colours);
}

void SpectrumView::SetAverageFrames(int frames)
{
    const int before = trace_.Averaging();
    trace_.SetAveraging(frames);
    if (trace_.Averaging() != before)
        Changed(Part::Averaging);
}

void SpectrumView::SetPeakHold(bool on)
{
    if (on == trace_.PeakHold())
        return;
    trace_.SetPeakHold(on);
    Changed(Part::PeakHold);
}

void SpectrumView::ResetPeaks()
{
    trace_.ResetPeaks();
    spectrumStale_ = true;
    Describe(Part::PeaksCleared);
    update();
}

void SpectrumView::ZoomIn() { SetZoom(zoom_ + 1); }
void SpectrumView::ZoomOut() { SetZoom(zoom_ - 1); }
void SpectrumView::ZoomWhole() { SetZoom(0); }

void SpectrumView::SetZoom(int zoom)
{
    zoom = std::clamp(zoom, 0, ZoomSteps(sampleRate_) - 1);
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    spanHz_ = zoom == 0 ? 0 : static_cast<int>(std::lround(SpanHz(sampleRate_, zoom)));
    ViewMoved();
    Changed(Part::Span);
}

void SpectrumView::Changed(Part part)
{
    spectrumStale_ = true;
    Describe(part);
    update();
    emit stateChanged();
}

float SpectrumView::ColourFloorDbfs() const
{
    return coloursFollowNoise_ && follower_.Ready() ? follower_.FloorDbfs() : static_cast<float>(scale_.BottomDbfs());
}

float SpectrumView::ColourCeilingDbfs() const
{
    return coloursFollowNoise_ && follower_.Ready() ? follower_.CeilingDbfs() : static_cast<float>(scale_.referenceDbfs);
}

// --- Tuning and frames ---

void SpectrumView::SetTuning(double loHz, double dialHz, int passLowHz, int passHighHz)
{
    const ViewTuning tuning{loHz, dialHz, passLowHz, passHighHz};
    if (tuning == tuning_)
        return;
    // Another local oscillator moves the whole band under the bins: what was averaged and
    // held belongs to other frequencies. The waterfall keeps each line's own.
    if (loHz != tuning_.loHz)
        trace_.Restart();
    const bool dialMoved = dialHz != tuning_.dialHz;
    tuning_ = tuning;
    ViewMoved();
    if (dialMoved && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, dialHz / 1000.0);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void SpectrumView::SetReceivers(int chosen, std::vector<ReceiverMark> others)
{
    if (chosen == chosen_ && others == others_)
        return;
    chosen_ = chosen;
    others_ = std::move(others);
    scaleStale_ = true;
    update();
}

void SpectrumView::AddFrame(const dsp::SpectrumFrame& frame)
{
    // The window polls as often as frames come, so it sometimes finds the one it had.
    if (frame.sequence != 0 && frame.sequence == lastSequence_)
        return;
    lastSequence_ = frame.sequence;
    AddFrame(frame.dbfs, frame.sampleRate);
}

void SpectrumView::AddFrame(const std::vector<float>& dbfs, int sampleRate)
{
    if (dbfs.empty() || sampleRate <= 0)
        return;
    if (sampleRate != sampleRate_ || dbfs.size() != bins_) {
        sampleRate_ = sampleRate;
        bins_ = dbfs.size();
        zoom_ = ZoomNearest(sampleRate_, spanHz_);
        trace_.Restart();
        follower_.Restart();
        ViewMoved();
    }
    trace_.Add(dbfs);
    spectrumStale_ = true;
    follower_.Follow(dbfs);
    indices_.resize(dbfs.size());
    ColourIndices(dbfs, ColourFloorDbfs(), ColourCeilingDbfs(), indices_);
    // A hidden or minimised window draws nothing: the lines are kept, and drawn when it
    // shows again.
    const bool shown = OnScreen();
    waterfall_.Add(indices_, tuning_.loHz, sampleRate_, shown);
    if (shown)
        update();
}

void SpectrumView::Clear()
{
    trace_.Restart();
    follower_.Restart();
    waterfall_.Clear();
    lastSequence_ = 0;
    spectrumStale_ = true;
    update();
}

bool SpectrumView::OnScreen() const
{
    if (!isVisible())
        return false;
    const QWidget* top = window();
    if (top->isMinimized())
        return false;
    const QWindow* handle = top->windowHandle();
    return handle == nullptr || handle->isExposed();
}

void SpectrumView::ViewMoved()
{
    const FrequencyView view = ViewAround(tuning_, sampleRate_, zoom_, width());
    MapColumns(view, tuning_.loHz, sampleRate_, bins_, columns_);
    waterfall_.SetView(view);
    // The passband and the grid move with the tuning even where the span stays.
    scaleStale_ = true;
    if (!(view == view_))
        axisStale_ = true;
    view_ = view;
}

// --- Layout and drawing ---

void SpectrumView::Layout()
{
    const QFontMetrics metrics = fontMetrics();
    axisHeight_ = std::max(16, metrics.height() + 2);
    levelColumn_ = metrics.horizontalAdvance(QStringLiteral("\u2212130")) + 8;
    const int waterfallHeight = std::max(1, (height() - axisHeight_) / 2);
    spectrumHeight_ = std::max(1, height() - axisHeight_ - waterfallHeight);
    waterfall_.Resize(width(), waterfallHeight);
    scaleStale_ = true;
    axisStale_ = true;
    ViewMoved();
}

void SpectrumView::resizeEvent(QResizeEvent*) { Layout(); }

void SpectrumView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        Layout();
    QWidget::changeEvent(event);
}

void SpectrumView::DrawScale()
{
    const int w = std::max(1, width());
    const int h = spectrumHeight_;
    if (scalePicture_.size() != QSize(w, h))
        scalePicture_ = QImage(w, h, QImage::Format_RGB32);
    scalePicture_.fill(Background);
    QPainter p(&scalePicture_);
    p.setFont(font());
    for (const ReceiverMark& other : others_) {
        const double left = view_.XAt(other.dialHz + other.passLowHz);
        const double right = view_.XAt(other.dialHz + other.passHighHz);
        p.fillRect(QRectF(left, 0, std::max(1.0, right - left), h), OtherPassbandColour);
    }
    const double passLeft = view_.XAt(tuning_.dialHz + tuning_.passLowHz);
    const double passRight = view_.XAt(tuning_.dialHz + tuning_.passHighHz);
    p.fillRect(QRectF(passLeft, 0, std::max(1.0, passRight - passLeft), h), PassbandColour);

    const QFontMetrics metrics = fontMetrics();
    p.setPen(GridColour);
    for (const FrequencyMark& mark : FrequencyMarks(view_, metrics.horizontalAdvance(QStringLiteral("00000.0")) + 12))
        p.drawLine(QPointF(std::floor(mark.x), 0), QPointF(std::floor(mark.x), h - 1));
    const std::vector<int> levels = DbMarks(scale_, h, metrics.height() + 2);
    for (int level : levels) {
        const int y = scale_.RowAt(static_cast<float>(level), h);
        p.drawLine(0, y, w - 1, y);
    }
    // Each label just below its line, where the line above cannot be (DbMarks keeps lines
    // a label's height apart); one that would run past the bottom is left out.
    p.setPen(LabelColour);
    bool first = true;
    for (int level : levels) {
        const int y = scale_.RowAt(static_cast<float>(level), h);
        if (y + 1 + metrics.height() > h)
            continue;
        QString label = QString::fromStdString(DbLabel(level));
        if (first)
            label += QStringLiteral(" dBFS");
        first = false;
        p.drawText(3, y + 1 + metrics.ascent(), label);
    }
    scaleStale_ = false;
    spectrumStale_ = true;
    backgroundNew_ = true;
}

void SpectrumView::DrawAxis()
{
    const int w = std::max(1, width());
    if (axisPicture_.size() != QSize(w, axisHeight_))
        axisPicture_ = QImage(w, axisHeight_, QImage::Format_RGB32);
    axisPicture_.fill(AxisBackground);
    QPainter p(&axisPicture_);
    p.setFont(font());
    p.setPen(LabelColour);
    const QFontMetrics metrics = fontMetrics();
    const QString unit = QStringLiteral("kHz");
    const int unitLeft = w - metrics.horizontalAdvance(unit) - 4;
    p.drawText(QRect(unitLeft, 0, w - unitLeft - 2, axisHeight_), Qt::AlignRight | Qt::AlignVCenter, unit);
    for (const FrequencyMark& mark : FrequencyMarks(view_, metrics.horizontalAdvance(QStringLiteral("00000.0")) + 12)) {
        const int x = static_cast<int>(std::floor(mark.x));
        p.drawLine(x, 0, x, 3);
        const QString label = QString::fromStdString(mark.label);
        const int labelWidth = metrics.horizontalAdvance(label);
        const int left = x - labelWidth / 2;
        // Only whole labels, clear of the unit.
        if (left >= 0 && left + labelWidth < unitLeft - 4)
            p.drawText(left, 2 + metrics.ascent(), label);
    }
    axisStale_ = false;
}

// Each column's row: that of the strongest bin under it, so that a carrier narrower than
// a column still shows at its level.
void SpectrumView::TraceRows(std::span<const float> levels, std::vector<int>& rows) const
{
    const int bottom = spectrumHeight_ - 1;
    rows.assign(columns_.size(), bottom);
    if (levels.size() != bins_)
        return;
    // DbScale::RowAt, without a division a column.
    const float reference = static_cast<float>(scale_.referenceDbfs);
    const float floor = static_cast<float>(scale_.BottomDbfs());
    const float rowsPerDb = static_cast<float>(bottom) / static_cast<float>(scale_.rangeDb);
    for (std::size_t x = 0; x < columns_.size(); ++x) {
        const BinRun run = columns_[x];
        if (run.first == run.end)
            continue;
        float strongest = levels[run.first];
        for (std::uint32_t i = run.first + 1; i < run.end; ++i)
            strongest = std::max(strongest, levels[i]);
        if (!(strongest > floor))
            continue;
        const float row = (reference - strongest) * rowsPerDb + 0.5f;
        rows[x] = row <= 0 ? 0 : std::min(bottom, static_cast<int>(row));
    }
}

// The line through the columns' rows, joined column to column by a run of one pixel's
// width from the row before: the pixels a one-pixel line covers. Written straight into
// the picture: Qt's polyline through the same points blends each pixel of a jagged noise
// trace as a span of its own, and cost five times the rest of the drawing. Each column's
// rows are noted, for the next frame to put the background back under them.
void SpectrumView::PlotTrace(const std::vector<int>& rows, QRgb colour)
{
    const qsizetype stride = spectrumPicture_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    auto* pixels = reinterpret_cast<QRgb*>(spectrumPicture_.bits());
    const int width = std::min(spectrumPicture_.width(), static_cast<int>(rows.size()));
    plotted_.resize(static_cast<std::size_t>(spectrumPicture_.width()), {spectrumHeight_, -1});
    for (int x = 0; x < width; ++x) {
        const int y = rows[static_cast<std::size_t>(x)];
        const int before = x > 0 ? rows[static_cast<std::size_t>(x) - 1] : y;
        const int top = before < y ? before + 1 : y;
        const int low = before > y ? before - 1 : y;
        for (int row = top; row <= low; ++row)
            pixels[row * stride + x] = colour;
        auto& [first, last] = plotted_[static_cast<std::size_t>(x)];
        first = std::min(first, top);
        last = std::max(last, low);
    }
}

void SpectrumView::DrawSpectrum()
{
    if (spectrumPicture_.size() != scalePicture_.size() || backgroundNew_) {
        if (spectrumPicture_.size() == scalePicture_.size())
            std::memcpy(spectrumPicture_.bits(), scalePicture_.constBits(), static_cast<std::size_t>(scalePicture_.sizeInBytes()));
        else
            spectrumPicture_ = scalePicture_.copy();
        plotted_.assign(static_cast<std::size_t>(spectrumPicture_.width()), {spectrumHeight_, -1});
        backgroundNew_ = false;
    } else {
        // Only where the lines were: the rest is the background still.
        const qsizetype stride = spectrumPicture_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
        auto* pixels = reinterpret_cast<QRgb*>(spectrumPicture_.bits());
        const auto* background = reinterpret_cast<const QRgb*>(scalePicture_.constBits());
        for (std::size_t x = 0; x < plotted_.size(); ++x) {
            auto& [first, last] = plotted_[x];
            for (int row = first; row <= last; ++row)
                pixels[row * stride + static_cast<qsizetype>(x)] = background[row * stride + static_cast<qsizetype>(x)];
            first = spectrumHeight_;
            last = -1;
        }
    }
    if (trace_.PeakHold() && !trace_.Peaks().empty()) {
        TraceRows(trace_.Peaks(), rows_);
        PlotTrace(rows_, PeakColour.rgb());
    }
    if (!trace_.Average().empty()) {
        TraceRows(trace_.Average(), rows_);
        PlotTrace(rows_, AverageColour.rgb());
    }
    spectrumStale_ = false;
}

// The receiver's number in a box at the top, right of its dial (left of it at the right
// edge); the chosen one's filled in the dial's colour, the others' outlined in theirs.
void SpectrumView::DrawReceiverNumber(QPainter& p, int number, double x, bool chosen)
{
    if (x < 0 || x >= width())
        return;
    const QFontMetrics metrics = fontMetrics();
    const QString text = QString::number(number);
    const int w = metrics.horizontalAdvance(text) + 6;
    const int h = metrics.height() + 2;
    int left = static_cast<int>(x) + 2;
    if (left + w > width())
        left = static_cast<int>(x) - 1 - w;
    const QRect box(left, 2, w, h);
    const QColor colour = chosen ? DialColour : OtherDialColour;
    if (chosen) {
        p.fillRect(box, colour);
        p.setPen(Background);
    } else {
        p.fillRect(box, Background);
        p.setPen(colour);
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }
    p.setFont(font());
    p.drawText(box, Qt::AlignCenter, text);
}

void SpectrumView::paintEvent(QPaintEvent*)
{
    if (scaleStale_)
        DrawScale();
    if (spectrumStale_)
        DrawSpectrum();
    if (axisStale_)
        DrawAxis();
    QPainter p(this);
    p.drawImage(0, 0, spectrumPicture_);
    p.drawImage(0, spectrumHeight_, axisPicture_);
    waterfall_.Draw(p, 0, spectrumHeight_ + axisHeight_);

    // The local oscillator (dashed) and the dial (solid), through both pictures.
    const int h = height();
    const double lo = view_.XAt(tuning_.loHz);
    if (lo >= 0 && lo < width()) {
        for (int y = 0; y < h; y += 8)
            p.fillRect(static_cast<int>(lo), y, 1, 4, LocalOscillatorColour);
    }
    for (const ReceiverMark& other : others_) {
        const double x = std::floor(view_.XAt(other.dialHz));
        p.fillRect(QRect(static_cast<int>(x), 0, 1, h), OtherDialColour);
        DrawReceiverNumber(p, other.number, x, false);
    }
    const double dial = std::floor(view_.XAt(tuning_.dialHz));
    p.fillRect(QRect(static_cast<int>(dial), 0, 1, h), DialColour);
    if (!others_.empty())
        DrawReceiverNumber(p, chosen_, dial, true);
    if (hasFocus()) {
        const QColor focus = palette().highlight().color();
        const int w = width();
        p.fillRect(0, 0, w, 2, focus);
        p.fillRect(0, h - 2, w, 2, focus);
        p.fillRect(0, 2, 2, h - 4, focus);
        p.fillRect(w - 2, 2, 2, h - 4, focus);
    }
}

}  // namespace varnox
