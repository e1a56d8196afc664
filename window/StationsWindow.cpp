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
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "stations/ScheduleFile.h"
#include "tuning/FrequencyPlan.h"
#include "window/FrequencyInput.h"
#include "window/ScheduleFileChooser.h"
#include "window/SDRvarnox.h"

namespace varnox {

namespace {

const QString GeometryKey = QStringLiteral("Stations/geometry");
const QString ScheduleFilesKey = QStringLiteral("Stations/scheduleFiles");
const QString StartAtLastKey = QStringLiteral("Stations/startAtLastFrequency");

// Columns of the list, in the order EiBi's files give them; the last says whose entry it is.
enum Column { KhzColumn, TimeColumn, DaysColumn, StationColumn, ItuColumn, LanguageColumn, TargetColumn,
              RemarksColumn, FromColumn, ColumnCount };
constexpr int KhzRole = Qt::UserRole;
constexpr int MemoryRole = Qt::UserRole + 1;
const QString OwnMemory = QStringLiteral("My memory");

// What is on the air changes on the minute; half of it keeps the list no more than that late.
constexpr int ClockRefreshMs = 30000;

QString KhzText(double kHz)
{
    QString text = QString::fromStdString(FormatKhz(kHz));
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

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
    return [] { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); };
}

StationsWindow::StationsWindow(TForm1& form, ScheduleFileChooser& files, UtcClock clock, StationsPlaces places,
                               QWidget* parent)
    : QWidget(parent, Qt::Window),
      form_(form),
      files_(files),
      clock_(std::move(clock)),
      places_(std::move(places)),
      settings_(std::make_unique<QSettings>(places_.settingsFile, QSettings::IniFormat))
{
    setObjectName(QStringLiteral("StationsWindow"));
    setWindowTitle(QStringLiteral("Stations"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    CreateControls();
    resize(760, 460);
    restoreGeometry(settings_->value(GeometryKey).toByteArray());

    MemoryBook::Load memories = MemoryBook::Read(QFile::encodeName(places_.memoriesFile).toStdString());
    memories_ = std::move(memories.book);
    if (!memories.error.empty())
        Say(QString::fromStdString(memories.error));
    if (!memories.unread.empty())
        Say(QFileInfo(places_.memoriesFile).fileName() + QStringLiteral(": ") + QString::fromStdString(memories.unread));
    LoadSchedules();

    // Every tuning, by any control or remote command, is one action of the main window.
    connect(&form_.Gate, &ActionGate::actionEnded, this, [this] {
        if (form_.Rx().FrequencyHz() != shownHz_)
            Refresh();
    });
    clockTimer_ = new QTimer(this);
    clockTimer_->setInterval(ClockRefreshMs);
    connect(clockTimer_, &QTimer::timeout, this, &StationsWindow::Refresh);
    clockTimer_->start();
    Refresh();
}

StationsWindow::~StationsWindow()
{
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
    FrequencyMessage = Named(new QLabel(this), "FrequencyMessage", QStringLiteral("Frequency message"));

    auto* widthLabel = Named(new QLabel(QStringLiteral("Within ±"), this), "WidthLabel", QStringLiteral("Within"));
    WidthBox = Named(new QSpinBox(this), "WidthBox", QStringLiteral("List stations within kHz of the frequency"));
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

    ListCaption = Named(new QLabel(this), "ListCaption", QStringLiteral("List contents"));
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
    AddMemoryButton = Named(new QPushButton(QStringLiteral("Add"), this), "AddMemoryButton",
                            QStringLiteral("Add memory of the tuned frequency"));
    RenameMemoryButton = Named(new QPushButton(QStringLiteral("Rename"), this), "RenameMemoryButton",
                               QStringLiteral("Rename the selected memory"));
    DeleteMemoryButton = Named(new QPushButton(QStringLiteral("Delete"), this), "DeleteMemoryButton",
                               QStringLiteral("Delete the selected memory"));
    OpenScheduleButton = Named(new QPushButton(QStringLiteral("Open schedule…"), this), "OpenScheduleButton",
                               QStringLiteral("Open schedule"));
    StartAtLastBox = Named(new QCheckBox(QStringLiteral("Start at the last frequency"), this), "StartAtLastBox",
                           QStringLiteral("Start at the last frequency"));
    StartAtLastBox->setChecked(settings_->value(StartAtLastKey, false).toBool());
    StationsStatus = Named(new QLabel(this), "StationsStatus", QStringLiteral("Schedule messages"));
    StationsStatus->setWordWrap(true);
    StationsStatus->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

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
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(OpenScheduleButton);
    fileRow->addStretch(1);
    fileRow->addWidget(StartAtLastBox);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(ListCaption);
    page->addWidget(StationList, 1);
    page->addLayout(memoryRow);
    page->addLayout(fileRow);
    page->addWidget(StationsStatus);

    // The reading order: what the user types, what the list shows, what is done with it.
    QWidget* order[] = {FrequencyEdit, WidthBox, AllTimesBox, SearchEdit, StationList, MemoryNameEdit,
                        AddMemoryButton, RenameMemoryButton, DeleteMemoryButton, OpenScheduleButton,
                        StartAtLastBox};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(FrequencyEdit, &QLineEdit::returnPressed, this, &StationsWindow::EnterFrequency);
    connect(WidthBox, &QSpinBox::valueChanged, this, &StationsWindow::Refresh);
    connect(AllTimesBox, &QCheckBox::toggled, this, &StationsWindow::Refresh);
    connect(SearchEdit, &QLineEdit::textChanged, this, &StationsWindow::Refresh);
    connect(StationList, &QTreeWidget::itemActivated, this, &StationsWindow::EntryActivated);
    connect(AddMemoryButton, &QPushButton::clicked, this, &StationsWindow::AddMemoryClick);
    connect(RenameMemoryButton, &QPushButton::clicked, this, &StationsWindow::RenameMemoryClick);
    connect(DeleteMemoryButton, &QPushButton::clicked, this, &StationsWindow::DeleteMemoryClick);
    connect(OpenScheduleButton, &QPushButton::clicked, this, &StationsWindow::OpenScheduleClick);
    connect(StartAtLastBox, &QCheckBox::toggled, this, [this](bool on) {
        settings_->setValue(StartAtLastKey, on);
        settings_->sync();
    });
}

bool StationsWindow::StartAtLastFrequency(const QString& settingsFile)
{
    return QSettings(settingsFile, QSettings::IniFormat).value(StartAtLastKey, false).toBool();
}

void StationsWindow::OpenOrRaise()
{
    show();
    raise();
    activateWindow();
    FrequencyEdit->setFocus(Qt::ActiveWindowFocusReason);
    FrequencyEdit->selectAll();
}

void StationsWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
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

void StationsWindow::SaveGeometry()
{
    settings_->setValue(GeometryKey, saveGeometry());
    settings_->sync();
}

void StationsWindow::Say(const QString& text)
{
    // The latest few; a folder of broken files must not push the window off the screen.
    messages_ << text;
    while (messages_.size() > 4)
        messages_.removeFirst();
    StationsStatus->setText(messages_.join(QLatin1Char('\n')));
}

void StationsWindow::EnterFrequency()
{
    const auto kHz = ParseKhzInput(FrequencyEdit->text(), QLocale());
    if (!kHz)
        FrequencyMessage->setText(QStringLiteral("Not a frequency in kHz"));
    else if (!TuneToKhz(*kHz))
        FrequencyMessage->setText(QStringLiteral("Out of the receiver's range"));
    else
        FrequencyMessage->clear();
    // Selected, so the next frequency is typed over it.
    FrequencyEdit->selectAll();
}

bool StationsWindow::TuneToKhz(double kHz)
{
    const double hz = kHz * 1000;
    if (!InAdvertisedRange(hz))
        return false;
    // As the remote set-frequency: the receiver plans it when it runs, against the band
    // then in force.
    Receiver& receiver = form_.Rx();
    form_.Gate.Run([&receiver, hz] { receiver.TuneToHz(hz); });
    return true;
}

void StationsWindow::EntryActivated(QTreeWidgetItem* item)
{
    if (item == nullptr)
        return;
    if (!TuneToKhz(item->data(KhzColumn, KhzRole).toDouble()))
        FrequencyMessage->setText(QStringLiteral("Out of the receiver's range"));
}

void StationsWindow::Refresh()
{
    shownHz_ = form_.Rx().FrequencyHz();
    const double kHz = shownHz_ / 1000;
    const QString search = SearchEdit->text().trimmed();

    struct Row {
        double kHz;
        const ScheduleEntry* entry;
        const Memory* memory;
    };
    std::vector<Row> rows;
    const std::vector<Memory> memories = memories_.Memories();
    if (!search.isEmpty()) {
        for (const Memory& m : memories)
            if (QString::fromStdString(m.name).contains(search, Qt::CaseInsensitive))
                rows.push_back({m.kHz, nullptr, &m});
        for (const ScheduleEntry* e : index_.FindStation(search.toStdString()))
            rows.push_back({e->kHz, e, nullptr});
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.kHz < b.kHz; });
        ListCaption->setText(QStringLiteral("Stations named like \"%1\", all frequencies and times").arg(search));
    } else {
        const double width = WidthBox->value();
        for (const Memory& m : memories)
            if (std::fabs(m.kHz - kHz) <= width)
                rows.push_back({m.kHz, nullptr, &m});
        const auto when = ToUtcInstant(clock_());
        const auto entries = AllTimesBox->isChecked() ? index_.Near(kHz, width) : index_.OnAirNear(kHz, width, when);
        for (const ScheduleEntry* e : entries)
            rows.push_back({e->kHz, e, nullptr});
        // The user's own first among equals; the index gives the rest nearest first already.
        std::stable_sort(rows.begin(), rows.end(), [kHz](const Row& a, const Row& b) {
            return std::fabs(a.kHz - kHz) < std::fabs(b.kHz - kHz);
        });
        const QString around = QStringLiteral("Within %1 kHz of %2 kHz").arg(WidthBox->value()).arg(KhzText(kHz));
        if (AllTimesBox->isChecked()) {
            ListCaption->setText(around + QStringLiteral(", all times"));
        } else {
            const int minute = when.minute;
            ListCaption->setText(around + QStringLiteral(", on the air at %1%2 UTC")
                                              .arg(minute / 60, 2, 10, QLatin1Char('0'))
                                              .arg(minute % 60, 2, 10, QLatin1Char('0')));
        }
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
    for (const Row& row : rows) {
        auto* item = new QTreeWidgetItem;
        item->setData(KhzColumn, KhzRole, row.kHz);
        item->setText(KhzColumn, KhzText(row.kHz));
        item->setTextAlignment(KhzColumn, Qt::AlignRight | Qt::AlignVCenter);
        if (row.memory != nullptr) {
            item->setData(KhzColumn, MemoryRole, static_cast<qulonglong>(row.memory->id));
            item->setText(StationColumn, QString::fromStdString(row.memory->name));
            item->setText(FromColumn, OwnMemory);
        } else {
            const ScheduleEntry& e = *row.entry;
            item->setText(TimeColumn, Utf8(index_.Field(e, e.time)));
            item->setText(DaysColumn, Utf8(index_.Field(e, e.dayText)));
            item->setText(StationColumn, Utf8(index_.Field(e, e.station)));
            item->setText(ItuColumn, Utf8(index_.Field(e, e.itu)));
            item->setText(LanguageColumn, Utf8(index_.Field(e, e.language)));
            item->setText(TargetColumn, Utf8(index_.Field(e, e.target)));
            item->setText(RemarksColumn, Utf8(index_.Field(e, e.remarks)));
            item->setText(FromColumn, sourceNames_[e.source]);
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
    if (keep != nullptr)
        StationList->setCurrentItem(keep);
}

void StationsWindow::LoadSchedules()
{
    QStringList loaded;
    for (const QString& path : settings_->value(ScheduleFilesKey).toStringList()) {
        LoadScheduleFile(path);
        loaded << QFileInfo(path).canonicalFilePath();
    }
    for (const QString& dir : places_.scheduleDirs) {
        const QDir folder(dir);
        for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
            if (loaded.contains(file.canonicalFilePath()))
                continue;
            loaded << file.canonicalFilePath();
            LoadScheduleFile(file.filePath());
        }
    }
}

bool StationsWindow::LoadScheduleFile(const QString& path)
{
    // Once per file and window: a remembered file that has gone is said when the window
    // opens, not on every tuning.
    ScheduleLoad load = varnox::LoadScheduleFile(QFile::encodeName(path).toStdString());
    if (!load.schedule) {
        Say(QString::fromStdString(load.error));
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    if (load.schedule->unread.count > 0)
        Say(name + QStringLiteral(": ") + QString::fromStdString(load.schedule->unread.Text()));
    index_.Add(std::move(*load.schedule));
    sourceNames_.push_back(name);
    return true;
}

void StationsWindow::OpenScheduleClick()
{
    QString path;
    {
        // A modal loop outside any action: what it delivers waits until it has closed.
        ActionGate::NestedLoop dialog(form_.Gate);
        path = files_.ChooseScheduleFile(this);
    }
    if (path.isEmpty())
        return;
    const std::size_t before = index_.Size();
    if (!LoadScheduleFile(path))
        return;
    QStringList remembered = settings_->value(ScheduleFilesKey).toStringList();
    if (!remembered.contains(path)) {
        remembered << path;
        settings_->setValue(ScheduleFilesKey, remembered);
        settings_->sync();
    }
    Say(QStringLiteral("%1: %2 entries").arg(QFileInfo(path).fileName()).arg(index_.Size() - before));
    Refresh();
}

std::size_t StationsWindow::SelectedMemory() const
{
    const QTreeWidgetItem* item = StationList->currentItem();
    return item == nullptr ? 0 : item->data(KhzColumn, MemoryRole).toULongLong();
}

void StationsWindow::AddMemoryClick()
{
    const QString name = MemoryNameEdit->text().trimmed();
    if (name.isEmpty()) {
        Say(QStringLiteral("Type a name for the memory first"));
        return;
    }
    memories_.Add(form_.Rx().FrequencyHz() / 1000, name.toStdString());
    SaveMemories();
    Refresh();
}

void StationsWindow::RenameMemoryClick()
{
    const std::size_t id = SelectedMemory();
    const QString name = MemoryNameEdit->text().trimmed();
    if (id == 0 || name.isEmpty()) {
        Say(QStringLiteral("Select one of your memories and type its new name first"));
        return;
    }
    memories_.Rename(id, name.toStdString());
    SaveMemories();
    Refresh();
}

void StationsWindow::DeleteMemoryClick()
{
    const std::size_t id = SelectedMemory();
    if (id == 0) {
        Say(QStringLiteral("Select one of your memories first"));
        return;
    }
    memories_.Remove(id);
    SaveMemories();
    Refresh();
}

void StationsWindow::SaveMemories()
{
    QDir().mkpath(QFileInfo(places_.memoriesFile).absolutePath());
    const std::string error = memories_.Write(QFile::encodeName(places_.memoriesFile).toStdString());
    if (!error.empty())
        Say(QString::fromStdString(error));
}

}  // namespace varnox
