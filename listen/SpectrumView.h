// The band as the Listen window draws it: the spectrum above, the waterfall below, in kHz of the band, with the local oscillator, the dial and the passband marked.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

namespace varnox {

// Draws only; what a click, the wheel or a key asks for goes out as a wanted dial in Hz.
class SpectrumView final : public QWidget {
    Q_OBJECT

public:
    explicit SpectrumView(QWidget* parent = nullptr);

    // Where things are, in Hz of the band: the local oscillator (the I/Q's centre), the
    // dial, and the passband's edges around the dial.
    void SetTuning(double loHz, double dialHz, int passLowHz, int passHighHz);
    // A new frame: bins in dBFS from -rate/2 up to +rate/2 around the local oscillator.
    void AddFrame(const std::vector<float>& dbfs, int sampleRate);
    void Clear();

    // The step of an arrow key and of one notch of the wheel, in Hz.
    static constexpr int StepHz = 100;

signals:
    void dialWanted(double hz);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double HzAtX(double x) const;
    double XAtHz(double hz) const;
    void Step(int hz);

    double loHz_ = 0;
    double dialHz_ = 0;
    int passLowHz_ = 0;
    int passHighHz_ = 0;
    int sampleRate_ = 48000;
    std::vector<float> last_;
    QImage waterfall_;
};

}  // namespace varnox
