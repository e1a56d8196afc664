// A horizontal scroll bar that takes the keyboard focus and answers keys the desktop way.
#pragma once

#include <QScrollBar>

namespace varnox {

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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // One notch, one line step, the same as a click on an arrow.
    void wheelEvent(QWheelEvent* event) override;

private:
    int wheelEighths_ = 0;  // part of a notch left over from high-resolution wheels
};

}  // namespace varnox
