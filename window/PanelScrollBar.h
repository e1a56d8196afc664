// A horizontal scroll bar that takes the keyboard focus and answers keys the desktop way.
#pragma once

#include <QScrollBar>
#include <QString>

#include <functional>

namespace varnox {

// What assistive technology is told of a bar's position: the text the window shows for it
// and the position in the user's units (linear in the position). Unset, the position itself.
struct BarReading {
    std::function<QString()> text;
    std::function<double(int position)> units;
};

// Qt's wheel moves three lines a notch, a step the band plan does not have.
// Qt's scroll bars invert their keys (Right steps down) and stay out of the tab chain.
// These answer Left/Up with a line down, Right/Down with a line up, Page Up/Page Down
// with a page down/up, and Home/End with a jump to the ends, as desktop scroll bars do.
class PanelScrollBar final : public QScrollBar {
    Q_OBJECT

public:
    explicit PanelScrollBar(QWidget* parent);

    // Ends a press as a release would: no more repeats, the thumb no longer held.
    void LetGo();

    void SetReading(BarReading reading) { reading_ = std::move(reading); }
    QString ReadingText() const;
    double ReadingUnits(int position) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // One notch, one line step, the same as a click on an arrow.
    void wheelEvent(QWheelEvent* event) override;

private:
    int wheelEighths_ = 0;  // part of a notch left over from high-resolution wheels
    BarReading reading_;
};

}  // namespace varnox
