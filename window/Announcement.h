// A line of text that a screen reader speaks whenever it changes, the focus elsewhere.
#pragma once

#include <QLabel>

namespace varnox {

// Orca speaks neither a changed name nor a changed text of a label, but it does speak a
// notification that comes into view. So the label is a notification to assistive technology,
// and each new text shows it anew. On screen it is a plain label with plain text: a file name
// like "<h1>Big.csv" is shown as it is.
class Announcement final : public QLabel {
    Q_OBJECT

public:
    explicit Announcement(QWidget* parent);

    void Announce(const QString& text);
    void Clear();
};

}  // namespace varnox
