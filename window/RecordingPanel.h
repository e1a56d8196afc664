// The Stations window's recordings at a time: when and as what to record the selected line,
// Record, and the list of what is planned, where Delete cancels one.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "demod/Mode.h"
#include "stations/RecordingQueue.h"
#include "window/UtcClock.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QTreeWidget;

namespace varnox {

class PanelButton;
class RecordingScheduler;

class RecordingPanel final : public QWidget {
    Q_OBJECT

public:
    // The line selected in the Stations list, as a recording needs it.
    struct Selected {
        double kHz = 0;
        std::string station;
        Mode mode = Mode::Am;
        std::optional<Broadcast> next;  // a schedule's line: its broadcast on now, or the next
        QStringList key;                // which line: the list is made anew every half minute
    };
    using Selection = std::function<std::optional<Selected>()>;
    using Say = std::function<void(const QString&)>;

    RecordingPanel(RecordingScheduler& scheduler, UtcClock clock, Selection selection, Say say, QWidget* parent);

    // Another line is current: a schedule's puts its next broadcast into the times; the
    // same line again (the list made anew) leaves the times the user set.
    void SelectionChanged();
    // The panel's controls in their reading order, for the window's.
    QList<QWidget*> TabOrder() const;

private:
    void RecordClick();
    void CancelClick();
    void ShowPlanned();

    RecordingScheduler& scheduler_;
    UtcClock clock_;
    Selection selection_;
    Say say_;
    QStringList filledFrom_;  // the line the times were last filled from

    QDateTimeEdit* RecordFromEdit = nullptr;
    QDateTimeEdit* RecordToEdit = nullptr;
    QComboBox* RecordFormatBox = nullptr;
    PanelButton* RecordButton = nullptr;
    QLabel* PlannedCaption = nullptr;
    QTreeWidget* PlannedList = nullptr;
    PanelButton* CancelRecordingButton = nullptr;
};

}  // namespace varnox
