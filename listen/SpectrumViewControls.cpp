// What the listener does with the spectrum view, and what a screen reader hears of it: the mouse, the wheel, the keys, the menu.
#include "listen/SpectrumView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace varnox {

namespace {

// The averaging a key steps through: off, then doubling up to a second and a quarter.
constexpr int AveragingSteps[] = {1, 2, 4, 8, 16, 32};

QString Khz(double hz, int decimals) { return QString::number(hz / 1000.0, 'f', decimals); }

// The span as a listener says it: "3 kHz", "2.8 kHz" (44.1 kHz / 16), "192 kHz".
QString SpanKhz(double hz)
{
    const double khz = hz / 1000.0;
    return QString::number(khz, 'f', std::abs(khz - std::round(khz)) < 0.05 ? 0 : 1) + QStringLiteral(" kHz");
}

// A slider to assistive technology, its value the dial in kHz, moved by the arrows as a
// slider's by its steps; a value set from outside tunes there.
class AccessibleSpectrum final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleSpectrum(SpectrumView* view) : QAccessibleWidget(view, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Khz(View()->Tuning().dialHz, 3) + QStringLiteral(" kHz");
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return View()->Tuning().dialHz / 1000.0; }
    QVariant minimumValue() const override { return (View()->Tuning().loHz - View()->SampleRate() / 2.0) / 1000.0; }
    QVariant maximumValue() const override { return (View()->Tuning().loHz + View()->SampleRate() / 2.0) / 1000.0; }
    QVariant minimumStepSize() const override { return SpectrumView::StepHz / 1000.0; }
    void setCurrentValue(const QVariant& value) override { emit View()->dialWanted(std::round(value.toDouble() * 1000)); }

private:
    SpectrumView* View() const { return static_cast<SpectrumView*>(widget()); }
};

QAccessibleInterface* SpectrumInterface(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<SpectrumView*>(object))
        return new AccessibleSpectrum(view);
    return nullptr;
}

const QString Keys = QStringLiteral(
    "Arrows step the dial by 100 Hz, Page Up and Page Down by 1 kHz, a click tunes there. "
    "Plus and minus zoom around the dial, 0 shows the whole passband. "
    "Shift with Up or Down moves the reference level, Ctrl with Up or Down narrows or widens the range. "
    "A lengthens the averaging, Shift+A shortens it, P holds the peaks, R clears them, "
    "C puts the waterfall's colours on the noise or on the scale. The menu key offers the same.");

}  // namespace

void SpectrumView::InstallAccessibleInterface()
{
    // Qt keeps a factory only once, however often it is installed.
    QAccessible::installFactory(&SpectrumInterface);
}

// --- What a screen reader is told ---

QString SpectrumView::Said(Part part) const
{
    switch (part) {
    case Part::Span:
        return zoom_ == 0 ? QStringLiteral("the whole passband, ") + SpanKhz(sampleRate_)
                          : QStringLiteral("span ") + SpanKhz(view_.spanHz) + QStringLiteral(" around the dial");
    case Part::Scale:
        return QStringLiteral("scale %1 to %2 dBFS")
            .arg(QString::fromStdString(DbLabel(scale_.referenceDbfs)), QString::fromStdString(DbLabel(scale_.BottomDbfs())));
    case Part::Averaging:
        return trace_.Averaging() == 1 ? QStringLiteral("averaging off")
                                       : QStringLiteral("averaging %1 frames").arg(trace_.Averaging());
    case Part::PeakHold: return trace_.PeakHold() ? QStringLiteral("peak hold on") : QStringLiteral("peak hold off");
    case Part::Colours:
        return coloursFollowNoise_ ? QStringLiteral("colours follow the noise") : QStringLiteral("colours follow the scale");
    case Part::PeaksCleared: return QStringLiteral("peaks cleared");
    }
    return {};
}

// Orca speaks a changed description of the control that has the focus: what a key changed
// comes first, then the rest of what is in force. The keys are read with the rest when the
// focus arrives, and put back when it leaves, so that the next visit hears them again.
void SpectrumView::Describe(std::optional<Part> changed)
{
    const bool told = changed && hasFocus();
    QStringList parts;
    for (Part part : {Part::Span, Part::Scale, Part::Averaging, Part::PeakHold, Part::Colours})
        if (!told || part != *changed)
            parts << Said(part);
    QString text = told ? Said(*changed) + QStringLiteral("; ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.')
                        : parts.join(QStringLiteral(", ")) + QStringLiteral(". ") + Keys;
    text[0] = text[0].toUpper();
    if (text != accessibleDescription())
        setAccessibleDescription(text);
}

void SpectrumView::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void SpectrumView::focusOutEvent(QFocusEvent* event)
{
    Describe(std::nullopt);
    update();
    QWidget::focusOutEvent(event);
}

void SpectrumView::StepAveraging(int direction)
{
    const int now = trace_.Averaging();
    int next = now;
    if (direction > 0) {
        const auto* above = std::upper_bound(std::begin(AveragingSteps), std::end(AveragingSteps), now);
        next = above != std::end(AveragingSteps) ? *above : now;
    } else {
        const auto* atOrAbove = std::lower_bound(std::begin(AveragingSteps), std::end(AveragingSteps), now);
        next = atOrAbove != std::begin(AveragingSteps) ? *(atOrAbove - 1) : now;
    }
    SetAverageFrames(next);
}

// --- Mouse and keys ---

void SpectrumView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton)
        emit dialWanted(std::round(view_.ColumnHz(static_cast<int>(std::floor(event->position().x()))) / 10.0) * 10.0);
}

// Over the pictures the wheel tunes; over the kHz axis it zooms, as Ctrl with the wheel
// does anywhere; over the level labels it moves the reference, or with Ctrl the range.
void SpectrumView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // A touchpad sends a notch in pieces.
    wheelEighths_ += event->angleDelta().y();
    const int notches = wheelEighths_ / 120;
    wheelEighths_ -= notches * 120;
    if (notches == 0)
        return;
    const QPointF at = event->position();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (at.y() < spectrumHeight_ && at.x() < levelColumn_) {
        if (ctrl)
            SetRangeDb(scale_.rangeDb - notches * RangeStepDb);
        else
            SetReferenceDbfs(scale_.referenceDbfs + notches * ReferenceStepDb);
    } else if (ctrl || (at.y() >= spectrumHeight_ && at.y() < spectrumHeight_ + axisHeight_)) {
        SetZoom(zoom_ + notches);
    } else {
        Step(notches * StepHz);
    }
}

void SpectrumView::Step(int hz) { emit dialWanted(tuning_.dialHz + hz); }

void SpectrumView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = mods == Qt::ShiftModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    const bool plain = mods == Qt::NoModifier;
    // Zoom keys with or without Shift or Ctrl: "+" needs Shift on many keyboards.
    const bool zoomKey = !(mods & (Qt::AltModifier | Qt::MetaModifier));
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        if (plain)
            Step(-StepHz);
        else if (shift && event->key() == Qt::Key_Down)
            SetReferenceDbfs(scale_.referenceDbfs - ReferenceStepDb);
        else if (ctrl && event->key() == Qt::Key_Down)
            SetRangeDb(scale_.rangeDb + RangeStepDb);
        else
            break;
        event->accept();
        return;
    case Qt::Key_Right:
    case Qt::Key_Up:
        if (plain)
            Step(StepHz);
        else if (shift && event->key() == Qt::Key_Up)
            SetReferenceDbfs(scale_.referenceDbfs + ReferenceStepDb);
        else if (ctrl && event->key() == Qt::Key_Up)
            SetRangeDb(scale_.rangeDb - RangeStepDb);
        else
            break;
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (!plain)
            break;
        Step(event->key() == Qt::Key_PageUp ? PageStepHz : -PageStepHz);
        event->accept();
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
    case Qt::Key_0:
        if (!zoomKey)
            break;
        if (event->key() == Qt::Key_Minus)
            ZoomOut();
        else if (event->key() == Qt::Key_0)
            ZoomWhole();
        else
            ZoomIn();
        event->accept();
        return;
    case Qt::Key_A:
        if (!plain && !shift)
            break;
        StepAveraging(shift ? -1 : 1);
        event->accept();
        return;
    case Qt::Key_P:
    case Qt::Key_R:
    case Qt::Key_C:
        if (!plain)
            break;
        if (event->key() == Qt::Key_P)
            SetPeakHold(!trace_.PeakHold());
        else if (event->key() == Qt::Key_R)
            ResetPeaks();
        else
            SetColoursFollowNoise(!coloursFollowNoise_);
        event->accept();
        return;
    case Qt::Key_F10:
        // The menu key comes as a context menu event of its own where the platform has
        // one (X11); Shift+F10 is the other key for it that listeners know.
        if (!shift)
            break;
        {
            QContextMenuEvent asked(QContextMenuEvent::Keyboard, QPoint(), QPoint(), event->modifiers());
            contextMenuEvent(&asked);
        }
        event->accept();
        return;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

// Everything the keys and the wheel set, for the mouse. A popup, not a modal loop: the
// menu returns at once and its actions run as events of their own.
void SpectrumView::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("SpectrumMenu"));
    const auto item = [&](QMenu* into, const QString& text, auto act) {
        QAction* action = into->addAction(text);
        connect(action, &QAction::triggered, this, act);
        return action;
    };
    // By the mouse, where it was opened; from the keyboard the window finds a place.
    const double here = event->reason() == QContextMenuEvent::Mouse
                            ? std::round(view_.ColumnHz(static_cast<int>(std::floor(event->pos().x()))) / 10.0) * 10.0
                            : 0;
    item(menu, QStringLiteral("Add a &receiver here\tCtrl+N"), [this, here] { emit receiverWanted(here); });
    menu->addSeparator();
    item(menu, QStringLiteral("Zoom &in\t+"), [this] { ZoomIn(); })->setEnabled(zoom_ + 1 < ZoomSteps(sampleRate_));
    item(menu, QStringLiteral("Zoom &out\t-"), [this] { ZoomOut(); })->setEnabled(zoom_ > 0);
    item(menu, QStringLiteral("&Whole passband\t0"), [this] { ZoomWhole(); })->setEnabled(zoom_ > 0);
    menu->addSeparator();
    item(menu, QStringLiteral("Reference &up %1 dB\tShift+Up").arg(ReferenceStepDb),
         [this] { SetReferenceDbfs(scale_.referenceDbfs + ReferenceStepDb); });
    item(menu, QStringLiteral("Reference &down %1 dB\tShift+Down").arg(ReferenceStepDb),
         [this] { SetReferenceDbfs(scale_.referenceDbfs - ReferenceStepDb); });
    item(menu, QStringLiteral("&Narrower range\tCtrl+Up"), [this] { SetRangeDb(scale_.rangeDb - RangeStepDb); });
    item(menu, QStringLiteral("Wi&der range\tCtrl+Down"), [this] { SetRangeDb(scale_.rangeDb + RangeStepDb); });
    menu->addSeparator();
    QMenu* averaging = menu->addMenu(QStringLiteral("&Averaging"));
    auto* group = new QActionGroup(averaging);
    for (int frames : AveragingSteps) {
        QAction* action = item(averaging, frames == 1 ? QStringLiteral("&Off") : QStringLiteral("&%1 frames").arg(frames),
                               [this, frames] { SetAverageFrames(frames); });
        action->setCheckable(true);
        action->setChecked(frames == trace_.Averaging());
        group->addAction(action);
    }
    QAction* hold = item(menu, QStringLiteral("&Peak hold\tP"), [this](bool on) { SetPeakHold(on); });
    hold->setCheckable(true);
    hold->setChecked(trace_.PeakHold());
    item(menu, QStringLiteral("&Clear peaks\tR"), [this] { ResetPeaks(); })->setEnabled(trace_.PeakHold());
    QAction* noise = item(menu, QStringLiteral("Colours follow the &noise\tC"), [this](bool on) { SetColoursFollowNoise(on); });
    noise->setCheckable(true);
    noise->setChecked(coloursFollowNoise_);
    // From the keyboard, at the dial rather than wherever the pointer is.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : mapToGlobal(QPoint(std::clamp(static_cast<int>(view_.XAt(tuning_.dialHz)), 0, width() - 1),
                                               spectrumHeight_ / 3));
    menu->popup(at);
    event->accept();
}

}  // namespace varnox
