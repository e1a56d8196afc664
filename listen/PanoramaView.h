// The panorama as it is drawn: the swept range as one spectrum above and a slow waterfall below (a line a sweep), the broadcast bands marked, a click or Enter on the cursor tuning there.
#pragma once

#include <QImage>
#include <QWidget>

#include "dsp/Panorama.h"

namespace varnox {

// Draws only; what a click or a key asks for goes out as a frequency in Hz.
class PanoramaView final : public QWidget {
    Q_OBJECT

public:
    explicit PanoramaView(QWidget* parent = nullptr);

    // The picture to draw as it fills, held by whoever sweeps; null: nothing swept.
    void SetPicture(const dsp::PanoramaPicture* picture);
    // The picture as it stands, as the waterfall's newest line.
    void AddWaterfallLine();
    void SetDialHz(double hz);
    // The keyboard's cursor: Left and Right move it a channel (or a two-hundredth of the
    // range, on a wide one), Page Up and Page Down ten of those, Home and End to the ends;
    // Enter tunes there.
    double CursorHz() const { return cursorHz_; }
    void SetCursorHz(double hz);
    double StepHz() const;

signals:
    void tuneWanted(double hz);
    void cursorMoved(double hz);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double HzAtX(double x) const;
    double XAtHz(double hz) const;
    // The strongest bin under each column, in dBFS.
    std::vector<float> Columns(int width) const;

    const dsp::PanoramaPicture* picture_ = nullptr;
    double lowHz_ = 130e3, highHz_ = 30e6;
    double dialHz_ = 0;
    double cursorHz_ = 0;
    QImage waterfall_;
};

}  // namespace varnox
