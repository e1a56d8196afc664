// A horizontal scroll bar that takes the keyboard focus and answers keys the desktop way.
#pragma once

#include <QScrollBar>

namespace varnox {

// Qt's scroll bars invert their keys (Right steps down) and stay out of the tab chain.
// These answer Left/Up with a line down, Right/Down with a line up, Page Up/Page Down
// with a page down/up, and Home/End with a jump to the ends, as desktop scroll bars do.
class PanelScrollBar final : public QScrollBar {
    Q_OBJECT

public:
    explicit PanelScrollBar(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace varnox
