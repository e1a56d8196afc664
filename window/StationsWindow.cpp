#include "window/StationsWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <QPushButton>

#include "stations/ScheduleFile.h"
#include "stations/StationQuery.h"
#include "tuning/FrequencyPlan.h"
#include "window/Announcement.h"
#include "window/FrequencyInput.h"
#include "window/PanelButton.h"
#include "window/ScanPanel.h"
#include "window/StationsMessages.h"
#include "window/StationsPlacement.h"
#include "window/ScheduleFileChooser.h"
#include "window/RecordingScheduler.h"
#include "stations/RecordingQueue.h"
#include "stations/TextEncoding.h"

namespace varnox {

namespace {

const QString GeometryKey = QStringLiteral("Stations/geometry");
const QString ScheduleFilesKey = QStringLiteral("Stations/scheduleFiles");
const QString StartAtLastKey = QStringLiteral("Stations/startAtLastFrequency");

// Columns of the list, in the order EiBi's files give them; the last says whose entry it is.
enum Column { KhzColumn, TimeColumn, DaysColumn, StationColumn, ItuColumn, LanguageColumn, TargetColumn,
              // ColumnCount has to stay last: it sets the number of columns and bounds the loops
              // that compare rows. The header labels in CreateControls follow this order.
              RemarksColumn, FromColumn, ColumnCount };
constexpr int KhzRole = Qt::UserRole;
constexpr int MemoryRole = Qt::UserRole + 1;
// A schedule's entry, for its next broadcast: good until the list is made anew, which every
// change of the index is followed by.
constexpr int EntryRole = Qt::UserRole + 2;
const QString OwnMemory = QStringLiteral("My memory");

// What is on the air changes on the minute; half of it keeps the list no more than that late.
constexpr int ClockRefreshMs = 30000;

QString KhzText(double kHz)
{
    QString text = QString::fromStdString(FormatKhz(kHz));
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A station name of a megabyte would hold the window for seconds on every tuning step while
// it is listed; the file keeps it whole, the list shows the beginning.
constexpr qsizetype LongestShown = 200;

// Gives the text whole up to 200 UTF-16 units, else its first 200 and an ellipsis. A plain ASCII
// name of 1000 bytes is decoded to 804 characters, found too long and cut to 200; one of exactly
// 200 comes back unchanged.
QString Shown(std::string_view text)
{
    // No more bytes decoded than 200 characters can take (4 bytes each at most in UTF-8);
    // a sequence cut at that end lies past the 200th character and is cut away with it.
    QString shown = Utf8(text.substr(0, LongestShown * 4 + 4));
    if (shown.size() <= LongestShown)
        return shown;
    qsizetype cut = LongestShown;
    // A character outside the basic plane takes two units. If the first of them is at index 199,
    // the cut moves to 199, since half a pair is not a valid character.
    if (shown.at(cut - 1).isHighSurrogate())
        --cut;
    return shown.left(cut) + QChar(0x2026);
}

// A row read aloud cell by cell: the column's name with each, and the frequency with its unit.
void SetCell(QTreeWidgetItem* item, int column, const QString& header, const QString& text)
{
    item->setText(column, text);
    // An empty cell gets no accessible text, so no bare "Remarks: " is read without a value. The
    // frequency cell reads like "7205 kHz", the others as header and value.
    if (!text.isEmpty())
        item->setData(column, Qt::AccessibleTextRole, column == KhzColumn ? text + QStringLiteral(" kHz")
                                                                          : header + QStringLiteral(": ") + text);
}

template <typename Control>
Control* Named(Control* control, const char* name, const QString& accessibleName)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setAccessibleName(accessibleName);
    return control;
}

}  // namespace

UtcClock SystemUtcClock()
{
    // Rounded down, not to the nearest: 11:59:59.9 stays 11:59:59, so the next minute's broadcasts
    // are not listed early.
    return [] { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); };
}

StationsWindow::StationsWindow(Session& session, QWidget& mainWindow, ScheduleFileChooser& files, UtcClock clock,
                               StationsPlaces places, QWidget* parent, RecordingScheduler* recordings)
    : QWidget(parent, Qt::Window),
      session_(session),
      form_(mainWindow),
      files_(files),
      clock_(std::move(clock)),
      places_(std::move(places)),
      settings_(std::make_unique<QSettings>(places_.settingsFile, QSettings::IniFormat)),
      recordings_(recordings)
{
    setObjectName(QStringLiteral("StationsWindow"));
    setWindowTitle(QStringLiteral("Stations"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    CreateControls();
    resize(760, recordings_ != nullptr ? 620 : 460);
    restoreGeometry(settings_->value(GeometryKey).toByteArray());

    LoadMemories();
    LoadSchedules();

    // Every tuning, by any control or remote command, is one action of the session.
    session_.AddListener(*this);
    // Only while shown: a hidden window has nobody to read it, and is brought up to the
    // clock when it shows again.
    clockTimer_ = new QTimer(this);
    clockTimer_->setObjectName(QStringLiteral("ClockTimer"));
    clockTimer_->setInterval(ClockRefreshMs);
    connect(clockTimer_, &QTimer::timeout, this, &StationsWindow::Refresh);
    Refresh();

    if (recordings_ != nullptr) {
        // What the recordings said before this window was made, then as it comes.
        Messages->SayAll(recordings_->Said());
        connect(recordings_, &RecordingScheduler::said, this, [this](const QString& text) { Say(text); });
    }
}

StationsWindow::~StationsWindow()
{
    session_.RemoveListener(*this);
    if (isVisible())
        SaveGeometry();
}

void StationsWindow::CreateControls()
{
    auto* frequencyLabel = Named(new QLabel(QStringLiteral("Frequency (kHz)"), this), "FrequencyLabel",
                                 QStringLiteral("Frequency (kHz)"));
    FrequencyEdit = Named(new QLineEdit(this), "FrequencyEdit", QStringLiteral("Frequency (kHz)"));
    FrequencyEdit->setAccessibleDescription(QStringLiteral("Type a frequency in kHz and press Enter to tune"));
    frequencyLabel->setBuddy(FrequencyEdit);
    // Its text is what a screen reader reads: no fixed name in front of it.
    FrequencyMessage = new Announcement(this);
    FrequencyMessage->setObjectName(QStringLiteral("FrequencyMessage"));

    auto* widthLabel = Named(new QLabel(QStringLiteral("Within ±"), this), "WidthLabel", QStringLiteral("Within"));
    // Read as "Within, 5 kHz": the label, then the value with its unit.
    WidthBox = Named(new QSpinBox(this), "WidthBox", QStringLiteral("Within"));
    WidthBox->setAccessibleDescription(QStringLiteral("Stations listed up to this far from the tuned frequency"));
    WidthBox->setRange(0, 1000);
    WidthBox->setValue(5);
    WidthBox->setSuffix(QStringLiteral(" kHz"));
    widthLabel->setBuddy(WidthBox);
    AllTimesBox = Named(new QCheckBox(QStringLiteral("all times"), this), "AllTimesBox",
                        QStringLiteral("all times"));
    auto* searchLabel = Named(new QLabel(QStringLiteral("Search station"), this), "SearchLabel",
                              QStringLiteral("Search station"));
    SearchEdit = Named(new QLineEdit(this), "SearchEdit", QStringLiteral("Search station by name"));
    SearchEdit->setClearButtonEnabled(true);
    searchLabel->setBuddy(SearchEdit);

    ListCaption = new QLabel(this);
    ListCaption->setObjectName(QStringLiteral("ListCaption"));
    ListCaption->setTextFormat(Qt::PlainText);
    StationList = Named(new QTreeWidget(this), "StationList", QStringLiteral("Stations"));
    StationList->setColumnCount(ColumnCount);
    StationList->setHeaderLabels({QStringLiteral("kHz"), QStringLiteral("Time (UTC)"), QStringLiteral("Days"),
                                  QStringLiteral("Station"), QStringLiteral("ITU"), QStringLiteral("Language"),
                                  QStringLiteral("Target"), QStringLiteral("Remarks"), QStringLiteral("From")});
    StationList->setRootIsDecorated(false);
    StationList->setUniformRowHeights(true);
    StationList->setAllColumnsShowFocus(true);
    StationList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    StationList->header()->setStretchLastSection(true);
    ListCaption->setBuddy(StationList);

    auto* memoryLabel = Named(new QLabel(QStringLiteral("Memory name"), this), "MemoryNameLabel",
                              QStringLiteral("Memory name"));
    MemoryNameEdit = Named(new QLineEdit(this), "MemoryNameEdit", QStringLiteral("Memory name"));
    memoryLabel->setBuddy(MemoryNameEdit);
    // Enter presses the focused button, as in the main window.
    AddMemoryButton = Named(new PanelButton(QStringLiteral("Add"), this), "AddMemoryButton",
                            QStringLiteral("Add memory of the tuned frequency"));
    RenameMemoryButton = Named(new PanelButton(QStringLiteral("Rename"), this), "RenameMemoryButton",
                               QStringLiteral("Rename the selected memory"));
    DeleteMemoryButton = Named(new PanelButton(QStringLiteral("Delete"), this), "DeleteMemoryButton",
                               QStringLiteral("Delete the selected memory"));
    UndoDeleteButton = Named(new PanelButton(QStringLiteral("Undo"), this), "UndoDeleteButton",
                             QStringLiteral("Undo the delete"));
    OpenScheduleButton = Named(new PanelButton(QStringLiteral("Open schedule…"), this), "OpenScheduleButton",
                               QStringLiteral("Open schedule"));
    StartAtLastBox = Named(new QCheckBox(QStringLiteral("Start at the last frequency"), this), "StartAtLastBox",
                           QStringLiteral("Start at the last frequency"));
    StartAtLastBox->setChecked(settings_->value(StartAtLastKey, false).toBool());
    Scan = MakeScanPanel();
    Messages = new StationsMessages(this);

    auto* top = new QGridLayout;
    top->addWidget(frequencyLabel, 0, 0);
    top->addWidget(FrequencyEdit, 0, 1);
    top->addWidget(FrequencyMessage, 0, 2, 1, 3);
    top->addWidget(widthLabel, 1, 0);
    top->addWidget(WidthBox, 1, 1);
    top->addWidget(AllTimesBox, 1, 2);
    top->addWidget(searchLabel, 1, 3);
    top->addWidget(SearchEdit, 1, 4);
    top->setColumnStretch(4, 1);
    auto* memoryRow = new QHBoxLayout;
    memoryRow->addWidget(memoryLabel);
    memoryRow->addWidget(MemoryNameEdit, 1);
    memoryRow->addWidget(AddMemoryButton);
    memoryRow->addWidget(RenameMemoryButton);
    memoryRow->addWidget(DeleteMemoryButton);
    memoryRow->addWidget(UndoDeleteButton);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(OpenScheduleButton);
    // The Listen window, where the program has one to open (Ctrl+L in the main window).
    if (auto* listen = form_.findChild<QShortcut*>(QStringLiteral("ListenShortcut"))) {
        auto* button = new QPushButton(QStringLiteral("Listen…"), this);
        button->setObjectName(QStringLiteral("ListenButton"));
        button->setAccessibleName(QStringLiteral("Listen"));
        connect(button, &QPushButton::clicked, listen, &QShortcut::activated);
        fileRow->addWidget(button);
    }
    fileRow->addStretch(1);
    fileRow->addWidget(StartAtLastBox);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(ListCaption);
    page->addWidget(StationList, 1);
    page->addLayout(memoryRow);
    page->addLayout(fileRow);
    page->addWidget(Scan);
    if (recordings_ != nullptr) {
        Recordings = new RecordingPanel(
            *recordings_, clock_, [this] { return SelectedForRecording(); }, [this](const QString& text) { Say(text); },
            this);
        page->addWidget(Recordings);
        connect(StationList, &QTreeWidget::currentItemChanged, Recordings, &RecordingPanel::SelectionChanged);
    }
    page->addWidget(Messages);

    // The reading order: what the user types, what the list shows, what is done with it,
    // then the scan and the planned recordings, as they stand on the page.
    std::vector<QWidget*> order = {FrequencyEdit, WidthBox, AllTimesBox, SearchEdit, StationList, MemoryNameEdit,
                                   AddMemoryButton, RenameMemoryButton, DeleteMemoryButton, UndoDeleteButton,
                                   OpenScheduleButton, StartAtLastBox};
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    setTabOrder(StartAtLastBox, Scan->FirstControl());
    QWidget* last = Scan->LastControl();
    if (Recordings != nullptr)
        for (QWidget* control : Recordings->TabOrder()) {
            setTabOrder(last, control);
            last = control;
        }
    setTabOrder(last, Messages);

    connect(FrequencyEdit, &QLineEdit::returnPressed, this, &StationsWindow::EnterFrequency);
    connect(WidthBox, &QSpinBox::valueChanged, this, &StationsWindow::Refresh);
    connect(AllTimesBox, &QCheckBox::toggled, this, &StationsWindow::Refresh);
    connect(SearchEdit, &QLineEdit::textChanged, this, &StationsWindow::Refresh);
    connect(StationList, &QTreeWidget::itemActivated, this, &StationsWindow::EntryActivated);
    connect(AddMemoryButton, &QPushButton::clicked, this, &StationsWindow::AddMemoryClick);
    connect(RenameMemoryButton, &QPushButton::clicked, this, &StationsWindow::RenameMemoryClick);
    connect(DeleteMemoryButton, &QPushButton::clicked, this, &StationsWindow::DeleteMemoryClick);
    connect(UndoDeleteButton, &QPushButton::clicked, this, &StationsWindow::UndoDeleteClick);
    connect(OpenScheduleButton, &QPushButton::clicked, this, &StationsWindow::OpenScheduleClick);
    connect(StartAtLastBox, &QCheckBox::toggled, this, [this](bool on) {
        settings_->setValue(StartAtLastKey, on);
        SyncSettings();
    });
    // Delete on a memory in the list deletes it; Ctrl+Z brings it back (as Undo does) where
    // no text field takes the key for its own undo.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, StationList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &StationsWindow::DeleteMemoryClick);
    auto* undoKey = new QShortcut(QKeySequence::Undo, this);
    undoKey->setObjectName(QStringLiteral("UndoDeleteShortcut"));
    connect(undoKey, &QShortcut::activated, this, &StationsWindow::UndoDeleteClick);
}

ScanPanel* StationsWindow::MakeScanPanel()
{
    ScanSources sources;
    sources.memories = [this] { return ScanList::Memories(memories_.Memories()); };
    sources.onAir = [this] { return ScanList::OnAir(index_, ToUtcInstant(clock_())); };
    // A range's stop named by the memory or the station on the air there, as the list
    // would show it first.
    sources.nameAt = [this](double kHz) {
        const std::vector<Memory> memories = memories_.Memories();
        StationQuery query;
        query.kHz = kHz;
        query.widthKhz = 0.0005;
        query.when = ToUtcInstant(clock_());
        const StationListing listing = ListStations(memories, index_, query);
        if (listing.rows.empty())
            return std::string();
        const StationRow& row = listing.rows.front();
        return row.memory != nullptr ? row.memory->name : std::string(index_.Field(*row.entry, row.entry->station));
    };
    return new ScanPanel(session_, std::move(sources), *settings_, this);
}

// Needs no window: it opens the settings file for itself, so the answer can be had before there is
// one. With no file or no such key the answer is false.
bool StationsWindow::StartAtLastFrequency(const QString& settingsFile)
{
    return QSettings(settingsFile, QSettings::IniFormat).value(StartAtLastKey, false).toBool();
}

// Shows the window or brings it to the front, with the frequency selected for typing over. The
// first showing uses what the constructor loaded.
void StationsWindow::OpenOrRaise()
{
    // Both tests are needed: minimising can deliver a hide event too, and then reloadOnShow_ is
    // set while isVisible() still holds.
    if (!isVisible() && reloadOnShow_) {
        // Closed and opened again: files may have come or gone, or changed, meanwhile.
        reloadOnShow_ = false;
        LoadMemories();
        LoadSchedules();
        Refresh();
    }
    // The window is placed by code at most once, and not at all over a saved place. After that it
    // stays where the user moved it.
    if (!placed_ && settings_->value(GeometryKey).isNull())
        PlaceBesideMainWindow();
    placed_ = true;
    show();
    raise();
    activateWindow();
    FrequencyEdit->setFocus(Qt::ActiveWindowFocusReason);
    FrequencyEdit->selectAll();
}

void StationsWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Covers activation by other means than OpenOrRaise too, such as the window switcher: typing
    // then starts a new frequency. isActiveWindow() leaves out the same event on losing
    // activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FrequencyEdit->setFocus(Qt::ActiveWindowFocusReason);
        FrequencyEdit->selectAll();
    }
}

void StationsWindow::closeEvent(QCloseEvent* event)
{
    SaveGeometry();
    QWidget::closeEvent(event);
}

void StationsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (clockTimer_->isActive())
        return;
    // What went on or off the air while hidden.
    if (std::chrono::floor<std::chrono::minutes>(clock_()) != refreshedMinute_)
        Refresh();
    clockTimer_->start();
}

void StationsWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    clockTimer_->stop();
    reloadOnShow_ = true;
}

void StationsWindow::PlaceBesideMainWindow()
{
    const QScreen* screen = form_.screen() != nullptr ? form_.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    // The frame's margins are known only once shown; those of the main window stand in.
    const QMargins frame(form_.geometry().left() - form_.frameGeometry().left(),
                         form_.geometry().top() - form_.frameGeometry().top(),
                         form_.frameGeometry().right() - form_.geometry().right(),
                         form_.frameGeometry().bottom() - form_.geometry().bottom());
    // With borders of 4 and a title bar of 30 the margins are 4, 30, 4 and 4, and 760 x 460 grows
    // to 768 x 494. PlaceStations works with outer sizes; without the margins the two frames could
    // overlap.
    const QSize outer = size().grownBy(frame);
    move(PlaceStations(form_.frameGeometry(), outer, screen->availableGeometry()));
}

void StationsWindow::SaveGeometry()
{
    settings_->setValue(GeometryKey, saveGeometry());
    SyncSettings();
}

void StationsWindow::SyncSettings()
{
    settings_->sync();
    if (settings_->status() == QSettings::NoError || settingsWarned_)
        return;
    // Said once: every later change would fail the same way.
    settingsWarned_ = true;
    Say(QStringLiteral("Cannot save the settings in %1: \"Start at the last frequency\", the schedules "
                       "opened and this window's place will not be kept")
            .arg(places_.settingsFile));
}

void StationsWindow::Say(const QString& text) { Messages->Say(text); }

void StationsWindow::EnterFrequency()
{
    const auto kHz = ParseKhzInput(FrequencyEdit->text(), QLocale());
    if (!kHz) {
        FrequencyMessage->Announce(QStringLiteral("Not a frequency in kHz"));
    } else if (!TuneToKhz(*kHz, true)) {
        FrequencyMessage->Announce(QStringLiteral("Out of the receiver's range"));
    }
    // Selected, so the next frequency is typed over it.
    FrequencyEdit->selectAll();
}

void StationsWindow::AnnounceTuned(double kHz)
{
    // Where the receiver listens now: the dial, to the Hz, while listening.
    const QString tuned = KhzText(session_.DialHz() / 1000);
    // The counts of a band step by more than a kHz at its ends, and the lowest and highest
    // frequencies are the band table's: say so when the receiver could not go exactly there.
    if (tuned == KhzText(kHz))
        FrequencyMessage->Announce(QStringLiteral("Tuned to %1 kHz").arg(tuned));
    else
        FrequencyMessage->Announce(QStringLiteral("Tuned to %1 kHz, the nearest to %2 kHz").arg(tuned, KhzText(kHz)));
}

bool StationsWindow::TuneToKhz(double kHz, bool sayTuned)
{
    const double hz = kHz * 1000;
    if (!InAdvertisedRange(hz))
        return false;
    // As the remote set-frequency: the session plans it when it runs, against the state
    // then in force; what it did is said once it has run, its boxes closed.
    session_.Gate().Run([this, hz, kHz, sayTuned] {
        const std::optional<Sent> sent = session_.TuneToHz(hz);
        if (sent && sent->held)
            AnnounceHeld(kHz);
        else if (sayTuned)
            AnnounceTuned(kHz);
    });
    return true;
}

void StationsWindow::AnnounceHeld(double kHz)
{
    // The receivers beside the first share its local oscillator: it stays, and so does the dial.
    FrequencyMessage->Announce(QStringLiteral("Not tuned to %1 kHz: it is outside the passband the receivers in "
                                              "the Listen window share. Remove receivers 2 to 4 there to tune to it; "
                                              "still at %2 kHz")
                                   .arg(KhzText(kHz), KhzText(session_.DialHz() / 1000)));
}

void StationsWindow::ActionEnded()
{
    if (session_.DialHz() != shownHz_)
        Refresh();
}

// Success is not announced here: the list and its caption follow once the action has ended and the
// frequency has changed. A row outside the receiver's range changes nothing, so that is said.
void StationsWindow::EntryActivated(QTreeWidgetItem* item)
{
    if (item == nullptr)
        return;
    const double kHz = item->data(KhzColumn, KhzRole).toDouble();
    if (!TuneToKhz(kHz))
        FrequencyMessage->Announce(QStringLiteral("Out of the receiver's range"));
}

void StationsWindow::Refresh()
{
    shownHz_ = session_.DialHz();
    const double kHz = shownHz_ / 1000;
    const QString search = SearchEdit->text().trimmed();
    const std::string searched = search.toStdString();
    const std::vector<Memory> memories = memories_.Memories();
    StationQuery query;
    query.kHz = kHz;
    query.widthKhz = WidthBox->value();
    query.allTimes = AllTimesBox->isChecked();
    query.search = searched;
    const std::chrono::sys_seconds now = clock_();
    query.when = ToUtcInstant(now);
    refreshedMinute_ = std::chrono::floor<std::chrono::minutes>(now);
    const StationListing listing = ListStations(memories, index_, query);
    const std::vector<StationRow>& rows = listing.rows;
    const QString around = QStringLiteral("Within %1 kHz of %2 kHz").arg(WidthBox->value()).arg(KhzText(kHz));
    switch (listing.kind) {
    case StationListing::Kind::Named:
        ListCaption->setText(QStringLiteral("Stations named like \"%1\", all frequencies and times").arg(search));
        break;
    case StationListing::Kind::Near:
        ListCaption->setText(around + QStringLiteral(", all times"));
        break;
    case StationListing::Kind::OnAirNear:
        ListCaption->setText(around + QStringLiteral(", on the air at %1%2 UTC")
                                          .arg(listing.utcMinute / 60, 2, 10, QLatin1Char('0'))
                                          .arg(listing.utcMinute % 60, 2, 10, QLatin1Char('0')));
        break;
    }

    // The current row stays current where it is still listed, so Enter after Enter works.
    const QTreeWidgetItem* current = StationList->currentItem();
    QStringList currentKey;
    if (current != nullptr)
        for (int c = 0; c < ColumnCount; ++c)
            currentKey << current->text(c);
    StationList->clear();
    QList<QTreeWidgetItem*> items;
    QTreeWidgetItem* keep = nullptr;
    const QTreeWidgetItem* header = StationList->headerItem();
    for (const StationRow& row : rows) {
        auto* item = new QTreeWidgetItem;
        const auto cell = [&](int column, const QString& text) { SetCell(item, column, header->text(column), text); };
        item->setData(KhzColumn, KhzRole, row.kHz);
        cell(KhzColumn, KhzText(row.kHz));
        item->setTextAlignment(KhzColumn, Qt::AlignRight | Qt::AlignVCenter);
        if (row.memory != nullptr) {
            item->setData(KhzColumn, MemoryRole, static_cast<qulonglong>(row.memory->id));
            cell(StationColumn, Shown(row.memory->name));
            cell(FromColumn, OwnMemory);
        } else {
            const ScheduleEntry& e = *row.entry;
            item->setData(KhzColumn, EntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(row.entry)));
            cell(TimeColumn, Shown(index_.Field(e, e.time)));
            cell(DaysColumn, Shown(index_.Field(e, e.dayText)));
            cell(StationColumn, Shown(index_.Field(e, e.station)));
            cell(ItuColumn, Shown(index_.Field(e, e.itu)));
            cell(LanguageColumn, Shown(index_.Field(e, e.language)));
            cell(TargetColumn, Shown(index_.Field(e, e.target)));
            cell(RemarksColumn, Shown(index_.Field(e, e.remarks)));
            cell(FromColumn, sourceNames_[e.source]);
        }
        if (keep == nullptr && !currentKey.isEmpty()) {
            bool same = true;
            for (int c = 0; c < ColumnCount && same; ++c)
                same = item->text(c) == currentKey[c];
            if (same)
                keep = item;
        }
        items << item;
    }
    StationList->addTopLevelItems(items);
    // Always a current row where there is one, so the list's focus lands on a row a screen
    // reader reads, also when a single station matches.
    if (keep == nullptr && !items.isEmpty())
        keep = items.first();
    if (keep != nullptr)
        StationList->setCurrentItem(keep, 0, QItemSelectionModel::NoUpdate);
    const QString count = items.size() == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(items.size());
    ListCaption->setText(ListCaption->text() + QStringLiteral(": ") + count);
    StationList->setAccessibleName(QStringLiteral("Stations, %1").arg(count));
}

// Two kinds of trouble are kept apart: a file that cannot be read gives its error and ends here,
// while a readable one with unread parts is used and those parts are reported.
void StationsWindow::LoadMemories()
{
    const MemoryLoad load = ReadMemoryFile(QFile::encodeName(places_.memoriesFile).toStdString());
    memories_ = load.book;
    if (!load.read) {
        Say(QString::fromStdString(load.error) +
            QStringLiteral(". Your memories are left as they are; Add, Rename and Delete wait until the file can be read"));
        return;
    }
    if (load.book.Unread().count > 0)
        Say(QFileInfo(places_.memoriesFile).fileName() + QStringLiteral(": ") +
            QString::fromStdString(load.book.Unread().Text()));
}

// Collects the paths first, those the user opened before those in the folders, then reads them and
// adds them in one batch. The canonical path tells files apart, so a file and a link to it are
// read once, under the path met first.
void StationsWindow::LoadSchedules()
{
    // Read afresh: the folders as they are now, each file once.
    index_.Clear();
    sourceNames_.clear();
    sources_.clear();
    QStringList paths;
    QSet<QString> seen;  // a folder may hold tens of thousands
    const auto add = [&](const QFileInfo& file) {
        // A broken link has no canonical path; it is reported by its own.
        const QString key = file.canonicalFilePath().isEmpty() ? file.absoluteFilePath() : file.canonicalFilePath();
        if (seen.contains(key))
            return;
        seen.insert(key);
        paths << file.filePath();
    };
    for (const QString& path : settings_->value(ScheduleFilesKey).toStringList())
        add(QFileInfo(path));
    for (const QString& dir : places_.scheduleDirs) {
        // Everything named *.csv, not only regular files: a folder, a pipe or a broken link
        // is said, not passed over.
        const QDir folder(dir);
        const auto entries = folder.entryInfoList({QStringLiteral("*.csv")},
                                                  QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& file : entries)
            add(file);
    }
    QStringList said;
    std::vector<Schedule> schedules;
    for (const QString& path : paths) {
        std::optional<Schedule> schedule = ReadScheduleFile(path, said);
        // A file that failed gets no number, so the numbers match the positions in schedules: of
        // three files with the second broken, the others get 0 and 1.
        if (!schedule)
            continue;
        sources_.insert(QFileInfo(path).canonicalFilePath(), static_cast<std::uint32_t>(sourceNames_.size()));
        sourceNames_.push_back(QFileInfo(path).fileName());
        schedules.push_back(std::move(*schedule));
    }
    index_.Add(std::move(schedules));
    Messages->SayAll(said);
}

// Appends to said instead of speaking, so a caller with many files can hand over the messages in
// one batch. No value means that the file gave no schedule; one with unread parts is still
// returned, with a note in said.
std::optional<Schedule> StationsWindow::ReadScheduleFile(const QString& path, QStringList& said)
{
    ScheduleLoad load = varnox::LoadScheduleFile(QFile::encodeName(path).toStdString());
    if (!load.schedule) {
        said << QString::fromStdString(load.error);
        return std::nullopt;
    }
    if (load.schedule->unread.count > 0)
        said << QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromStdString(load.schedule->unread.Text());
    return std::move(load.schedule);
}

void StationsWindow::OpenScheduleClick()
{
    QString path;
    {
        // A modal loop outside any action: what it delivers waits until it has closed.
        ActionGate::NestedLoop dialog(session_.Gate());
        path = files_.ChooseScheduleFile(this);
    }
    if (path.isEmpty())
        return;
    QStringList said;
    std::optional<Schedule> schedule = ReadScheduleFile(path, said);
    Messages->SayAll(said);
    if (!schedule)
        return;
    const std::size_t entries = schedule->entries.size();
    // Opened again: the newer reading stands in for the old one.
    const QString key = QFileInfo(path).canonicalFilePath();
    if (const auto known = sources_.constFind(key); known != sources_.constEnd()) {
        index_.Replace(*known, std::move(*schedule));
    } else {
        sources_.insert(key, index_.Add(std::move(*schedule)));
        sourceNames_.push_back(QFileInfo(path).fileName());
    }
    QStringList remembered = settings_->value(ScheduleFilesKey).toStringList();
    if (!remembered.contains(path)) {
        remembered << path;
        settings_->setValue(ScheduleFilesKey, remembered);
        SyncSettings();
    }
    Say(QStringLiteral("%1: %2 entries").arg(QFileInfo(path).fileName()).arg(entries));
    Refresh();
}

// Goes by the current row and gives a copy, which stays usable while ChangeMemories replaces
// memories_ and rebuilds the list. No row, a schedule row or an id no longer in memories_ gives no
// value.
std::optional<Memory> StationsWindow::SelectedMemory() const
{
    const QTreeWidgetItem* item = StationList->currentItem();
    const std::size_t id = item == nullptr ? 0 : item->data(KhzColumn, MemoryRole).toULongLong();
    for (const Memory& memory : memories_.Memories())
        if (id != 0 && memory.id == id)
            return memory;
    return std::nullopt;
}

// Carries out one change on the memory file and takes over the result. failed begins the message
// when it goes wrong; change returns an empty string, or the reason it declined. True means no
// error, and the callers report success only then.
bool StationsWindow::ChangeMemories(const QString& failed, const MemoryChange& change)
{
    QDir().mkpath(QFileInfo(places_.memoriesFile).absolutePath());
    const MemoryLoad load = ChangeMemoryFile(QFile::encodeName(places_.memoriesFile).toStdString(), change);
    // What the file holds now, another instance's memories included; when it could not be
    // read, what was listed stays listed.
    if (load.read)
        memories_ = load.book;
    if (!load.error.empty())
        Say(failed + QStringLiteral(": ") + QString::fromStdString(load.error));
    // Refreshed after a failure too, since the file may have been read with other contents than
    // the list showed.
    Refresh();
    return load.error.empty();
}

namespace {

// A std::string and not a literal: the lambdas below return either this or std::string(), and
// return type deduction needs the same type from both.
const std::string ChangedElsewhere =
    "that memory was changed or deleted by another instance of the program; the list now shows the file";

}  // namespace

void StationsWindow::AddMemoryClick()
{
    const QString name = MemoryNameEdit->text().trimmed();
    if (name.isEmpty()) {
        Say(QStringLiteral("Type a name for the memory first"));
        return;
    }
    // Where the demodulator listens, which may lie between whole kHz; the readout when not
    // listening.
    const double kHz = session_.DialHz() / 1000;
    const std::string text = name.toStdString();
    if (ChangeMemories(QStringLiteral("Memory not added"), [&](MemoryBook& book) {
            book.Add(kHz, text);
            return std::string();
        }))
        Say(QStringLiteral("Memory %1 added at %2 kHz").arg(name, KhzText(kHz)));
}

void StationsWindow::RenameMemoryClick()
{
    const std::optional<Memory> memory = SelectedMemory();
    const QString name = MemoryNameEdit->text().trimmed();
    if (!memory || name.isEmpty()) {
        Say(QStringLiteral("Select one of your memories and type its new name first"));
        return;
    }
    const std::string text = name.toStdString();
    if (ChangeMemories(QStringLiteral("Memory not renamed"), [&](MemoryBook& book) {
            // Looked up again in the book handed in, as another instance may have changed the file
            // since the list was made; 0 means not found.
            const std::size_t id = book.Find(*memory);
            if (id == 0)
                return ChangedElsewhere;
            book.Rename(id, text);
            return std::string();
        }))
        Say(QStringLiteral("Memory renamed %1").arg(name));
}

void StationsWindow::DeleteMemoryClick()
{
    const std::optional<Memory> memory = SelectedMemory();
    if (!memory) {
        Say(QStringLiteral("Select one of your memories first"));
        return;
    }
    // Filled inside the change but kept only when ChangeMemories reports success, so a failed
    // delete leaves the earlier Undo in force.
    RemovedMemory removed;
    if (ChangeMemories(QStringLiteral("Memory not deleted"), [&](MemoryBook& book) {
            const std::size_t id = book.Find(*memory);
            if (id == 0)
                return ChangedElsewhere;
            book.Remove(id, &removed);
            return std::string();
        })) {
        deleted_ = removed;
        deletedName_ = QString::fromStdString(memory->name);
        Say(QStringLiteral("Memory %1 deleted; Undo or Ctrl+Z brings it back").arg(deletedName_));
    }
}

void StationsWindow::UndoDeleteClick()
{
    if (!deleted_) {
        Say(QStringLiteral("No deleted memory to bring back"));
        return;
    }
    const RemovedMemory removed = *deleted_;
    if (ChangeMemories(QStringLiteral("Memory %1 not brought back").arg(deletedName_), [&](MemoryBook& book) {
            if (book.Restore(removed) == 0)
                return std::string("its line could not be read back");
            return std::string();
        })) {
        deleted_.reset();
        Say(QStringLiteral("Memory %1 is back").arg(deletedName_));
    }
}

std::optional<RecordingPanel::Selected> StationsWindow::SelectedForRecording() const
{
    const QTreeWidgetItem* item = StationList->currentItem();
    if (item == nullptr)
        return std::nullopt;
    RecordingPanel::Selected selected;
    selected.kHz = item->data(KhzColumn, KhzRole).toDouble();
    for (int c = 0; c < ColumnCount; ++c)
        selected.key << item->text(c);
    // The mode the Remarks name; broadcasts and memories without one are AM.
    if (const std::optional<Memory> memory = SelectedMemory()) {
        selected.station = memory->name;
        const std::string text = DecodeLine(memory->line);
        if (const auto entry = ParseScheduleLine(text, 0, text.size()))
            selected.mode = ModeInRemarks(std::string_view(text).substr(entry->remarks.offset, entry->remarks.size));
    } else if (const auto* entry = reinterpret_cast<const ScheduleEntry*>(item->data(KhzColumn, EntryRole).value<quintptr>())) {
        selected.station = std::string(index_.Field(*entry, entry->station));
        selected.mode = ModeInRemarks(index_.Field(*entry, entry->remarks));
        selected.next = NextBroadcast(*entry, clock_());
    }
    return selected;
}

}  // namespace varnox
