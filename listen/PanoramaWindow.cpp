/*
 * Runs a sweep over a chosen range, shows it, and lists the signals found beside the stations the
 * schedules give for that time. StartSweep hands the range to PanoramaSweep and lends its picture
 * to the view, which is repainted after each step. A whole sweep adds a waterfall line and
 * rebuilds the list; the end of sweeping, for whatever reason, comes back through Finished, where
 * the button and the status are put right. A click, Enter in the view or an activated row goes to
 * Tune, which ends a running sweep first. The receiver is reached through the session's gate.
 */
#include "listen/PanoramaWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>

#include "demod/SignalStrength.h"
#include "listen/PanoramaView.h"
#include "sound/ListenEngine.h"
#include "stations/BroadcastBands.h"
#include "stations/ScheduleFile.h"
#include "tuning/BandPlan.h"
#include "tuning/Frequency.h"
#include "window/Announcement.h"

namespace varnox {

namespace {

// The schedule files opened with the Stations window's Open schedule…, kept under its key.
const QString ScheduleFilesKey = QStringLiteral("Stations/scheduleFiles");

// 7012.34 becomes "7012.3 kHz"; 6075.04 rounds to 6075.0 and loses its decimal.
QString Khz(double kHz)
{
    // 6075, 7012.3: the channel, or a peak to the tenth.
    return QString::number(std::round(kHz * 10) / 10, 'f', std::fmod(std::round(kHz * 10), 10) == 0 ? 0 : 1) +
           QStringLiteral(" kHz");
}

// Used for the level text only, so that hyphens in station names stay as they are.
QString MinusSigns(QString text) { return text.replace(QLatin1Char('-'), QChar(0x2212)); }

}  // namespace

// The order matters: ranges_ is filled before CreateControls copies its names into RangeBox, and
// View must exist before DialChanged or a signal of the sweep uses it.
PanoramaWindow::PanoramaWindow(Session& session, ListenEngine& engine, PanoramaOptions options, UtcClock clock,
                               QWidget* parent)
    : QWidget(parent, Qt::Window),
      session_(session),
      engine_(engine),
      options_(std::move(options)),
      clock_(std::move(clock)),
      sweep_(std::make_unique<PanoramaSweep>(session, engine))
{
    setObjectName(QStringLiteral("PanoramaWindow"));
    setWindowTitle(QStringLiteral("Panorama"));
    // This window, left open, does not keep the program running once the last of the others is
    // closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    ranges_.push_back({QStringLiteral("Whole range, 130 kHz to 30 MHz"), AdvertisedLowestHz(), AdvertisedHighestHz()});
    for (const BroadcastBand& band : BroadcastBands)
        ranges_.push_back({QStringLiteral("%1 broadcast band, %2 to %3 kHz")
                               .arg(QString::fromLatin1(band.name.data(), static_cast<int>(band.name.size())))
                               .arg(band.lowKhz)
                               .arg(band.highKhz),
                           band.lowKhz * 1e3, band.highKhz * 1e3});
    for (const BandRow& band : BandTable) {
        // Min and Max are dial counts: KhzPerCount turns them into kHz and 1e3 into Hz. Both ends
        // are then held inside the receiver's advertised range.
        const double low = std::max(AdvertisedLowestHz(), band.Min * KhzPerCount(band.BandFactor) * 1e3);
        const double high = std::min(AdvertisedHighestHz(), band.Max * KhzPerCount(band.BandFactor) * 1e3);
        ranges_.push_back({QStringLiteral("Band %1").arg(QString::fromLatin1(band.Caption)), low, high});
    }
    CreateControls();
    LoadSchedules();
    // Registered once the controls exist, as the session's calls write to View; the call after it
    // sets the marker before the dial first moves.
    session_.AddListener(*this);
    DialChanged();
    connect(sweep_.get(), &PanoramaSweep::stepDone, this, [this](int done, int count) {
        Progress->setMaximum(count);
        Progress->setValue(done);
        // The view reads the sweep's picture through its pointer, so a repaint is enough to show
        // the new step.
        View->update();
    });
    connect(sweep_.get(), &PanoramaSweep::swept, this, &PanoramaWindow::Swept);
    connect(sweep_.get(), &PanoramaSweep::finished, this, &PanoramaWindow::Finished);
}

PanoramaWindow::~PanoramaWindow()
{
    // Taken off the session's list first: ending a sweep may retune the receiver, and DialChanged
    // must not reach a window being torn down.
    session_.RemoveListener(*this);
    View->SetPicture(nullptr);
    sweep_.reset();
}

// Builds the controls and then wires them. Widgets made without a parent get this window as theirs
// when they are laid out, and with it their owner.
void PanoramaWindow::CreateControls()
{
    auto* top = new QHBoxLayout;
    RangeBox = new QComboBox;
    RangeBox->setObjectName(QStringLiteral("RangeBox"));
    RangeBox->setAccessibleName(QStringLiteral("Range"));
    // The items keep the order of ranges_, because StartSweep uses the box's index in that vector.
    // The whole range is 0, so 5 is the fifth broadcast band; a range added in front would shift
    // it.
    for (const Range& range : ranges_)
        RangeBox->addItem(range.name);
    // 49 m, where the program starts.
    RangeBox->setCurrentIndex(5);
    auto* rangeLabel = new QLabel(QStringLiteral("&Range:"));
    rangeLabel->setBuddy(RangeBox);
    SweepButton = new QPushButton(QStringLiteral("&Sweep"));
    SweepButton->setObjectName(QStringLiteral("SweepButton"));
    SweepButton->setAccessibleDescription(QStringLiteral("Steps the receiver across the range; Escape stops"));
    RepeatBox = new QCheckBox(QStringLiteral("Sweep &again and again"));
    RepeatBox->setObjectName(QStringLiteral("RepeatBox"));
    Progress = new QProgressBar;
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setAccessibleName(QStringLiteral("Steps swept"));
    Progress->setValue(0);
    top->addWidget(rangeLabel);
    top->addWidget(RangeBox, 1);
    top->addWidget(SweepButton);
    top->addWidget(RepeatBox);
    top->addWidget(Progress);

    View = new PanoramaView;
    View->setObjectName(QStringLiteral("View"));
    View->setAccessibleName(QStringLiteral("Panorama"));
    View->setAccessibleDescription(
        QStringLiteral("Left and Right move the cursor a channel, Page Up and Page Down ten; Enter or a click tunes there"));
    CursorLabel = new QLabel;
    CursorLabel->setObjectName(QStringLiteral("CursorLabel"));
    StatusLabel = new Announcement(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setAccessibleName(QStringLiteral("Status"));

    auto* listRow = new QHBoxLayout;
    OrderBox = new QComboBox;
    OrderBox->setObjectName(QStringLiteral("OrderBox"));
    OrderBox->setAccessibleName(QStringLiteral("Order"));
    // The order of these two items counts: ShowHeard takes index 1 as by frequency.
    OrderBox->addItem(QStringLiteral("Strongest first"));
    OrderBox->addItem(QStringLiteral("By frequency"));
    auto* orderLabel = new QLabel(QStringLiteral("&Order:"));
    orderLabel->setBuddy(OrderBox);
    auto* listLabel = new QLabel(QStringLiteral("&Heard, and scheduled but not heard:"));
    HeardList = new QListWidget;
    HeardList->setObjectName(QStringLiteral("HeardList"));
    HeardList->setAccessibleName(QStringLiteral("Heard and scheduled"));
    HeardList->setAccessibleDescription(QStringLiteral("Enter tunes to the one selected"));
    listLabel->setBuddy(HeardList);
    listRow->addWidget(listLabel, 1);
    listRow->addWidget(orderLabel);
    listRow->addWidget(OrderBox);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(View, 3);
    layout->addWidget(CursorLabel);
    layout->addWidget(StatusLabel);
    layout->addLayout(listRow);
    layout->addWidget(HeardList, 2);
    resize(1100, 640);

    setTabOrder(RangeBox, SweepButton);
    setTabOrder(SweepButton, RepeatBox);
    setTabOrder(RepeatBox, View);
    setTabOrder(View, OrderBox);
    setTabOrder(OrderBox, HeardList);

    // The sweep's own state decides, not the button's caption, so the two cannot disagree on what
    // a click does.
    connect(SweepButton, &QPushButton::clicked, this, [this] { sweep_->Running() ? StopSweep() : StartSweep(); });
    // Works on a sweep under way too: it looks at the setting when it comes to its end.
    connect(RepeatBox, &QCheckBox::toggled, this, [this](bool on) { sweep_->SetRepeat(on); });
    connect(View, &PanoramaView::tuneWanted, this, &PanoramaWindow::Tune);
    connect(View, &PanoramaView::cursorMoved, this,
            [this](double hz) { CursorLabel->setText(QStringLiteral("Cursor: ") + Khz(hz / 1000)); });
    // Sorts the last whole sweep again; no new sweep is needed.
    connect(OrderBox, &QComboBox::activated, this, &PanoramaWindow::ShowHeard);
    connect(HeardList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { Tune(item->data(Qt::UserRole).toDouble()); });
}

void PanoramaWindow::LoadSchedules()
{
    // Emptied first, since the window loads again whenever it is opened: otherwise each entry
    // would be there twice.
    index_.Clear();
    scheduleProblems_.clear();
    QStringList paths;
    const QSettings settings(options_.settingsFile, QSettings::IniFormat);
    // The user's own files come first, then the CSV files of each directory by name, leaving out
    // paths already in the list.
    paths << settings.value(ScheduleFilesKey).toStringList();
    for (const QString& dir : options_.scheduleDirs)
        for (const QFileInfo& file : QDir(dir).entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
            if (!paths.contains(file.filePath()))
                paths << file.filePath();
    std::vector<Schedule> schedules;
    for (const QString& path : paths) {
        // A file that does not load leaves its error in scheduleProblems_ and does not keep the
        // others from loading.
        ScheduleLoad load = LoadScheduleFile(QFile::encodeName(path).toStdString());
        if (load.schedule)
            schedules.push_back(std::move(*load.schedule));
        else
            scheduleProblems_ << QString::fromStdString(load.error);
    }
    index_.Add(std::move(schedules));
}

// A window already open keeps the schedules it has. The focus goes to the view, so the cursor keys
// work at once.
void PanoramaWindow::OpenOrRaise()
{
    // The schedules as they are now, as the Stations window reads them when it opens.
    if (!isVisible())
        LoadSchedules();
    show();
    raise();
    activateWindow();
    View->setFocus(Qt::ActiveWindowFocusReason);
}

void PanoramaWindow::StartSweep()
{
    // A box without a selection has index -1, which becomes 0, the whole range.
    const Range& range = ranges_[static_cast<std::size_t>(std::max(0, RangeBox->currentIndex()))];
    QString why;
    if (!sweep_->Start(range.lowHz, range.highHz, RepeatBox->isChecked(), &why)) {
        StatusLabel->Announce(QStringLiteral("Cannot sweep: ") + why + QStringLiteral("."));
        return;
    }
    // A copy, so that the closing message names the range that was swept even if another has been
    // chosen meanwhile.
    swept_ = range;
    // Comes after Start, which has by then given the picture its new range. One call serves
    // repeated sweeps as well: each new picture is assigned to the same member, so the pointer
    // holds.
    View->SetPicture(&sweep_->Picture());
    Progress->setMaximum(sweep_->StepCount());
    Progress->setValue(0);
    SweepButton->setText(QStringLiteral("&Stop"));
    StatusLabel->Announce(QStringLiteral("Sweeping %1 in %2 steps: listening paused. Escape stops.")
                              .arg(range.name)
                              .arg(sweep_->StepCount()));
}

// The button and the status are not touched here: Stop emits finished, and Finished sees to them.
// Without a sweep running nothing happens.
void PanoramaWindow::StopSweep() { sweep_->Stop(); }

void PanoramaWindow::Swept()
{
    // The view still points at the picture just completed; a repeating sweep clears it as soon as
    // this handler returns.
    View->AddWaterfallLine();
    ShowHeard();
}

void PanoramaWindow::Finished(const QString& why)
{
    SweepButton->setText(QStringLiteral("&Sweep"));
    // Drops the picture of a sweep broken off half way for the last whole one. If that had another
    // range, the view changes back to it and blanks the waterfall.
    View->SetPicture(&sweep_->LastSwept());
    const QString dial = QStringLiteral("listening again at %1 kHz").arg(session_.DialHz() / 1000, 0, 'f', 3);
    // An empty reason means the sweep came to its end. "stopped" is the very text
    // PanoramaSweep::Stop passes, so the two must be changed together.
    if (why.isEmpty()) {
        const std::vector<double>& ms = sweep_->StepMs();
        double sum = 0;
        for (double each : ms) sum += each;
        StatusLabel->Announce(QStringLiteral("Swept %1 in %2 steps, %3 s (%4 ms a step); %5.")
                                  .arg(swept_.name)
                                  .arg(ms.size())
                                  .arg(sweep_->SweepSeconds(), 0, 'f', 1)
                                  .arg(ms.empty() ? 0 : std::lround(sum / static_cast<double>(ms.size())))
                                  .arg(dial));
    } else if (why == QStringLiteral("stopped")) {
        StatusLabel->Announce(QStringLiteral("Sweep stopped; ") + dial + QStringLiteral("."));
    } else {
        StatusLabel->Announce(QStringLiteral("Sweep ended: ") + why + QStringLiteral("; ") + dial + QStringLiteral("."));
    }
}

// Turns the last whole picture into rows of text: signals are searched for, matched with the
// schedules, and written out with a frequency each. It runs after each sweep and when another
// order is chosen.
void PanoramaWindow::ShowHeard()
{
    const dsp::PanoramaPicture& picture = sweep_->LastSwept();
    if (picture.Dbfs().empty())
        return;
    const ListenSettings& settings = session_.Settings();
    dsp::PanoramaSearch search;
    // Gives the search the broadcast bands and their channel raster, in Hz like the picture.
    for (const BroadcastBand& band : BroadcastBands)
        search.channels.push_back({band.lowKhz * 1e3, band.highKhz * 1e3, BroadcastRasterKhz * 1e3});
    // Without the correction every strong station's mirror shows 20 dB down: not a station.
    search.dropMirrors = settings.mirror.mode == MirrorMode::Off;
    std::vector<HeardSignal> heard;
    // The search works in Hz and dBFS, the matching in kHz and calibrated level: 6075000 Hz at -53
    // dBFS with a calibrationDb of -20 goes in as 6075 and -73.
    for (const dsp::PanoramaSignal& signal : dsp::FindPanoramaSignals(picture, search))
        heard.push_back({signal.hz / 1000, signal.channelDbfs + settings.meter.calibrationDb});
    const HeardOrder order = OrderBox->currentIndex() == 1 ? HeardOrder::ByFrequency : HeardOrder::ByLevel;
    // The clock is read now, not when the sweep ran: choosing another order an hour later matches
    // the old picture with the stations scheduled at that later time.
    const HeardListing listing =
        MatchHeard(heard, picture.LowHz() / 1000, picture.HighHz() / 1000, index_, ToUtcInstant(clock_()), order);

    // Reads "station, language, target", with empty fields left out and several stations parted by
    // semicolons.
    const auto stations = [this](const std::vector<const ScheduleEntry*>& entries) {
        QStringList names;
        for (const ScheduleEntry* e : entries) {
            QStringList parts{QString::fromUtf8(index_.Field(*e, e->station))};
            for (TextSpan span : {e->language, e->target})
                if (const std::string_view field = index_.Field(*e, span); !field.empty())
                    parts << QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size()));
            names << parts.join(QStringLiteral(", "));
        }
        return names.join(QStringLiteral("; "));
    };
    // Filled in step: the text at an index belongs to the frequency at the same index. The rows
    // not heard follow the heard ones in either order.
    QStringList texts;
    std::vector<double> hz;
    for (const HeardRow& row : listing.heard) {
        QString text = Khz(row.kHz) + QStringLiteral(", ") + MinusSigns(QString::fromStdString(SUnits(*row.dbm)));
        if (!row.stations.empty())
            text += QStringLiteral(", ") + stations(row.stations);
        texts << text;
        hz.push_back(row.kHz * 1000);
    }
    for (const HeardRow& row : listing.notHeard) {
        texts << Khz(row.kHz) + QStringLiteral(", not heard: ") + stations(row.stations);
        hz.push_back(row.kHz * 1000);
    }
    // Redrawn only when it differs, so the row under a screen reader's focus stays put.
    QStringList shown;
    for (int i = 0; i < HeardList->count(); ++i)
        shown << HeardList->item(i)->text();
    if (shown == texts)
        return;
    // Read before clear() resets it. The row number is kept, not the station: after a change in
    // the order another station may stand there.
    const int row = HeardList->currentRow();
    HeardList->clear();
    for (int i = 0; i < texts.size(); ++i) {
        auto* item = new QListWidgetItem(texts[i], HeardList);
        // The frequency in Hz travels with the item, so activating a row tunes to it without
        // reading its text back.
        item->setData(Qt::UserRole, hz[static_cast<std::size_t>(i)]);
    }
    HeardList->setCurrentRow(std::clamp(row, 0, HeardList->count() - 1));
}

void PanoramaWindow::Tune(double hz)
{
    // A tuning ends the sweep: back to where it was, then there.
    if (sweep_->Running())
        sweep_->Stop();
    // Stop has already passed the return to the dial to the gate, so this tuning is asked for
    // after it and is the one meant to last.
    session_.Gate().Run([this, hz] {
        const std::optional<Sent> sent = session_.TuneToHz(hz);
        // The receivers beside the first keep the local oscillator where it is.
        if (sent && sent->held)
            StatusLabel->Announce(QStringLiteral("Not tuned to %1 kHz: it is outside the passband the receivers in the "
                                                 "Listen window share. Remove receivers 2 to 4 there to tune to it.")
                                      .arg(QString::number(hz / 1000.0, 'f', 1)));
    });
}

// Moves the red marker and leaves the cursor alone, so tuning from elsewhere does not take away
// the keyboard's place.
void PanoramaWindow::DialChanged() { View->SetDialHz(session_.DialHz()); }

void PanoramaWindow::keyPressEvent(QKeyEvent* event)
{
    // One press stops a sweep, the next closes the window. The key also arrives from the view,
    // which passes on what it does not use.
    if (event->key() == Qt::Key_Escape) {
        if (sweep_->Running())
            StopSweep();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PanoramaWindow::closeEvent(QCloseEvent* event)
{
    // Closing hides the window, but a sweep would go on with listening paused: it is ended here
    // and the receiver goes back to its dial.
    sweep_->Stop();
    QWidget::closeEvent(event);
}

}  // namespace varnox
