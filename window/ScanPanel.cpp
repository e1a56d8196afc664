/*
 * Turns the panel's choices into a stop list and a timing for the Scanner, and drives it with one
 * single-shot timer. Start, Skip, Advance and each newly tuned stop end in Arm, which asks the
 * scanner when it is next due. The scanner answers through the ScanEvents overrides, which write
 * the message line and set the buttons back when a scan ends. Choices are saved as they change and
 * again at each start. scanning_ is filled before the scanner starts, because ScanTuned puts it in
 * front of each frequency.
 */
#include "window/ScanPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "scan/ScanText.h"
#include "stations/MemoryBook.h"
#include "window/Announcement.h"
#include "window/FrequencyInput.h"
#include "window/PanelButton.h"

namespace varnox {

namespace {

const QString WhatKey = QStringLiteral("Scan/what");
const QString FromKey = QStringLiteral("Scan/fromKhz");
const QString ToKey = QStringLiteral("Scan/toKhz");
const QString StepKey = QStringLiteral("Scan/stepKhz");
const QString HoldKey = QStringLiteral("Scan/hold");
const QString SecondsKey = QStringLiteral("Scan/seconds");

// Indexed by the position in the combo boxes, so the order must match the items added in
// CreateControls and, for the first array, the enum What.
const char* const WhatWords[] = {"memories", "onair", "range"};
const char* const HoldWords[] = {"whilethere", "fortime"};

// The dot gives way to the locale's decimal point, a comma in German for instance, because
// ParseKhzInput later reads the fields with the same default locale.
QString KhzText(double kHz)
{
    QString text = QString::fromStdString(FormatKhz(kHz));
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// Returns the control's own type, so that making, naming and assigning it fit in one statement.
template <typename Control>
Control* Named(Control* control, const char* name, const QString& accessibleName)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setAccessibleName(accessibleName);
    return control;
}

QLabel* LabelFor(QWidget* control, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(control);
    return label;
}

}  // namespace

ScanPanel::ScanPanel(Session& session, ScanSources sources, QSettings& settings, QWidget* parent)
    : QWidget(parent), session_(session), sources_(std::move(sources)), settings_(settings)
{
    setObjectName(QStringLiteral("ScanPanel"));
    setAccessibleName(QStringLiteral("Scan"));
    // The conversion is made here because ScanEvents is a private base: inside make_unique it
    // would not be accessible.
    ScanEvents& told = *this;
    scanner_ = std::make_unique<Scanner>(
        session_, [] { return std::chrono::steady_clock::now(); },
        [this]() -> std::optional<ScanSense> {
            const std::optional<ListenReadings> readings = session_.Readings();
            if (!readings)
                return std::nullopt;
            return ScanSense{readings->squelchOpen, readings->signalDbm};
        },
        told);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    // A coarse timer may be off by about 5%, early as well as late; a precise one does not fire
    // ahead of time.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &ScanPanel::Advance);
    CreateControls();
    // The restored choices raised no signals, so the enabled fields and the seconds label are
    // brought in line here.
    ShowChoices();
}

ScanPanel::~ScanPanel() = default;

void ScanPanel::CreateControls()
{
    ScanWhatBox = Named(new QComboBox(this), "ScanWhatBox", QStringLiteral("What to scan"));
    ScanWhatBox->addItems({QStringLiteral("Memories"), QStringLiteral("Stations on the air"), QStringLiteral("Range")});
    ScanFromEdit = Named(new QLineEdit(this), "ScanFromEdit", QStringLiteral("Scan from (kHz)"));
    ScanToEdit = Named(new QLineEdit(this), "ScanToEdit", QStringLiteral("Scan to (kHz)"));
    ScanStepEdit = Named(new QLineEdit(this), "ScanStepEdit", QStringLiteral("Scan step (kHz)"));
    ScanHoldBox = Named(new QComboBox(this), "ScanHoldBox", QStringLiteral("On a signal"));
    ScanHoldBox->addItems({QStringLiteral("stay while it is there"), QStringLiteral("stay for a time")});
    // Gets no accessible name here: ShowChoices gives it one that depends on the hold choice.
    ScanSecondsBox = new QSpinBox(this);
    ScanSecondsBox->setObjectName(QStringLiteral("ScanSecondsBox"));
    ScanSecondsBox->setRange(1, 600);
    ScanSecondsBox->setSuffix(QStringLiteral(" s"));
    ScanButton = Named(new PanelButton(QStringLiteral("&Scan"), this), "ScanButton", QStringLiteral("Scan"));
    SkipButton = Named(new PanelButton(QStringLiteral("S&kip"), this), "SkipButton", QStringLiteral("Skip"));
    SkipButton->setAccessibleDescription(QStringLiteral("Go on to the next frequency of the scan"));
    SkipButton->setEnabled(false);
    // Its text is what a screen reader reads: no fixed name in front of it.
    ScanMessage = new Announcement(this);
    ScanMessage->setObjectName(QStringLiteral("ScanMessage"));

    // Two rows: what to scan, then how to stay and the buttons; the message under them.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // Both are captured by reference: each add() fills the current cell and moves one column to
    // the right.
    int row = 0;
    int column = 0;
    const auto add = [&](QWidget* widget) { grid->addWidget(widget, row, column++); };
    // Wide enough for the receiver's highest frequency to the Hz.
    const int khzWidth = ScanFromEdit->fontMetrics().horizontalAdvance(QStringLiteral("30000.000")) + 16;
    for (QLineEdit* edit : {ScanFromEdit, ScanToEdit, ScanStepEdit})
        edit->setFixedWidth(khzWidth);
    add(LabelFor(ScanWhatBox, QStringLiteral("Scan"), this));
    add(ScanWhatBox);
    add(LabelFor(ScanFromEdit, QStringLiteral("from"), this));
    add(ScanFromEdit);
    add(LabelFor(ScanToEdit, QStringLiteral("to"), this));
    add(ScanToEdit);
    add(LabelFor(ScanStepEdit, QStringLiteral("step (kHz)"), this));
    add(ScanStepEdit);
    // Four label and control pairs make this 8. The buttons below then take columns 6 and 7, the
    // empty column 8 takes up the spare width, and the message spans all 9.
    const int columns = column;
    row = 1;
    column = 0;
    add(LabelFor(ScanHoldBox, QStringLiteral("on a signal"), this));
    add(ScanHoldBox);
    secondsLabel_ = LabelFor(ScanSecondsBox, QString(), this);
    add(secondsLabel_);
    add(ScanSecondsBox);
    grid->addWidget(ScanButton, row, columns - 2);
    grid->addWidget(SkipButton, row, columns - 1);
    grid->setColumnStretch(columns, 1);
    grid->addWidget(ScanMessage, 2, 0, 1, columns + 1);

    // The reading order; FirstControl and LastControl must stay its two ends, since the window
    // links its own tab order to them.
    QWidget* order[] = {ScanWhatBox, ScanFromEdit, ScanToEdit, ScanStepEdit, ScanHoldBox, ScanSecondsBox, ScanButton,
                        SkipButton};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    setFocusProxy(ScanWhatBox);

    // Escape stops the scan wherever the keyboard is in the window, and only while it scans.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
    escape_->setObjectName(QStringLiteral("ScanStopShortcut"));
    // Scanned switches it on for the length of a scan; while it is off, Escape stays free for
    // other uses in the window.
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, [this] { scanner_->Stop(); });

    connect(ScanButton, &QPushButton::clicked, this, &ScanPanel::ScanClick);
    connect(SkipButton, &QPushButton::clicked, this, &ScanPanel::SkipClick);
    connect(ScanWhatBox, &QComboBox::currentIndexChanged, this, [this] {
        ShowChoices();
        SaveChoices();
    });
    connect(ScanHoldBox, &QComboBox::currentIndexChanged, this, [this] {
        ShowChoices();
        SaveChoices();
    });
    connect(ScanSecondsBox, &QSpinBox::valueChanged, this, &ScanPanel::SaveChoices);
    // Return raises both signals. It goes through ScanClick, so pressed during a scan it stops the
    // scan.
    for (QLineEdit* edit : {ScanFromEdit, ScanToEdit, ScanStepEdit}) {
        connect(edit, &QLineEdit::editingFinished, this, &ScanPanel::SaveChoices);
        connect(edit, &QLineEdit::returnPressed, this, &ScanPanel::ScanClick);
    }

    // The choices as they were last kept.
    const auto index = [](const QString& word, const auto& words) {
        for (std::size_t i = 0; i < std::size(words); ++i)
            if (word == QLatin1String(words[i]))
                return static_cast<int>(i);
        return 0;
    };
    // Without the blockers the first restored index would run SaveChoices at once, and the
    // controls still at their initial values would overwrite the kept ones before they are read.
    // The line edits need none: setText does not raise editingFinished.
    const QSignalBlocker quietWhat(ScanWhatBox);
    const QSignalBlocker quietHold(ScanHoldBox);
    const QSignalBlocker quietSeconds(ScanSecondsBox);
    ScanWhatBox->setCurrentIndex(index(settings_.value(WhatKey).toString(), WhatWords));
    ScanHoldBox->setCurrentIndex(index(settings_.value(HoldKey).toString(), HoldWords));
    // The spin box pulls a kept value outside 1 to 600 to the nearer end.
    ScanSecondsBox->setValue(settings_.value(SecondsKey, 2).toInt());
    ScanFromEdit->setText(KhzText(settings_.value(FromKey, 5900.0).toDouble()));
    ScanToEdit->setText(KhzText(settings_.value(ToKey, 6200.0).toDouble()));
    ScanStepEdit->setText(KhzText(settings_.value(StepKey, 5.0).toDouble()));
}

QWidget* ScanPanel::FirstControl() const { return ScanWhatBox; }
QWidget* ScanPanel::LastControl() const { return SkipButton; }

void ScanPanel::ShowChoices()
{
    const bool range = ScanWhatBox->currentIndex() == Range;
    for (QLineEdit* edit : {ScanFromEdit, ScanToEdit, ScanStepEdit})
        edit->setEnabled(range);
    // One box, read by what it sets.
    const bool whileThere = ScanHoldBox->currentIndex() == 0;
    secondsLabel_->setText(whileThere ? QStringLiteral("on after") : QStringLiteral("for"));
    ScanSecondsBox->setAccessibleName(whileThere ? QStringLiteral("Go on after the signal has gone for")
                                                 : QStringLiteral("Stay on a signal for"));
}

void ScanPanel::SaveChoices()
{
    // A combo box without a selection reports -1; the clamp keeps the index inside the word
    // arrays.
    settings_.setValue(WhatKey, QLatin1String(WhatWords[std::clamp(ScanWhatBox->currentIndex(), 0, 2)]));
    settings_.setValue(HoldKey, QLatin1String(HoldWords[std::clamp(ScanHoldBox->currentIndex(), 0, 1)]));
    settings_.setValue(SecondsKey, ScanSecondsBox->value());
    const QLocale locale;
    // Each field is saved on its own, and text that does not parse leaves the last good number in
    // the settings.
    if (const auto kHz = ParseKhzInput(ScanFromEdit->text(), locale))
        settings_.setValue(FromKey, *kHz);
    if (const auto kHz = ParseKhzInput(ScanToEdit->text(), locale))
        settings_.setValue(ToKey, *kHz);
    if (const auto kHz = ParseKhzInput(ScanStepEdit->text(), locale))
        settings_.setValue(StepKey, *kHz);
}

void ScanPanel::ScanClick()
{
    if (scanner_->Scanning())
        scanner_->Stop();
    else
        Start();
}

void ScanPanel::SkipClick()
{
    // Skipping can change when the scanner is next due, so the timer is set anew.
    scanner_->Skip();
    Arm();
}

void ScanPanel::Start()
{
    // The number fields save only when editing finishes; this also takes in text still being
    // typed.
    SaveChoices();
    ScanList stops;
    switch (ScanWhatBox->currentIndex()) {
    case Memories:
        stops = sources_.memories();
        // The empty list is reported here only when the session listens with a squelch level above
        // 0. Otherwise it goes on to the scanner, which gives its own reason.
        if (stops.Empty() && session_.Listening() && session_.Settings().squelch.level > 0) {
            ScanMessage->Announce(QStringLiteral("No memories to scan: add some first"));
            return;
        }
        scanning_ = stops.Size() == 1 ? QStringLiteral("Scanning 1 memory")
                                      : QStringLiteral("Scanning %1 memories").arg(stops.Size());
        break;
    case OnAir:
        stops = sources_.onAir();
        if (stops.Empty() && session_.Listening() && session_.Settings().squelch.level > 0) {
            ScanMessage->Announce(QStringLiteral("No station of the schedules is on the air now"));
            return;
        }
        scanning_ = stops.Size() == 1 ? QStringLiteral("Scanning 1 station on the air")
                                      : QStringLiteral("Scanning %1 stations on the air").arg(stops.Size());
        break;
    default: {
        const QLocale locale;
        const auto from = ParseKhzInput(ScanFromEdit->text(), locale);
        const auto to = ParseKhzInput(ScanToEdit->text(), locale);
        const auto step = ParseKhzInput(ScanStepEdit->text(), locale);
        // All three fields must parse; otherwise nothing starts and the message says what to type.
        if (!from || !to || !step) {
            ScanMessage->Announce(QStringLiteral("Type the range to scan in kHz: from, to and the step"));
            return;
        }
        std::string error;
        // An empty result means the range was refused, and error then holds the reason shown to
        // the user.
        std::optional<ScanList> range = ScanList::Range(*from, *to, *step, &error);
        if (!range) {
            ScanMessage->Announce(QStringLiteral("Not scanned: ") + QString::fromStdString(error));
            return;
        }
        stops = std::move(*range);
        scanning_ = QStringLiteral("Scanning %1 to %2 kHz in steps of %3 kHz")
                        .arg(KhzText(*from), KhzText(*to), KhzText(*step));
        break;
    }
    }
    // A copy, so that the choices of this scan leave the base timings in timing_ as they were.
    ScanTiming timing = timing_;
    timing.hold = ScanHoldBox->currentIndex() == 0 ? ScanHold::WhileThere : ScanHold::ForTime;
    // The one box feeds one of two fields: with 2 s, staying while the signal is there sets
    // resumeAfter to 2 s, staying for a time sets stayFor. The other field keeps its value from
    // timing_.
    const ScanMs seconds(std::chrono::seconds(ScanSecondsBox->value()));
    (timing.hold == ScanHold::WhileThere ? timing.resumeAfter : timing.stayFor) = seconds;
    // A scan that cannot run says why itself (ScanEnded).
    if (scanner_->Start(std::move(stops), timing)) {
        Scanned(true);
        ScanMessage->Announce(scanning_);
    }
    Arm();
}

void ScanPanel::Scanned(bool scanning)
{
    // Both texts keep S as the mnemonic. The accessible name has to change along with the text, or
    // a screen reader would go on reading the old one.
    ScanButton->setText(scanning ? QStringLiteral("Stop &scan") : QStringLiteral("&Scan"));
    ScanButton->setAccessibleName(scanning ? QStringLiteral("Stop scan") : QStringLiteral("Scan"));
    SkipButton->setEnabled(scanning);
    escape_->setEnabled(scanning);
}

void ScanPanel::Arm()
{
    const std::optional<ScanTime> due = scanner_->Due();
    if (!due) {
        timer_->stop();
        return;
    }
    // Rounded up so that the wake never comes early: 12.3 ms left becomes 13. A due time already
    // past gives a negative wait, raised to 0, which fires on the next pass of the event loop.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
    // Starting a running timer restarts it, so at most one wake is pending however often Arm is
    // called.
    timer_->start(static_cast<int>(std::max<long long>(0, wait.count())));
}

void ScanPanel::Advance()
{
    // The timer fires once per start; without arming it again the scan would stand still after
    // this step.
    scanner_->Advance();
    Arm();
}

void ScanPanel::ScanTuned(const ScanStop& stop)
{
    // On screen, where the scan is; not announced, or a screen reader would speak every step.
    ScanMessage->setText(scanning_ + QStringLiteral(": ") + KhzText(stop.kHz) + QStringLiteral(" kHz"));
    Arm();
}

void ScanPanel::ScanStoppedOn(const ScanStop& stop, float dbm)
{
    // The stop's own name comes first. nameAt is optional, and calling an unset std::function
    // would throw, so it is tested before the lookup.
    const std::string name =
        !stop.name.empty() || !sources_.nameAt ? stop.name : sources_.nameAt(stop.kHz);
    ScanMessage->Announce(QString::fromStdString(StoppedText(KhzText(stop.kHz).toStdString(), name, dbm)));
}

void ScanPanel::ScanEnded(ScanEnd why)
{
    Scanned(false);
    // A wake still pending belongs to the scan that has just ended.
    timer_->stop();
    ScanMessage->Announce(QString::fromStdString(EndText(why)));
}

void ScanPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The window closed (a minimised window's hide comes from the window system: the scan
    // goes on then).
    if (!event->spontaneous())
        scanner_->Stop();
}

}  // namespace varnox
