#include "listen/SpectrumView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace varnox {

namespace {

constexpr float FloorDbfs = -130.0f;
constexpr float TopDbfs = -10.0f;
constexpr int AxisHeight = 16;

// The waterfall's colours: dark blue for the floor through yellow to white at the top.
QRgb Heat(float dbfs)
{
    const float t = std::clamp((dbfs - FloorDbfs) / (TopDbfs - FloorDbfs), 0.0f, 1.0f);
    const int r = static_cast<int>(std::clamp(3.0f * t - 1.0f, 0.0f, 1.0f) * 255);
    const int g = static_cast<int>(std::clamp(3.0f * t - 1.5f, 0.0f, 1.0f) * 255);
    const int b = static_cast<int>(std::clamp(t < 0.5f ? 0.3f + 1.4f * t : 2.0f - 2.0f * t, 0.0f, 1.0f) * 255);
    return qRgb(r, g, b);
}

// The axis's step: the smallest of 1, 2 or 5 kHz times a power of ten that puts no more
// than a dozen marks across the band, so that their labels never run into each other.
int AxisStepHz(int sampleRate)
{
    for (long long decade = 1000;; decade *= 10)
        for (int step : {1, 2, 5})
            if (step * decade * 12 >= sampleRate)
                return static_cast<int>(step * decade);
}

}  // namespace

SpectrumView::SpectrumView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 200);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SpectrumView::SetTuning(double loHz, double dialHz, int passLowHz, int passHighHz)
{
    loHz_ = loHz;
    dialHz_ = dialHz;
    passLowHz_ = passLowHz;
    passHighHz_ = passHighHz;
    update();
}

void SpectrumView::Clear()
{
    last_.clear();
    waterfall_.fill(Qt::black);
    update();
}

void SpectrumView::resizeEvent(QResizeEvent*)
{
    const int h = std::max(1, (height() - AxisHeight) / 2);
    QImage fresh(std::max(1, width()), h, QImage::Format_RGB32);
    fresh.fill(Qt::black);
    waterfall_ = fresh;
}

void SpectrumView::AddFrame(const std::vector<float>& dbfs, int sampleRate)
{
    if (dbfs.empty() || waterfall_.isNull())
        return;
    last_ = dbfs;
    sampleRate_ = sampleRate;
    // One line a frame, the newest on top: the picture moves down by one line.
    const int w = waterfall_.width();
    const int h = waterfall_.height();
    const qsizetype stride = waterfall_.bytesPerLine();
    uchar* bits = waterfall_.bits();
    std::memmove(bits + stride, bits, stride * (h - 1));
    auto* top = reinterpret_cast<QRgb*>(bits);
    const std::size_t bins = dbfs.size();
    for (int x = 0; x < w; ++x) {
        const std::size_t from = static_cast<std::size_t>(x) * bins / w;
        const std::size_t to = std::max(from + 1, static_cast<std::size_t>(x + 1) * bins / w);
        float peak = FloorDbfs;
        for (std::size_t i = from; i < to && i < bins; ++i)
            peak = std::max(peak, dbfs[i]);
        top[x] = Heat(peak);
    }
    update();
}

double SpectrumView::XAtHz(double hz) const
{
    return (hz - loHz_ + sampleRate_ / 2.0) * width() / sampleRate_;
}

double SpectrumView::HzAtX(double x) const { return loHz_ - sampleRate_ / 2.0 + x * sampleRate_ / width(); }

void SpectrumView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int specH = height() - AxisHeight - waterfall_.height();
    p.fillRect(rect(), Qt::black);

    // The passband, then the spectrum's line over it.
    const double passLeft = XAtHz(dialHz_ + passLowHz_);
    const double passRight = XAtHz(dialHz_ + passHighHz_);
    p.fillRect(QRectF(passLeft, 0, std::max(1.0, passRight - passLeft), specH), QColor(40, 70, 110));
    if (!last_.empty()) {
        QPolygonF line;
        const std::size_t bins = last_.size();
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::min(bins - 1, static_cast<std::size_t>(x) * bins / w);
            const float t = std::clamp((last_[i] - FloorDbfs) / (TopDbfs - FloorDbfs), 0.0f, 1.0f);
            line << QPointF(x, specH - t * specH);
        }
        p.setPen(QColor(120, 230, 120));
        p.drawPolyline(line);
    }

    // The axis in kHz of the band: a mark every 5 kHz at 48 kHz, 10 at 96, 20 at 192, and
    // as many across at any other rate (1 kHz at 12, 100 at 768).
    p.fillRect(0, specH, w, AxisHeight, QColor(20, 20, 20));
    p.setPen(Qt::lightGray);
    const int tickHz = AxisStepHz(sampleRate_);
    const double first = std::ceil((loHz_ - sampleRate_ / 2.0) / tickHz) * tickHz;
    for (double hz = first; hz < loHz_ + sampleRate_ / 2.0; hz += tickHz) {
        const double x = XAtHz(hz);
        p.drawLine(QPointF(x, specH), QPointF(x, specH + 3));
        p.drawText(QRectF(x - 40, specH + 2, 80, AxisHeight - 2), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(hz / 1000.0, 'f', 0));
    }
    p.drawImage(0, specH + AxisHeight, waterfall_);

    // The local oscillator (dashed) and the dial (solid), through both pictures.
    p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DashLine));
    p.drawLine(QPointF(XAtHz(loHz_), 0), QPointF(XAtHz(loHz_), height()));
    p.setPen(QPen(QColor(255, 80, 80), 1));
    p.drawLine(QPointF(XAtHz(dialHz_), 0), QPointF(XAtHz(dialHz_), height()));
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 2));
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void SpectrumView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton)
        emit dialWanted(std::round(HzAtX(event->position().x()) / 10.0) * 10.0);
}

void SpectrumView::wheelEvent(QWheelEvent* event)
{
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        Step(notches * StepHz);
    event->accept();
}

void SpectrumView::Step(int hz) { emit dialWanted(dialHz_ + hz); }

void SpectrumView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left: Step(-StepHz); break;
    case Qt::Key_Right: Step(StepHz); break;
    case Qt::Key_Down: Step(-StepHz); break;
    case Qt::Key_Up: Step(StepHz); break;
    case Qt::Key_PageUp: Step(1000); break;
    case Qt::Key_PageDown: Step(-1000); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace varnox
