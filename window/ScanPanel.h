// The Stations window's scan: what to scan, how long to stay on a signal, Scan and Skip, and each stop said aloud.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "scan/Scanner.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSettings;
class QShortcut;
class QSpinBox;
class QTimer;

namespace varnox {

class Announcement;
class PanelButton;

// Where the Stations window's lists come from, asked at each start.
struct ScanSources {
    std::function<ScanList()> memories;
    std::function<ScanList()> onAir;
    // The memory or the station on the air at a frequency, for a range's stop; empty for none.
    std::function<std::string(double kHz)> nameAt;
};

// A front end of the session through the scanner: a single-shot timer wakes it when the
// scanner has something due (once a dwell at the most often), never sooner. The scanner
// reads the squelch and the meter the listening measures (Session::Readings). Scan starts
// and stops (so does Escape anywhere in the window), Skip goes on (Alt+K); the choices are
// kept in the settings file and taken at each start. Closing the window stops the scan.
class ScanPanel final : public QWidget, private ScanEvents {
    Q_OBJECT

public:
    ScanPanel(Session& session, ScanSources sources, QSettings& settings, QWidget* parent);
    ~ScanPanel() override;

    // The timings the choices do not set (the dwell, the clearing), for tests to shorten.
    void SetTiming(const ScanTiming& timing) { timing_ = timing; }

    void ScanClick();  // Scan, or Stop scan while scanning
    void SkipClick();
    bool Scanning() const { return scanner_->Scanning(); }

    // The first and the last control in the reading order, for the window's tab order.
    QWidget* FirstControl() const;
    QWidget* LastControl() const;

    QComboBox* ScanWhatBox = nullptr;
    QLineEdit* ScanFromEdit = nullptr;
    QLineEdit* ScanToEdit = nullptr;
    QLineEdit* ScanStepEdit = nullptr;
    QComboBox* ScanHoldBox = nullptr;
    QSpinBox* ScanSecondsBox = nullptr;
    PanelButton* ScanButton = nullptr;
    PanelButton* SkipButton = nullptr;
    Announcement* ScanMessage = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    enum What { Memories, OnAir, Range };

    void CreateControls();
    void ShowChoices();
    void SaveChoices();
    void Start();
    // The timer set to the scanner's next due time, or stopped when nothing is due.
    void Arm();
    void Advance();
    void Scanned(bool scanning);

    void ScanTuned(const ScanStop& stop) override;
    void ScanStoppedOn(const ScanStop& stop, float dbm) override;
    void ScanEnded(ScanEnd why) override;

    Session& session_;
    ScanSources sources_;
    QSettings& settings_;
    ScanTiming timing_;
    std::unique_ptr<Scanner> scanner_;
    QTimer* timer_ = nullptr;
    QShortcut* escape_ = nullptr;
    QLabel* secondsLabel_ = nullptr;
    QString scanning_;  // what is being scanned, as said at its start
};

}  // namespace varnox
