/*
 * Lets the user plan recordings and lists those planned, while a scheduler outside the panel owns
 * the plans. SelectionChanged copies a broadcast's times into the two edits, RecordClick joins the
 * edits with the current selection into a plan for the scheduler, and CancelClick hands one back.
 * Neither click touches the list: the scheduler's plansChanged signal leads to ShowPlanned, which
 * rebuilds it from Plans(). Rows and plans are tied by index alone, so an index is good only until
 * the plans change. Times stay in UTC throughout, from the clock to the edits, the plan and the
 * list.
 */
#include "window/RecordingPanel.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "stations/MemoryBook.h"
#include "window/PanelButton.h"
#include "window/RecordingScheduler.h"

namespace varnox {

namespace {

// The ways to record, in the order offered.
struct FormatChoice {
    RecordingFormat format;
    const char* text;
};
// This order is the combo box's order. FormatText searches the same table, so a new format needs
// just one entry here to be offered and to be named in the list.
constexpr FormatChoice FormatChoices[] = {
    {RecordingFormat::Flac, "Audio, FLAC"},
    {RecordingFormat::OggVorbis, "Audio, Ogg Vorbis"},
    {RecordingFormat::IqWav, "I/Q, WAV"},
};

// The order must match the header labels set in the constructor, because cells and their spoken
// names are addressed by these numbers. ColumnCount stays last so that it equals the number of
// columns.
enum Column { FromColumn, ToColumn, KhzColumn, ModeColumn, StationColumn, FormatColumn, StateColumn, ColumnCount };
// Holds the row's index into the scheduler's Plans(), stored on FromColumn only; CancelClick reads
// it from there.
constexpr int PlanRole = Qt::UserRole;
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

QDateTime AsDateTime(std::chrono::sys_seconds time)
{
    // The explicit UTC keeps toString from shifting the time to the local zone.
    return QDateTime::fromSecsSinceEpoch(time.time_since_epoch().count(), Qt::UTC);
}

std::chrono::sys_seconds AsUtc(const QDateTime& time)
{
    return std::chrono::sys_seconds(std::chrono::seconds(time.toSecsSinceEpoch()));
}

QString FormatText(RecordingFormat format)
{
    for (const FormatChoice& choice : FormatChoices)
        if (choice.format == format)
            return QString::fromLatin1(choice.text);
    // A format not in the table gives an empty text, which the list shows as a blank cell with no
    // spoken text.
    return {};
}

QString KhzText(double kHz)
{
    // Under a German locale a text of 6070.5 becomes 6070,5.
    return QString::fromStdString(FormatKhz(kHz)).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// A name of a megabyte typed into the file by hand is shown cut, as in the station list.
QString Shown(const std::string& text)
{
    constexpr qsizetype Longest = 200;
    const QString shown = QString::fromStdString(text);
    // A name of 250 characters comes out as its first 200 and an ellipsis, 201 in all; one of
    // exactly 200 is left whole.
    return shown.size() <= Longest ? shown : shown.left(Longest) + QChar(0x2026);
}

// Returns the control with its own type, so that a new widget can be named and assigned in one
// expression.
template <typename Control>
Control* Named(Control* control, const char* name, const QString& accessibleName)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setAccessibleName(accessibleName);
    return control;
}

QDateTimeEdit* TimeEdit(QWidget* parent, const char* name, const QString& accessibleName)
{
    auto* edit = Named(new QDateTimeEdit(parent), name, accessibleName);
    // The edit converts what it is given to its own time spec, local time by default; without this
    // line the times shown would be off by the zone's offset.
    edit->setTimeSpec(Qt::UTC);
    edit->setDisplayFormat(TimeFormat);
    edit->setCalendarPopup(true);
    return edit;
}

}  // namespace

// The scheduler is held by reference and must outlive the panel. The selection and say callbacks
// are called without a test for emptiness, so both must be set.
RecordingPanel::RecordingPanel(RecordingScheduler& scheduler, UtcClock clock, Selection selection, Say say,
                               QWidget* parent)
    : QWidget(parent),
      scheduler_(scheduler),
      clock_(std::move(clock)),
      selection_(std::move(selection)),
      say_(std::move(say))
{
    setObjectName(QStringLiteral("RecordingPanel"));
    auto* fromLabel = Named(new QLabel(QStringLiteral("Record from (UTC)"), this), "RecordFromLabel",
                            QStringLiteral("Record from (UTC)"));
    RecordFromEdit = TimeEdit(this, "RecordFromEdit", QStringLiteral("Record from, UTC"));
    fromLabel->setBuddy(RecordFromEdit);
    auto* toLabel = Named(new QLabel(QStringLiteral("to"), this), "RecordToLabel", QStringLiteral("to"));
    RecordToEdit = TimeEdit(this, "RecordToEdit", QStringLiteral("Record to, UTC"));
    toLabel->setBuddy(RecordToEdit);
    auto* formatLabel = Named(new QLabel(QStringLiteral("as"), this), "RecordFormatLabel", QStringLiteral("as"));
    RecordFormatBox = Named(new QComboBox(this), "RecordFormatBox", QStringLiteral("Record as"));
    // The enumerator travels as the item's data, and RecordClick reads that rather than the row,
    // so reordering the choices cannot change what is recorded.
    for (const FormatChoice& choice : FormatChoices)
        RecordFormatBox->addItem(QString::fromLatin1(choice.text), static_cast<int>(choice.format));
    formatLabel->setBuddy(RecordFormatBox);
    RecordButton = Named(new PanelButton(QStringLiteral("Record"), this), "RecordButton",
                         QStringLiteral("Record the selected station at its time"));
    RecordButton->setAccessibleDescription(
        QStringLiteral("A schedule's entry fills in its next broadcast; VarnoxSDR must be running then"));
    // Until a schedule's entry says otherwise: the next whole minute, for an hour.
    const auto minute = std::chrono::ceil<std::chrono::minutes>(clock_() + std::chrono::seconds(1));
    // The added second keeps the start ahead of the clock even on a full minute: 12:00:00 gives
    // 12:01, where rounding up alone would give 12:00. 12:00:59 gives 12:01 too.
    RecordFromEdit->setDateTime(AsDateTime(minute));
    RecordToEdit->setDateTime(AsDateTime(minute + std::chrono::hours(1)));

    PlannedCaption = new QLabel(this);
    PlannedCaption->setObjectName(QStringLiteral("PlannedCaption"));
    PlannedCaption->setTextFormat(Qt::PlainText);
    PlannedList = Named(new QTreeWidget(this), "PlannedList", QStringLiteral("Planned recordings"));
    PlannedList->setColumnCount(ColumnCount);
    PlannedList->setHeaderLabels({QStringLiteral("From (UTC)"), QStringLiteral("To (UTC)"), QStringLiteral("kHz"),
                                  QStringLiteral("Mode"), QStringLiteral("Station"), QStringLiteral("Record as"),
                                  QStringLiteral("State")});
    PlannedList->setRootIsDecorated(false);
    PlannedList->setUniformRowHeights(true);
    PlannedList->setAllColumnsShowFocus(true);
    PlannedList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    PlannedList->header()->setStretchLastSection(true);
    // Room for about six lines of text, header included; a longer list scrolls instead of pushing
    // the window taller.
    PlannedList->setMaximumHeight(PlannedList->fontMetrics().lineSpacing() * 6);
    PlannedCaption->setBuddy(PlannedList);
    CancelRecordingButton = Named(new PanelButton(QStringLiteral("Cancel recording"), this), "CancelRecordingButton",
                                  QStringLiteral("Cancel the selected planned recording"));

    auto* planRow = new QHBoxLayout;
    planRow->addWidget(fromLabel);
    planRow->addWidget(RecordFromEdit);
    planRow->addWidget(toLabel);
    planRow->addWidget(RecordToEdit);
    planRow->addWidget(formatLabel);
    planRow->addWidget(RecordFormatBox);
    planRow->addWidget(RecordButton);
    planRow->addStretch(1);
    auto* plannedRow = new QHBoxLayout;
    plannedRow->addWidget(PlannedList, 1);
    plannedRow->addWidget(CancelRecordingButton, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(planRow);
    column->addWidget(PlannedCaption);
    column->addLayout(plannedRow);
    // The controls must all exist by now, since TabOrder returns the member pointers as they are.
    // The loop then chains neighbours pairwise.
    const QList<QWidget*> order = TabOrder();
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(RecordButton, &QPushButton::clicked, this, &RecordingPanel::RecordClick);
    connect(CancelRecordingButton, &QPushButton::clicked, this, &RecordingPanel::CancelClick);
    // Delete on a planned recording cancels it, as it deletes a memory in the station list.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, PlannedList, nullptr, nullptr, Qt::WidgetShortcut);
    // The shortcut's widget context limits it to the list's own focus, so Delete in a time edit
    // still edits the time.
    connect(deleteKey, &QShortcut::activated, this, &RecordingPanel::CancelClick);
    connect(&scheduler_, &RecordingScheduler::plansChanged, this, &RecordingPanel::ShowPlanned);
    // Plans made before this panel existed raise no signal for it, so the first filling is done by
    // hand.
    ShowPlanned();
}

QList<QWidget*> RecordingPanel::TabOrder() const
{
    return {RecordFromEdit, RecordToEdit, RecordFormatBox, RecordButton, PlannedList, CancelRecordingButton};
}

void RecordingPanel::SelectionChanged()
{
    const std::optional<Selected> selected = selection_();
    if (!selected || !selected->next) {
        // A memory's times are the user's; coming back to a line fills it in again.
        filledFrom_.clear();
        return;
    }
    // Only the key is compared, not the broadcast: while the line stays the same, a changed next
    // broadcast does not overwrite the edits.
    if (selected->key == filledFrom_)
        return;
    filledFrom_ = selected->key;
    RecordFromEdit->setDateTime(AsDateTime(selected->next->start));
    RecordToEdit->setDateTime(AsDateTime(selected->next->end));
}

void RecordingPanel::RecordClick()
{
    const std::optional<Selected> selected = selection_();
    if (!selected) {
        say_(QStringLiteral("Select a station or one of your memories first"));
        return;
    }
    RecordingPlan plan;
    // Taken from the edits, not from the selected broadcast, so times the user has typed over
    // count.
    plan.start = AsUtc(RecordFromEdit->dateTime());
    plan.end = AsUtc(RecordToEdit->dateTime());
    plan.kHz = selected->kHz;
    plan.station = selected->station;
    plan.mode = selected->mode;
    plan.format = static_cast<RecordingFormat>(RecordFormatBox->currentData().toInt());
    scheduler_.Plan(plan);
}

void RecordingPanel::CancelClick()
{
    const QTreeWidgetItem* item = PlannedList->currentItem();
    // No current row becomes -1, which the range check below turns away together with an index
    // past the end.
    const int index = item == nullptr ? -1 : item->data(FromColumn, PlanRole).toInt();
    const std::vector<RecordingPlan>& plans = scheduler_.Plans();
    if (index < 0 || index >= static_cast<int>(plans.size())) {
        say_(QStringLiteral("Select a planned recording first"));
        return;
    }
    scheduler_.Cancel(plans[static_cast<std::size_t>(index)]);
}

void RecordingPanel::ShowPlanned()
{
    const std::vector<RecordingPlan>& plans = scheduler_.Plans();
    const std::optional<RecordingPlan> recording = scheduler_.Recording();
    // The current row stays current where it is still listed.
    const int currentRow =
        PlannedList->currentItem() != nullptr ? PlannedList->indexOfTopLevelItem(PlannedList->currentItem()) : -1;
    // This deletes the items, the current one included, which is why its row number was taken
    // first.
    PlannedList->clear();
    const QTreeWidgetItem* header = PlannedList->headerItem();
    QList<QTreeWidgetItem*> items;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const RecordingPlan& plan = plans[i];
        auto* item = new QTreeWidgetItem;
        // Read aloud cell by cell: the column's name with each, the frequency with its unit.
        const auto cell = [&](int column, const QString& text) {
            item->setText(column, text);
            // An empty cell gets no spoken text, or a reader would say a bare "Station: ". A
            // filled one reads like "State: Planned", the frequency like "6075 kHz".
            if (!text.isEmpty())
                item->setData(column, Qt::AccessibleTextRole,
                              column == KhzColumn ? text + QStringLiteral(" kHz")
                                                  : header->text(column) + QStringLiteral(": ") + text);
        };
        item->setData(FromColumn, PlanRole, static_cast<int>(i));
        cell(FromColumn, AsDateTime(plan.start).toString(TimeFormat));
        cell(ToColumn, AsDateTime(plan.end).toString(TimeFormat));
        cell(KhzColumn, KhzText(plan.kHz));
        item->setTextAlignment(KhzColumn, Qt::AlignRight | Qt::AlignVCenter);
        const std::string_view mode = ModeName(plan.mode);
        // A string_view need not end in a null, so the length is passed along.
        cell(ModeColumn, QString::fromLatin1(mode.data(), static_cast<qsizetype>(mode.size())));
        cell(StationColumn, Shown(plan.station));
        cell(FormatColumn, FormatText(plan.format));
        // The running recording is found by comparing plans by value, as Recording() returns a
        // plan and not an index.
        cell(StateColumn, recording && *recording == plan ? QStringLiteral("Recording") : QStringLiteral("Planned"));
        items << item;
    }
    PlannedList->addTopLevelItems(items);
    // The row number is kept, not the plan. After the last of three rows is cancelled, row 2 is
    // clamped to 1; with no earlier current row, -1 becomes 0. An empty list must be skipped, as
    // the clamp's upper bound would be -1. NoUpdate moves the current row without changing the
    // selection, and CancelClick goes by the current row.
    if (!items.isEmpty())
        PlannedList->setCurrentItem(items[std::clamp(currentRow, 0, static_cast<int>(items.size()) - 1)], 0,
                                    QItemSelectionModel::NoUpdate);
    const QString count = items.size() == 1 ? QStringLiteral("1 planned recording")
                                            : QStringLiteral("%1 planned recordings").arg(items.size());
    PlannedCaption->setText(count + QStringLiteral(" (VarnoxSDR must be running at their time)"));
    // The count is part of the list's name, so a screen reader can give it when the list takes the
    // focus.
    PlannedList->setAccessibleName(QStringLiteral("Planned recordings, %1").arg(items.size()));
}

}  // namespace varnox
