// The band as the Listen window draws it: the spectrum with its level scale, the kHz axis and the waterfall, the local oscillator, the dial and the passband marked, zoomed around the dial.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dsp/Spectrum.h"
#include "listen/DbScale.h"
#include "listen/SpectrumTrace.h"
#include "listen/ViewSpan.h"
#include "listen/WaterfallColours.h"
#include "listen/WaterfallPicture.h"

class QPainter;
class QSettings;

namespace varnox {

// Draws only; what a click, the wheel or a key asks of the tuning goes out as a wanted
// dial in Hz. What the listener sets in the view itself (scale, zoom, averaging, peak
// hold, colours) it keeps, and tells a screen reader through its accessible description;
// to assistive technology it is a slider whose value is the dial in kHz.
class SpectrumView final : public QWidget {
    Q_OBJECT

public:
    // What the listener sets in the view, to keep from one run to the next.
    struct State {
        int referenceDbfs = -10;         // the level at the spectrum's top
        int rangeDb = 120;               // from the top to the bottom
        bool coloursFollowNoise = true;  // the waterfall's colours from the noise, or from the scale
        int averageFrames = 1;           // 1: no averaging
        bool peakHold = false;
        int spanHz = 0;                  // the zoom: 0 the whole passband, otherwise the step nearest
        bool operator==(const State&) const = default;

        // Under `prefix` ("Listen/spectrum/"); what is missing keeps its default, and
        // SetState brings what is out of reach inside it.
        void Save(QSettings& settings, const QString& prefix) const;
        static State Load(const QSettings& settings, const QString& prefix);
    };

    explicit SpectrumView(QWidget* parent = nullptr);

    // Where things are, in Hz of the band: the local oscillator (the I/Q's centre), the
    // dial, and the passband's edges around the dial.
    void SetTuning(double loHz, double dialHz, int passLowHz, int passHighHz);
    // The receivers beside the one tuned above (the chosen one, numbered `chosen`), each
    // with its own dial and passband on the same local oscillator. With any there, every
    // dial carries its number; the chosen one's is drawn as the dial above, the others in
    // a colour of their own.
    struct ReceiverMark {
        int number = 0;
        double dialHz = 0;
        int passLowHz = 0;
        int passHighHz = 0;
        bool operator==(const ReceiverMark&) const = default;
    };
    void SetReceivers(int chosen, std::vector<ReceiverMark> others);
    int ChosenReceiver() const { return chosen_; }
    const std::vector<ReceiverMark>& OtherReceivers() const { return others_; }
    // A new frame: bins in dBFS from -rate/2 up to +rate/2 around the local oscillator.
    // A frame already added (the same sequence) is not added again.
    void AddFrame(const dsp::SpectrumFrame& frame);
    void AddFrame(const std::vector<float>& dbfs, int sampleRate);
    void Clear();

    State CurrentState() const;
    // Each setting brought inside its limits.
    void SetState(const State& state);

    // Setting the reference or the range puts the waterfall's colours on the scale.
    void SetReferenceDbfs(int dbfs);
    void SetRangeDb(int db);
    void SetColoursFollowNoise(bool on);
    void SetAverageFrames(int frames);
    void SetPeakHold(bool on);
    void ResetPeaks();
    void ZoomIn();
    void ZoomOut();
    void ZoomWhole();

    // What shows: the part of the band, the zoom step (0 the whole passband) and how many
    // steps the rate has, the waterfall's colour floor and ceiling in force.
    const FrequencyView& View() const { return view_; }
    int Zoom() const { return zoom_; }
    int ZoomStepsAtRate() const { return ZoomSteps(sampleRate_); }
    float ColourFloorDbfs() const;
    float ColourCeilingDbfs() const;
    const ViewTuning& Tuning() const { return tuning_; }
    int SampleRate() const { return sampleRate_; }

    // The dial's steps: an arrow key and one notch of the wheel, Page Up and Page Down.
    static constexpr int StepHz = 100;
    static constexpr int PageStepHz = 1000;
    // The scale's steps: Shift with an arrow for the reference, Ctrl with one for the range.
    static constexpr int ReferenceStepDb = 5;
    static constexpr int RangeStepDb = 10;

signals:
    void dialWanted(double hz);
    // The view's menu asks for a new receiver there (0: from the keyboard, nowhere in
    // particular).
    void receiverWanted(double hz);
    // Any setting of State changed, whoever changed it.
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum class Part { Span, Scale, Averaging, PeakHold, Colours, PeaksCleared };

    static void InstallAccessibleInterface();

    void Layout();
    void ViewMoved();
    void SetZoom(int zoom);
    void SetScale(const DbScale& scale);
    void Changed(Part part);
    void Describe(std::optional<Part> changed);
    QString Said(Part part) const;
    bool OnScreen() const;
    void Step(int hz);
    void StepAveraging(int direction);
    void DrawScale();
    void DrawAxis();
    void DrawSpectrum();
    void TraceRows(std::span<const float> levels, std::vector<int>& rows) const;
    void PlotTrace(const std::vector<int>& rows, QRgb colour);

    void DrawReceiverNumber(QPainter& p, int number, double x, bool chosen);

    ViewTuning tuning_;
    int chosen_ = 1;
    std::vector<ReceiverMark> others_;
    int sampleRate_ = 48000;
    std::size_t bins_ = 0;
    std::uint64_t lastSequence_ = 0;

    DbScale scale_;
    bool coloursFollowNoise_ = true;
    int spanHz_ = 0;  // as asked for; zoom_ is the step it is at this rate
    int zoom_ = 0;

    FrequencyView view_;
    std::vector<BinRun> columns_;
    SpectrumTrace trace_;
    NoiseFollower follower_;
    std::vector<std::uint8_t> indices_;
    WaterfallPicture waterfall_;

    // The rows of the three parts, and the width of the level labels' column.
    int spectrumHeight_ = 1;
    int axisHeight_ = 16;
    int levelColumn_ = 40;
    // The spectrum's background (passband, grid, level labels) and the kHz axis, drawn
    // again only when what they show changes; the spectrum, that background with the
    // lines over it, only when a frame came or the background changed.
    QImage scalePicture_;
    QImage spectrumPicture_;
    QImage axisPicture_;
    bool scaleStale_ = true;
    bool spectrumStale_ = true;
    bool backgroundNew_ = true;
    bool axisStale_ = true;
    // The rows each column's lines covered, first to last (none when last < first).
    std::vector<std::pair<int, int>> plotted_;
    std::vector<int> rows_;
    int wheelEighths_ = 0;
};

}  // namespace varnox
