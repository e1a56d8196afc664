/*
 * Runs the listening window, where a listener hears an I/Q source, tunes up to four receivers in
 * its passband and records. The controls pass each change to the session, mostly through its gate,
 * and DemodulatorChanged, ListenSettingsChanged and SideReceiverChanged then show what the session
 * holds. StartListening opens the source and the sound outputs, hands them to the engine and
 * starts a timer; on each tick Poll turns the engine's status into texts, button states, the
 * meter, the waterfall and the steps of a planned recording. The constructor joins the engine and
 * the window to the session, and the destructor must part them again.
 */
#include "listen/ListenWindow.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QCursor>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "demod/Mode.h"
#include "demod/SignalStrength.h"
#include "dsp/StrongestSignals.h"
#include "simulate/SimulatedBand.h"
#include "sound/AudioSink.h"
#include "sound/ListenEngine.h"
#include "window/Announcement.h"
#include "listen/ListenSettingsFile.h"
#include "listen/ListenTools.h"
#include "listen/ProgramOutputs.h"
#include "listen/SideListening.h"
#include "listen/PanoramaWindow.h"
#include "listen/SpectrumView.h"

namespace varnox {

namespace {

// Prefix of this window's keys in the settings file; in the INI format it becomes the section, so
// "Listen/" and "rate" give the key rate under [Listen]. The slash belongs to the constant because
// key names are appended straight to it. With another prefix, all that was kept under the old one
// would go unread.
const QString Group = QStringLiteral("Listen/");
const QString ClientName = QStringLiteral("VarnoxSDR");
constexpr int PollMs = 40;             // about 25 pictures a second
// Minimised or covered whole, nothing is drawn: the status is still read, a few times a
// second, so that a fault is said when the window comes back.
constexpr int UnseenPollMs = 250;
// Counts only the polls that draw: an unseen window returns from Poll before the counter moves, so
// the list stands still until the window is seen again.
constexpr int SignalListEveryPolls = 25;  // the list of signals once a second, so a screen reader can keep up

// Three decimals keep the single hertz: 6075123 gives "6075.123 kHz".
QString Khz(double hz) { return QString::number(hz / 1000.0, 'f', 3) + QStringLiteral(" kHz"); }

// For widgets whose own text does not say what they are, such as boxes, sliders and lists. Buttons
// and check boxes in this window get only an object name, since a screen reader already has their
// caption.
void Accessible(QWidget* widget, const char* objectName, const QString& name)
{
    widget->setObjectName(QString::fromLatin1(objectName));
    widget->setAccessibleName(name);
}

}  // namespace

ListenWindow::ListenWindow(Session& session, ListenOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window),
      session_(session),
      options_(std::move(options)),
      settings_(std::make_unique<QSettings>(options_.settingsFile, QSettings::IniFormat)),
      engine_(std::make_unique<ListenEngine>()),
      timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("ListenWindow"));
    setWindowTitle(QStringLiteral("Listen"));
    // Closing the main window, or a termination signal, ends the program even while this
    // one is open; listening and a recording end with it.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The controls come first: restoring the settings and the session's calls, both further down,
    // write straight into these widgets.
    CreateControls();
    // The engine hears the dial and the settings from the session from here on.
    session_.Attach(*engine_);
    // A receiver with an output of its own that comes while listening needs its device:
    // listening starts anew to make it, once the session's change is over.
    sides_ = std::make_unique<SideListening>(session_, *engine_, [this] {
        // Queued, so the check runs from the event loop and looks at the button and the receivers
        // as they are then. Several changes in a row cause one restart at most for the same
        // receivers, because StartListening renews startedSides_ and the next check finds no
        // device lacking.
        QMetaObject::invokeMethod(this, [this] {
            if (ListenButton->isChecked() && Outputs->LacksSideDevice(startedSides_, sides_->Numbers()))
                StartListening();
        }, Qt::QueuedConnection);
    });
    // Joined before RestoreSettings, so that restored values can reach the controls by the same
    // calls as any later change.
    session_.AddListener(*this);
    RestoreSettings();
    connect(timer_, &QTimer::timeout, this, &ListenWindow::Poll);
    timer_->setInterval(PollMs);
    // Shown once directly: when a client has already chosen the mode, RestoreSettings leaves it
    // alone, and the boxes must still show what the session holds.
    DemodulatorChanged();
    ListenSettingsChanged();
    if (options_.iqFile.isEmpty() && !options_.simulateBand)
        ListDevices();
}

ListenWindow::~ListenWindow()
{
    // The panorama goes first, since it was given the session and the engine and both must outlive
    // it.
    panorama_.reset();
    // The program ends with the main window, without closing this one: keep what was set.
    if (isVisible())
        SaveSettings();
    // Undoes the constructor step by step: listening ends while the window and the engine are
    // still joined to the session, then the window stops hearing changes. The side listening
    // follows, as it was built on the engine and its callback holds this window, and the engine is
    // detached last.
    StopListening();
    session_.RemoveListener(*this);
    sides_.reset();
    session_.Detach(*engine_);
}

// Builds the widgets, lays them out, sets the tab order and only then connects this window's
// handlers. The starting values given on the way, such as volume 50 and AGC on, therefore change
// nothing in the session; the real values come from RestoreSettings and the session's calls.
void ListenWindow::CreateControls()
{
    auto* input = new QHBoxLayout;
    SourceBox = new QComboBox;
    Accessible(SourceBox, "SourceBox", QStringLiteral("I/Q input"));
    SourceBox->addItem(QStringLiteral("Default input"), QString());
    // A file or the simulated band leaves one fixed entry in the box. StartListening then decides
    // by the options and does not read the box at all.
    if (!options_.iqFile.isEmpty()) {
        SourceBox->clear();
        SourceBox->addItem(QStringLiteral("File: ") + options_.iqFile, options_.iqFile);
        SourceBox->setEnabled(false);
    } else if (options_.simulateBand) {
        SourceBox->clear();
        SourceBox->addItem(QStringLiteral("Simulated band"), QString());
        SourceBox->setEnabled(false);
    }
    RateBox = new QComboBox;
    Accessible(RateBox, "RateBox", QStringLiteral("Sample rate"));
    for (int rate : {48000, 96000, 192000})
        RateBox->addItem(QString::number(rate) + QStringLiteral(" Hz"), rate);
    // Only a file brings its own rate; the simulated band is made at the rate chosen here.
    RateBox->setEnabled(options_.iqFile.isEmpty());
    SwapIqBox = new QCheckBox(QStringLiteral("&Swap I and Q"));
    SwapIqBox->setObjectName(QStringLiteral("SwapIqBox"));
    ListenButton = new QPushButton(QStringLiteral("&Listen"));
    ListenButton->setObjectName(QStringLiteral("ListenButton"));
    ListenButton->setCheckable(true);
    RecordButton = new QPushButton(QStringLiteral("&Record I/Q"));
    RecordButton->setObjectName(QStringLiteral("RecordButton"));
    RecordButton->setCheckable(true);
    PanoramaButton = new QPushButton(QStringLiteral("Pa&norama…"));
    PanoramaButton->setObjectName(QStringLiteral("PanoramaButton"));
    PanoramaButton->setAccessibleDescription(QStringLiteral("The whole band or a range of it swept into one picture (Ctrl+P)"));
    auto* inputLabel = new QLabel(QStringLiteral("&Input:"));
    inputLabel->setBuddy(SourceBox);
    input->addWidget(inputLabel);
    input->addWidget(SourceBox, 1);
    input->addWidget(RateBox);
    input->addWidget(SwapIqBox);
    input->addWidget(ListenButton);
    input->addWidget(RecordButton);
    input->addWidget(PanoramaButton);

    Spectrum = new SpectrumView;
    // The view describes its own keys and settings.
    Accessible(Spectrum, "Spectrum", QStringLiteral("Spectrum and waterfall"));
    SignalList = new QListWidget;
    Accessible(SignalList, "SignalList", QStringLiteral("Strongest signals"));
    SignalList->setMaximumWidth(220);
    auto* band = new QHBoxLayout;
    band->addWidget(Spectrum, 1);
    auto* signalColumn = new QVBoxLayout;
    auto* signalLabel = new QLabel(QStringLiteral("S&trongest signals:"));
    signalLabel->setBuddy(SignalList);
    signalColumn->addWidget(signalLabel);
    signalColumn->addWidget(SignalList, 1);
    band->addLayout(signalColumn);

    // The receivers: the radio buttons choose the one the controls below act on.
    auto* receiverRow = new QHBoxLayout;
    receiverRow->addWidget(new QLabel(QStringLiteral("Receivers:")));
    auto* receiverGroup = new QButtonGroup(this);
    // Receivers count from 1 and the array from 0, so receiver 3 is at index 2. The button's id in
    // the group is the receiver's number, which idToggled hands over unchanged. The captions are
    // written later, by ShowReceivers.
    for (int number = 1; number <= ReceiverChoice::MostReceivers; ++number) {
        auto* button = new QRadioButton;
        button->setObjectName(QStringLiteral("Receiver%1Button").arg(number));
        button->setAccessibleDescription(QStringLiteral("Choose receiver %1 (Alt+%1)").arg(number));
        receiverGroup->addButton(button, number);
        receiverRow->addWidget(button);
        ReceiverButtons[static_cast<std::size_t>(number - 1)] = button;
    }
    receiverRow->addStretch(1);
    AddReceiverButton = new QPushButton(QStringLiteral("Add receiver"));
    AddReceiverButton->setObjectName(QStringLiteral("AddReceiverButton"));
    AddReceiverButton->setAccessibleDescription(
        QStringLiteral("Another receiver in the passband, up to four (Ctrl+N, or under the mouse on the band)"));
    RemoveReceiverButton = new QPushButton(QStringLiteral("Remove receiver"));
    RemoveReceiverButton->setObjectName(QStringLiteral("RemoveReceiverButton"));
    RemoveReceiverButton->setAccessibleDescription(QStringLiteral("Removes the chosen receiver (Ctrl+Delete)"));
    receiverRow->addWidget(AddReceiverButton);
    receiverRow->addWidget(RemoveReceiverButton);

    auto* demod = new QHBoxLayout;
    ModeBox = new QComboBox;
    Accessible(ModeBox, "ModeBox", QStringLiteral("Mode"));
    // Each item carries its mode as data, so the box is read and set by the mode and not by its
    // place in the list. The name's length is passed along because a string view need not end in a
    // zero.
    for (Mode mode : AllModes)
        ModeBox->addItem(QString::fromLatin1(ModeName(mode).data(), ModeName(mode).size()),
                         static_cast<int>(mode));
    PassbandBox = new QSpinBox;
    Accessible(PassbandBox, "PassbandBox", QStringLiteral("Passband"));
    PassbandBox->setRange(MinPassbandHz, MaxPassbandHz);
    PassbandBox->setSingleStep(100);
    PassbandBox->setSuffix(QStringLiteral(" Hz"));
    AgcBox = new QCheckBox(QStringLiteral("&AGC"));
    AgcBox->setObjectName(QStringLiteral("AgcBox"));
    AgcBox->setChecked(true);
    VolumeSlider = new QSlider(Qt::Horizontal);
    Accessible(VolumeSlider, "VolumeSlider", QStringLiteral("Volume"));
    VolumeSlider->setRange(0, 100);
    VolumeSlider->setValue(50);
    MuteBox = new QCheckBox(QStringLiteral("M&ute"));
    MuteBox->setObjectName(QStringLiteral("MuteBox"));
    OutputBox = new QComboBox;
    Accessible(OutputBox, "OutputBox", QStringLiteral("Audio output"));
    OutputBox->addItem(QStringLiteral("Default output"), QString());
    SideOutputBox = new QComboBox;
    Accessible(SideOutputBox, "SideOutputBox", QStringLiteral("Audio output of this receiver"));
    SideOutputBox->addItem(QStringLiteral("Speakers, with receiver 1"), static_cast<int>(SideOutput::Speakers));
    SideOutputBox->addItem(QString(), static_cast<int>(SideOutput::OwnDevice));  // named for the receiver chosen
    // Takes the place of OutputBox while a receiver other than the first is chosen; ShowChosen
    // swaps the two.
    SideOutputBox->hide();
    auto* modeLabel = new QLabel(QStringLiteral("&Mode:"));
    modeLabel->setBuddy(ModeBox);
    auto* passLabel = new QLabel(QStringLiteral("&Passband:"));
    passLabel->setBuddy(PassbandBox);
    auto* volumeLabel = new QLabel(QStringLiteral("&Volume:"));
    volumeLabel->setBuddy(VolumeSlider);
    auto* outputLabel = new QLabel(QStringLiteral("&Output:"));
    outputLabel->setBuddy(OutputBox);
    // Kept because ShowChosen moves the label's buddy, and with it Alt+O, to whichever of the two
    // output boxes is visible.
    outputLabel_ = outputLabel;
    demod->addWidget(modeLabel);
    demod->addWidget(ModeBox);
    demod->addWidget(passLabel);
    demod->addWidget(PassbandBox);
    demod->addWidget(AgcBox);
    demod->addWidget(volumeLabel);
    demod->addWidget(VolumeSlider, 1);
    demod->addWidget(MuteBox);
    demod->addWidget(outputLabel);
    demod->addWidget(OutputBox, 1);
    demod->addWidget(SideOutputBox, 1);

    Tools = new ListenTools(session_);
    Outputs = new ProgramOutputs(*settings_, Group);

    auto* readings = new QHBoxLayout;
    // The dial and the losses are read by their text ("Dial: 6075.000 kHz"), which says
    // what they are: a label's accessible name would hide it from a screen reader.
    DialLabel = new QLabel;
    DialLabel->setObjectName(QStringLiteral("DialLabel"));
    Meter = new QProgressBar;
    Accessible(Meter, "Meter", QStringLiteral("Signal"));
    // The bar in dBFS, its text in S-units and dBm ("S9+10, −63 dBm") by the meter's calibration.
    Meter->setRange(-130, 0);
    Meter->setValue(-130);
    // An empty format keeps the bar from showing its usual percentage until Poll has a reading to
    // write there.
    Meter->setFormat(QString());
    LossLabel = new QLabel;
    LossLabel->setObjectName(QStringLiteral("LossLabel"));
    readings->addWidget(DialLabel);
    readings->addWidget(new QLabel(QStringLiteral("Signal:")));
    readings->addWidget(Meter, 1);
    readings->addWidget(LossLabel);
    // A screen reader hears each new status as it comes (a plain label's text it never
    // gets: it reads the label's name).
    StatusLabel = new Announcement(this);
    Accessible(StatusLabel, "StatusLabel", QStringLiteral("Status"));
    ProblemLabel = new Announcement(this);
    Accessible(ProblemLabel, "ProblemLabel", QStringLiteral("Problem"));
    ReceiverNews = new Announcement(this);
    Accessible(ReceiverNews, "ReceiverNews", QStringLiteral("Receivers"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(input);
    layout->addLayout(band, 1);
    layout->addLayout(receiverRow);
    layout->addLayout(demod);
    layout->addWidget(Tools);
    layout->addWidget(Outputs);
    layout->addLayout(readings);
    layout->addWidget(StatusLabel);
    layout->addWidget(ProblemLabel);
    layout->addWidget(ReceiverNews);
    resize(900, 560);

    // The calls run from front to back, because each one moves its second widget to directly
    // behind its first. A new control needs two links, one from the control before it and one to
    // the control after it.
    setTabOrder(SourceBox, RateBox);
    setTabOrder(RateBox, SwapIqBox);
    setTabOrder(SwapIqBox, ListenButton);
    setTabOrder(ListenButton, RecordButton);
    setTabOrder(RecordButton, PanoramaButton);
    setTabOrder(PanoramaButton, Spectrum);
    setTabOrder(Spectrum, SignalList);
    setTabOrder(SignalList, ReceiverButtons[0]);
    for (std::size_t i = 1; i < ReceiverButtons.size(); ++i)
        setTabOrder(ReceiverButtons[i - 1], ReceiverButtons[i]);
    setTabOrder(ReceiverButtons.back(), AddReceiverButton);
    setTabOrder(AddReceiverButton, RemoveReceiverButton);
    setTabOrder(RemoveReceiverButton, ModeBox);
    setTabOrder(OutputBox, SideOutputBox);
    setTabOrder(SideOutputBox, Tools->First());
    setTabOrder(Tools->Last(), Outputs->First());

    connect(Spectrum, &SpectrumView::dialWanted, this, &ListenWindow::TuneChosen);
    // A frequency of zero or below means that no place was asked for; AddReceiver then gets an
    // empty value and the place is chosen for it.
    connect(Spectrum, &SpectrumView::receiverWanted, this, [this](double hz) {
        AddReceiver(hz > 0 ? std::optional<double>(hz) : std::nullopt);
    });
    connect(SignalList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        TuneChosen(item->data(Qt::UserRole).toDouble());
    });
    // toggled, not clicked: a screen reader's action checks a radio button without a click.
    connect(receiverGroup, &QButtonGroup::idToggled, this, [this](int number, bool on) {
        if (on && number != receivers_.Chosen())
            ChooseReceiver(number);
    });
    // Alt and a digit choose without moving the focus: the arrows go on tuning, now the
    // receiver chosen.
    for (int number = 1; number <= ReceiverChoice::MostReceivers; ++number)
        connect(new QShortcut(QKeySequence(Qt::ALT | (Qt::Key_0 + number)), this), &QShortcut::activated, this,
                [this, number] { ChooseReceiver(number); });
    // Under the mouse when it is over the band, else beside the first receiver.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this), &QShortcut::activated, this, [this] {
        const QPoint at = Spectrum->mapFromGlobal(QCursor::pos());
        // Both tests are needed: the rectangle alone would also match while another window lies
        // over the band at that place.
        const bool overBand = Spectrum->rect().contains(at) && Spectrum->underMouse();
        AddReceiver(overBand ? std::optional<double>(Spectrum->View().ColumnHz(at.x())) : std::nullopt);
    });
    connect(AddReceiverButton, &QPushButton::clicked, this, [this] { AddReceiver(std::nullopt); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), this), &QShortcut::activated, this,
            &ListenWindow::RemoveReceiver);
    connect(RemoveReceiverButton, &QPushButton::clicked, this, &ListenWindow::RemoveReceiver);
    // toggled, not clicked: a screen reader's action toggles a button without a click, and
    // the window's own changes of the two are made quietly.
    connect(ListenButton, &QPushButton::toggled, this, [this](bool on) {
        ListenerActed();
        on ? StartListening() : StopListening();
    });
    connect(RecordButton, &QPushButton::toggled, this, [this] {
        ListenerActed();
        ToggleRecording();
    });
    connect(PanoramaButton, &QPushButton::clicked, this, [this] { Panorama().OpenOrRaise(); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this), &QShortcut::activated, this,
            [this] { Panorama().OpenOrRaise(); });
    connect(ModeBox, &QComboBox::activated, this, &ListenWindow::ModeChosen);
    // DemodulatorChanged blocks this signal when it fills the box, and the comparison drops a
    // width the session already has. The receiver's number is read once, so the mode and the width
    // are taken from and given to the same receiver.
    connect(PassbandBox, &QSpinBox::valueChanged, this, [this](int hz) {
        const int number = receivers_.Chosen();
        if (hz != session_.SettingsOf(number).passbandHz)
            session_.Gate().Run([this, number, hz] {
                session_.SetDemodulatorOf(number, session_.SettingsOf(number).mode, hz);
            });
    });
    connect(AgcBox, &QCheckBox::toggled, this, [this](bool on) { ChangeChosen([on](ListenSettings& s) { s.agc = on; }); });
    connect(VolumeSlider, &QSlider::valueChanged, this,
            [this](int v) { ChangeChosen([v](ListenSettings& s) { s.volume = v / 100.0f; }); });
    connect(MuteBox, &QCheckBox::toggled, this, [this](bool on) { ChangeChosen([on](ListenSettings& s) { s.mute = on; }); });
    // The card's wiring: the same for every receiver on it.
    connect(SwapIqBox, &QCheckBox::toggled, this, [this](bool on) {
        session_.Gate().Run([this, on] {
            for (int number : receivers_.Numbers())
                session_.ChangeSettingsOf(number, [on](ListenSettings& s) { s.swapIq = on; });
        });
    });
    // A new input, rate or output takes effect by listening anew.
    auto restart = [this] {
        // The old problem text is cleared before the restart, so a problem that StartListening
        // itself tells of stays on show.
        ListenerActed();
        if (ListenButton->isChecked())
            StartListening();
    };
    connect(SourceBox, &QComboBox::activated, this, restart);
    connect(RateBox, &QComboBox::activated, this, restart);
    connect(OutputBox, &QComboBox::activated, this, restart);
    // Listening starts anew by itself when a receiver's own device is wanted (outputsChanged).
    connect(SideOutputBox, &QComboBox::activated, this, [this] {
        ListenerActed();
        // Receiver 1 is heard on the device in OutputBox and has no side output to set.
        const int number = receivers_.Chosen();
        if (number != 1)
            Outputs->SetSideOutput(number, static_cast<SideOutput>(SideOutputBox->currentData().toInt()));
    });
    connect(Outputs, &ProgramOutputs::outputsChanged, this, restart);
    connect(Outputs, &ProgramOutputs::tuningChanged, this, &ListenWindow::DialChanged);
}

// Brings back what SaveSettings kept. The order counts: the rate gives the passband's reach, the
// first receiver's settings and mode follow, and the receivers beside it come last because they
// depend on both. What a client has already chosen in the session is left as it is.
void ListenWindow::RestoreSettings()
{
    QSettings& s = *settings_;
    if (s.contains(Group + QStringLiteral("geometry")))
        restoreGeometry(s.value(Group + QStringLiteral("geometry")).toByteArray());
    savedSource_ = s.value(Group + QStringLiteral("source")).toString();
    // The input kept from the last run is the one listened to, before the sound server has
    // listed what it has (the list then gives its description, or shows it is not there).
    if (!savedSource_.isEmpty() && options_.iqFile.isEmpty() && !options_.simulateBand) {
        // The device's name serves as both text and data until DevicesListed refills the box. The
        // item just added is the last one, hence count less one.
        SourceBox->addItem(savedSource_, savedSource_);
        SourceBox->setCurrentIndex(SourceBox->count() - 1);
    }
    savedOutput_ = s.value(Group + QStringLiteral("output")).toString();
    // A stored rate that the box does not offer gives index -1, which the next line raises to 0,
    // the 48000 Hz entry.
    const int rateIndex = RateBox->findData(s.value(Group + QStringLiteral("rate"), 48000).toInt());
    RateBox->setCurrentIndex(std::max(0, rateIndex));
    SetPassbandReach(RateBox->currentData().toInt());
    // Every setting but the mode and the passband, which follow below.
    const ListenSettings kept = ReadListenSettings(s, Group, session_.Settings());
    // The kept settings are assigned as a whole, so the session's present mode and passband are
    // set aside first and written back after. Without that, the assignment would override a mode
    // chosen by a client before the check further down could respect it.
    ChangeSettings([kept](ListenSettings& settings) {
        const Mode mode = settings.mode;
        const int passbandHz = settings.passbandHz;
        settings = kept;
        settings.mode = mode;
        settings.passbandHz = passbandHz;
    });
    session_.RememberLearnedMirrors(ReadLearnedMirrors(s, Group));
    Spectrum->SetState(SpectrumView::State::Load(s, Group + QStringLiteral("spectrum/")));
    // Each mode's last width, unless a client has set that mode meanwhile.
    for (Mode each : AllModes) {
        const std::string_view name = ModeName(each);
        const QString key = Group + QStringLiteral("passbands/") + QString::fromLatin1(name.data(), name.size());
        // If a client has set AM, AM's stored width is skipped and those of the other modes are
        // still remembered. With no such choice every stored width is taken.
        if (s.contains(key) && !(session_.DemodulatorChosen() && session_.Settings().mode == each))
            session_.RememberPassbandHz(each, s.value(key).toInt());
    }
    // A mode a client set before listening began wins over the one remembered.
    if (!session_.DemodulatorChosen()) {
        const std::optional<Mode> mode =
            ModeFromName(s.value(Group + QStringLiteral("mode"), QStringLiteral("AM")).toString().toStdString());
        const int passband = s.value(Group + QStringLiteral("passband"), 0).toInt();
        // An unknown or damaged mode name falls back to AM. The passband read above is 0 when none
        // was stored.
        session_.Gate().Run([this, mode, passband] { session_.SetDemodulator(mode.value_or(Mode::Am), passband); });
    }
    // Last, because these receivers need the reach set above and copy the first receiver's I/Q
    // swap, which must be restored by then.
    RestoreReceivers();
}

// The reach is 45 percent of the sample rate: 48000 gives 21600 Hz, a little inside the 24000 Hz
// of half the rate. Multiplying before dividing matters, since 9 / 20 alone is 0 in whole numbers.
// StartListening must use the same factor, or a receiver accepted here could be refused there.
void ListenWindow::SetPassbandReach(int sampleRate)
{
    // As listening will set it (StartListening), for the receivers kept from the last run.
    session_.Gate().Run([this, sampleRate] { session_.SetPassbandReachHz(sampleRate * 9 / 20); });
}

namespace {

// Receiver 2 gets "Listen/receivers/2/". The closing slash is part of the result, as in Group, so
// that both can be handed to the same reading and writing functions.
QString ReceiverGroup(int number) { return Group + QStringLiteral("receivers/%1/").arg(number); }

}  // namespace

// Reads the receivers beside the first into keptReceivers_ and makes a first try at adding them.
// Those refused wait there until StartListening knows the true sample rate.
void ListenWindow::RestoreReceivers()
{
    const QSettings& s = *settings_;
    for (int number = SideReceivers::FirstNumber; number <= SideReceivers::LastNumber; ++number) {
        const QString group = ReceiverGroup(number);
        bool ok = false;
        const double dialHz = s.value(group + QStringLiteral("dial")).toDouble(&ok);
        // The dial doubles as the sign that a receiver was kept: with no such key, or one that is
        // not a number, the conversion fails and the number is passed over.
        if (!ok)
            continue;
        KeptReceiver kept{number, dialHz, ReadListenSettings(s, group, session_.Settings())};
        kept.settings.mode = ModeFromName(s.value(group + QStringLiteral("mode")).toString().toStdString())
                                 .value_or(kept.settings.mode);
        kept.settings.passbandHz = s.value(group + QStringLiteral("passband"), 0).toInt();
        keptReceivers_.push_back(kept);
    }
    AddKeptReceivers(false);
}

// Adds the receivers kept from the last run. With last false, a refused one goes on waiting, as
// the rate in the box may not be the one listening starts with: a file's rate is known only once
// it is open. With last true, a refused one is given up and named to the listener.
void ListenWindow::AddKeptReceivers(bool last)
{
    if (keptReceivers_.empty())
        return;
    session_.Gate().Run([this, last] {
        std::vector<KeptReceiver> waiting;
        QStringList lost;
        for (const KeptReceiver& kept : keptReceivers_) {
            // A rig client's set may have made that receiver meanwhile: its own dial wins.
            if (session_.Side().Has(kept.number))
                continue;
            if (!session_.Side().Add(kept.number, kept.dialHz)) {
                if (last)
                    lost << QStringLiteral("receiver %1 at %2").arg(kept.number).arg(Khz(kept.dialHz));
                else
                    waiting.push_back(kept);
                continue;
            }
            session_.Side().SetDemodulator(kept.number, kept.settings.mode, kept.settings.passbandHz);
            // SetDemodulator has just set the mode and the width, and the assignment of all kept
            // settings would overwrite them, so both are carried across it.
            session_.Side().ChangeSettings(kept.number, [this, &kept](ListenSettings& settings) {
                const Mode mode = settings.mode;
                const int passbandHz = settings.passbandHz;
                settings = kept.settings;
                settings.mode = mode;
                settings.passbandHz = passbandHz;
                settings.swapIq = session_.Settings().swapIq;  // the card's, as the first has it
            });
        }
        // On the last try nothing is put in the waiting list, so this empties keptReceivers_: a
        // receiver given up here is not written again by SaveReceivers.
        keptReceivers_ = std::move(waiting);
        if (!lost.isEmpty())
            Tell(QStringLiteral("Outside the passband, not brought back from the last run: ") +
                 lost.join(QStringLiteral(", ")) + QLatin1Char('.'));
    });
}

void ListenWindow::SaveReceivers()
{
    QSettings& s = *settings_;
    // The whole group is cleared first, or a receiver removed during this run would still have its
    // old keys and come back in the next.
    s.remove(Group + QStringLiteral("receivers"));
    const auto save = [&s](int number, double dialHz, const ListenSettings& settings) {
        const QString group = ReceiverGroup(number);
        s.setValue(group + QStringLiteral("dial"), dialHz);
        const std::string_view mode = ModeName(settings.mode);
        s.setValue(group + QStringLiteral("mode"), QString::fromLatin1(mode.data(), mode.size()));
        s.setValue(group + QStringLiteral("passband"), settings.passbandHz);
        WriteListenSettings(s, group, settings);
    };
    for (int number : session_.Side().Numbers())
        save(number, session_.Side().DialHz(number), session_.Side().Settings(number));
    // Kept from the last run, not yet back: kept for the next.
    for (const KeptReceiver& kept : keptReceivers_)
        save(kept.number, kept.dialHz, kept.settings);
}

// Called from closeEvent, and from the destructor when the window is still visible and so was
// never closed. It must run before the side listening is taken down and the window leaves the
// session, since it reads all receivers from there.
void ListenWindow::SaveSettings()
{
    QSettings& s = *settings_;
    s.setValue(Group + QStringLiteral("geometry"), saveGeometry());
    // With a file or the simulated band the box holds no device, so the input kept from an earlier
    // run stays as it was stored.
    if (options_.iqFile.isEmpty() && !options_.simulateBand)
        s.setValue(Group + QStringLiteral("source"), SourceBox->currentData().toString());
    s.setValue(Group + QStringLiteral("output"), OutputBox->currentData().toString());
    s.setValue(Group + QStringLiteral("rate"), RateBox->currentData().toInt());
    Outputs->Save();
    const ListenSettings& settings = session_.Settings();
    WriteListenSettings(s, Group, settings);
    WriteLearnedMirrors(s, Group, session_.LearnedMirrors());
    Spectrum->CurrentState().Save(s, Group + QStringLiteral("spectrum/"));
    const std::string_view mode = ModeName(settings.mode);
    s.setValue(Group + QStringLiteral("mode"), QString::fromLatin1(mode.data(), mode.size()));
    s.setValue(Group + QStringLiteral("passband"), settings.passbandHz);
    for (Mode each : AllModes) {
        const std::string_view name = ModeName(each);
        s.setValue(Group + QStringLiteral("passbands/") + QString::fromLatin1(name.data(), name.size()),
                   session_.LastPassbandHz(each));
    }
    SaveReceivers();
    s.sync();
}

void ListenWindow::ListDevices()
{
    // Asking the sound server can take its timeout: on a thread of its own, the answer
    // comes back as an event.
    QPointer<ListenWindow> self(this);
    // The thread has no owner and may outlast the window. It touches nothing of the window; it
    // only carries the guarded pointer along to the answer.
    QThread* lister = QThread::create([self] {
        std::string sourceError;
        std::string outputError;
        std::vector<SoundDevice> sources = ListCaptureSources(&sourceError);
        std::vector<SoundDevice> outputs = ListOutputs(&outputError);
        const QString error = QString::fromStdString(sourceError.empty() ? outputError : sourceError);
        // The answer is posted to the application object because the window may be gone by then.
        // The pointer is tested on the main thread, where the window is also destroyed, so it
        // cannot vanish between the test and the call.
        QMetaObject::invokeMethod(
            qApp, [self, sources, outputs, error] {
                if (self)
                    self->DevicesListed(sources, outputs, error);
            },
            Qt::QueuedConnection);
    });
    connect(lister, &QThread::finished, lister, &QObject::deleteLater);
    lister->start();
}

void ListenWindow::DevicesListed(const std::vector<SoundDevice>& sources, const std::vector<SoundDevice>& outputs,
                                 const QString& error)
{
    // Returns the device asked for when it is not there (the box then on the default).
    auto fill = [](QComboBox* box, const std::vector<SoundDevice>& devices, const QString& wanted) {
        // A choice in the box goes before the saved one, which counts only while the box is on the
        // default. Take "radio" as the choice when the list lacks it: findData gives -1, the box
        // goes to index 0 and "radio" is returned. The default's empty name is found at index 0
        // and returns nothing.
        const QString current = box->currentData().toString();
        // The first entry is the default device and stays, so that index 0 means the default
        // everywhere else.
        while (box->count() > 1)
            box->removeItem(1);
        for (const SoundDevice& d : devices)
            box->addItem(QString::fromStdString(d.description), QString::fromStdString(d.name));
        const QString asked = current.isEmpty() ? wanted : current;
        const int index = box->findData(asked);
        box->setCurrentIndex(std::max(0, index));
        return index < 0 ? asked : QString();
    };
    const QString missingSource = fill(SourceBox, sources, savedSource_);
    fill(OutputBox, outputs, savedOutput_);
    if (!error.isEmpty()) {
        Tell(QString::fromUtf8("Sound devices: ") + error);
    } else if (!missingSource.isEmpty()) {
        UseDefaultInstead(missingSource);
        // Restarts only if the missing device is the one listening was started on. Poll may have
        // gone over to the default already; startedSource_ is then empty and no second restart
        // follows.
        if (ListenButton->isChecked() && startedSource_ == missingSource)
            StartListening();
    }
}

// Opening the window also starts listening; when it is already on, the window only comes to the
// front. The band gets the focus so that its keys work at once.
void ListenWindow::OpenOrRaise()
{
    show();
    raise();
    activateWindow();
    Spectrum->setFocus(Qt::ActiveWindowFocusReason);
    if (!ListenButton->isChecked())
        StartListening();
}

// Starts listening, and starts it anew when the input, the rate or an output has changed. The
// source comes from the file, the simulated band or the chosen device, in that order. Its own rate
// then sets the reach, the reach decides which kept receivers come back, and their numbers decide
// which outputs are opened.
void ListenWindow::StartListening()
{
    std::unique_ptr<IqSource> source;
    const int rate = RateBox->currentData().toInt();
    if (!options_.iqFile.isEmpty()) {
        std::string error;
        source = OpenWavIqSource(options_.iqFile.toStdString(), false, true, &error);
        if (!source) {
            // The reason names the file already.
            StatusLabel->Announce(QStringLiteral("Cannot listen to ") + QString::fromStdString(error));
            // Without the block, letting the button up would run StopListening, and its "Not
            // listening." would replace the reason just announced, which BeginRecording also reads
            // from that label.
            const QSignalBlocker quiet(ListenButton);
            ListenButton->setChecked(false);
            return;
        }
        // The file's own rate is the one heard.
        if (RateBox->findData(source->SampleRate()) < 0)
            RateBox->addItem(QString::number(source->SampleRate()) + QStringLiteral(" Hz"), source->SampleRate());
        RateBox->setCurrentIndex(RateBox->findData(source->SampleRate()));
    } else if (options_.simulateBand) {
        localOscillator_->Set(session_.Rx().LocalOscillatorHz());
        source = OpenSimulatedBand(BuiltInBand(), rate, localOscillator_);
    } else {
        // Remembered so that Poll and DevicesListed can tell whether a device asked for by name
        // has failed. Empty stands for the default input, after which there is nothing further to
        // fall back on.
        startedSource_ = SourceBox->currentData().toString();
        source = OpenPulseIqSource(startedSource_.toStdString(), rate, false, ClientName.toStdString());
    }
    // The receivers beside the first reach as far as the I/Q's anti-alias filter leaves whole.
    session_.SetPassbandReachHz(source->SampleRate() * 9 / 20);
    // Those of the last run that the rate now known lets back, before their devices are made.
    AddKeptReceivers(true);
    // The receivers that outputs are opened for now; the check queued in the constructor compares
    // later arrivals with this list.
    startedSides_ = sides_->Numbers();
    engine_->Start(std::move(source),
                   OpenPulseAudioSink(OutputBox->currentData().toString().toStdString(), ClientName.toStdString()),
                   Outputs->Open(ClientName.toStdString(), startedSides_));
    {
        // The button is already down when it started this itself. For OpenOrRaise, BeginRecording
        // and the retry in Poll it goes down here, quietly, since its signal would start listening
        // a second time.
        const QSignalBlocker quiet(ListenButton);
        ListenButton->setChecked(true);
    }
    StatusLabel->Announce(QStringLiteral("Starting to listen…"));
    Spectrum->Clear();
    // Sequence 0 means no frame yet. A number left from the run before could match one of the new
    // run, and Poll would then pass over that frame.
    lastFrame_ = 0;
    session_.Gate().Run([this] { session_.SetListening(true); });
    timer_->start(PollMs);
}

// May be called when nothing is running: the button, closeEvent and the destructor all come here,
// and "Not listening." is announced only if the label does not say so already.
void ListenWindow::StopListening()
{
    timer_->stop();
    engine_->Stop();
    // With the timer stopped, Poll will not follow the planned recording any more, so its end has
    // to be told here. The plan itself stays until EndRecording collects the figures.
    if (planned_ && !planned_->over)
        TellPlanned(RecordingNews::Kind::Stopped, "listening was stopped in the Listen window");
    {
        // Quiet, because the signals of these buttons would call StopListening again and
        // ToggleRecording.
        const QSignalBlocker quietListen(ListenButton);
        const QSignalBlocker quietRecord(RecordButton);
        ListenButton->setChecked(false);
        RecordButton->setChecked(false);
    }
    if (StatusLabel->text() != QStringLiteral("Not listening."))
        StatusLabel->Announce(QStringLiteral("Not listening."));
    session_.Gate().Run([this] { session_.SetListening(false); });
}

void ListenWindow::TuneChosen(double hz)
{
    ListenerActed();
    session_.Gate().Run([this, hz] {
        // Tune acts on the receiver chosen, so its number is read at the same moment and the
        // refusal names the right one.
        const int number = receivers_.Chosen();
        const ReceiverChoice::Tuned tuned = receivers_.Tune(hz);
        // Refused: said instead, and the receiver stays where it was.
        if (tuned != ReceiverChoice::Tuned::Done)
            Tell(receivers_.Refusal(number, hz, tuned));
    });
}

void ListenWindow::ChangeChosen(std::function<void(ListenSettings&)> change)
{
    // The number is fixed before the gate is entered, so the change goes to the receiver the
    // listener had in view when moving the control.
    const int number = receivers_.Chosen();
    session_.Gate().Run([this, number, change = std::move(change)] { session_.ChangeSettingsOf(number, change); });
}

// Reached from the radio buttons and from Alt with a digit. The digit can name a receiver that
// does not exist; the choice is then refused and the old one stays.
void ListenWindow::ChooseReceiver(int number)
{
    ListenerActed();
    if (!receivers_.Choose(number)) {
        Tell(QStringLiteral("There is no receiver %1: Ctrl+N adds one.").arg(number));
        ShowReceivers();  // the radio button the listener may have checked goes back
        return;
    }
    ShowChosen();
    ReceiverNews->Announce(QStringLiteral("Receiver ") + receivers_.Describe(number, session_.ReadingsOf(number)) +
                           QStringLiteral(", chosen."));
}

// The limit is tested before the try, so that the listener learns which of the two reasons
// applies: four receivers already, or no room in the passband.
void ListenWindow::AddReceiver(std::optional<double> askedHz)
{
    ListenerActed();
    session_.Gate().Run([this, askedHz] {
        if (receivers_.Numbers().size() >= static_cast<std::size_t>(ReceiverChoice::MostReceivers))
            return Tell(QStringLiteral("There are four receivers already: remove one first."));
        const std::optional<int> number = receivers_.Add(askedHz);
        if (!number)
            return Tell(QStringLiteral("No room for another receiver in the passband."));
        ShowChosen();
        ReceiverNews->Announce(QStringLiteral("Receiver ") + receivers_.Describe(*number, std::nullopt) +
                               QStringLiteral(", added and chosen."));
    });
}

void ListenWindow::RemoveReceiver()
{
    ListenerActed();
    session_.Gate().Run([this] {
        // Read before the removal, because the choice goes back to receiver 1 with it and the
        // announcement needs the number that went.
        const int number = receivers_.Chosen();
        if (!receivers_.RemoveChosen())
            return Tell(QStringLiteral("Receiver 1 stays: choose another one to remove it."));
        ShowChosen();
        ReceiverNews->Announce(QStringLiteral("Receiver %1 removed; receiver 1 chosen.").arg(number));
    });
}

// A change to the chosen receiver, or the removal of any, can alter all that the controls show.
// For another receiver only its mark on the band and its button text are out of date, and
// DialChanged renews both.
void ListenWindow::SideReceiverChanged(int number)
{
    if (number == receivers_.Chosen() || !receivers_.Has(number))
        ShowChosen();
    else
        DialChanged();
}

// Turns every control to the receiver now chosen. The marks on the band and the radio buttons
// follow by way of DemodulatorChanged, which calls DialChanged, which calls ShowReceivers.
void ListenWindow::ShowChosen()
{
    const int number = receivers_.Chosen();
    Tools->SetReceiver(number);
    DemodulatorChanged();
    ListenSettingsChanged();
    RemoveReceiverButton->setEnabled(number != 1);
    // The first receiver is heard on the output device; one beside it with the first, or
    // on its own device.
    const bool side = number != 1;
    if (side) {
        const QString own = QString::fromStdString(ProgramOutputs::SideDescription(number));
        SideOutputBox->setItemText(1, QStringLiteral("Its own device, %1").arg(own));
        const QSignalBlocker quiet(SideOutputBox);
        SideOutputBox->setCurrentIndex(SideOutputBox->findData(static_cast<int>(Outputs->SideOutputOf(number))));
    }
    // Asked before the boxes are swapped: hiding a widget takes the focus from it, and the answer
    // would then be no. The box that appears takes the focus over, so a keyboard user stays at the
    // same place.
    const bool focused = OutputBox->hasFocus() || SideOutputBox->hasFocus();
    OutputBox->setVisible(!side);
    SideOutputBox->setVisible(side);
    outputLabel_->setBuddy(side ? static_cast<QWidget*>(SideOutputBox) : OutputBox);
    if (focused)
        (side ? static_cast<QWidget*>(SideOutputBox) : OutputBox)->setFocus();
}

// Renews the radio buttons and tells of receivers that the passband has left behind or reached
// again. It runs on every dial change and about once a second from Poll, so texts are written and
// news is spoken only where something differs.
void ListenWindow::ShowReceivers()
{
    const int chosen = receivers_.Chosen();
    const bool beside = session_.Side().Count() > 0;
    for (int number = 1; number <= ReceiverChoice::MostReceivers; ++number) {
        QRadioButton* button = ReceiverButtons[static_cast<std::size_t>(number - 1)];
        const bool there = receivers_.Has(number);
        button->setVisible(there);
        if (!there)
            continue;
        const QString text = receivers_.Describe(number, session_.ReadingsOf(number));
        if (button->text() != text)
            button->setText(text);
        // The block is on the group because idToggled comes from there, and it would choose the
        // receiver again. Checking the chosen button lets the old one up by itself, as the group
        // allows one checked button.
        if (button->isChecked() != (number == chosen)) {
            const QSignalBlocker quiet(button->group());
            button->setChecked(number == chosen);
        }
    }
    // Alone, the first receiver's button only says what the dial and the meter say.
    ReceiverButtons[0]->setVisible(beside);
    std::vector<int> outside;
    for (int number : session_.Side().Numbers())
        if (!receivers_.InsidePassband(number))
            outside.push_back(number);
    // News only when the list differs from the one last told. With 2 told before and 2 and 3
    // outside now, the difference is 3 alone, and the text begins "Receiver 3 is outside the
    // passband now".
    if (outside != shownOutside_) {
        const auto told = [](const std::vector<int>& numbers, const std::vector<int>& apart) {
            QStringList names;
            for (int number : numbers)
                if (std::find(apart.begin(), apart.end(), number) == apart.end())
                    names << QString::number(number);
            return names;
        };
        const QStringList gone = told(outside, shownOutside_);
        const QStringList back = told(shownOutside_, outside);
        // "Receiver 2 is", "Receivers 2 and 3 are", "Receivers 2, 3 and 4 are".
        const auto are = [](QStringList names) {
            if (names.size() == 1)
                return QStringLiteral("Receiver %1 is").arg(names.front());
            const QString last = names.takeLast();
            return QStringLiteral("Receivers %1 and %2 are").arg(names.join(QStringLiteral(", ")), last);
        };
        QStringList text;
        if (!gone.isEmpty())
            text << are(gone) + QStringLiteral(" outside the passband now: not heard until the passband reaches ") +
                        (gone.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" again.");
        if (!back.isEmpty())
            text << are(back) + QStringLiteral(" inside the passband again.");
        shownOutside_ = outside;
        // Only what the passband did: a receiver removed while outside is said as removed.
        if (!text.isEmpty())
            ReceiverNews->Announce(text.join(QLatin1Char(' ')));
    }
    // Count leaves out the first receiver, so the limit of four in all means three beside it.
    AddReceiverButton->setEnabled(session_.Side().Count() < ReceiverChoice::MostReceivers - 1);
    RemoveReceiverButton->setEnabled(chosen != 1);
}

void ListenWindow::ChangeSettings(std::function<void(ListenSettings&)> change)
{
    session_.Gate().Run([this, change = std::move(change)] { session_.ChangeSettings(change); });
}

void ListenWindow::ModeChosen()
{
    const auto mode = static_cast<Mode>(ModeBox->currentData().toInt());
    const int number = receivers_.Chosen();
    // The width this mode last had, as a rig keeps one for each mode.
    session_.Gate().Run([this, number, mode] { session_.SetDemodulatorOf(number, mode, KeepPassband); });
}

void ListenWindow::DemodulatorChanged()
{
    const ListenSettings& settings = session_.SettingsOf(receivers_.Chosen());
    // This box needs no block: its handler is joined to activated, which comes from the listener's
    // own choice and not from setCurrentIndex. The passband's valueChanged comes either way, hence
    // the block below.
    ModeBox->setCurrentIndex(ModeBox->findData(static_cast<int>(settings.mode)));
    {
        const QSignalBlocker quiet(PassbandBox);
        PassbandBox->setValue(settings.passbandHz);
    }
    DialChanged();
}

void ListenWindow::ListenSettingsChanged()
{
    // What the session holds for the receiver chosen, whoever set it; the controls' own
    // signals stay quiet. Swapping I and Q is the card's, so the first receiver's.
    const ListenSettings& settings = session_.SettingsOf(receivers_.Chosen());
    const auto show = [](auto* control, auto set) {
        const QSignalBlocker quiet(control);
        set(control);
    };
    show(AgcBox, [&](QCheckBox* box) { box->setChecked(settings.agc); });
    show(MuteBox, [&](QCheckBox* box) { box->setChecked(settings.mute); });
    show(SwapIqBox, [&](QCheckBox* box) { box->setChecked(session_.Settings().swapIq); });
    // The session holds the volume from 0 to 1 and the slider from 0 to 100: 37 is sent as 0.37
    // and comes back as 37. Rounding matters, since a product a hair below 37 would be cut to 36.
    show(VolumeSlider, [&](QSlider* slider) { slider->setValue(static_cast<int>(std::lround(settings.volume * 100))); });
}

// Brings all that depends on the tuning into line: the simulated band, the view, the other
// receivers' marks, the program outputs and the dial's text. It serves a new dial, mode, width or
// choice of receiver alike, and ends in ShowReceivers.
void ListenWindow::DialChanged()
{
    const Receiver& rx = session_.Rx();
    // The simulated band plays what the local oscillator in force would bring in.
    localOscillator_->Set(rx.LocalOscillatorHz());
    // The view is tuned as the chosen receiver is, so that its keys and a click tune that
    // one; the others are marked beside it.
    const int chosen = receivers_.Chosen();
    const auto edgesOf = [this](int number) {
        const ListenSettings& settings = session_.SettingsOf(number);
        return PassbandEdges(settings.mode, settings.passbandHz);
    };
    const Passband edges = edgesOf(chosen);
    Spectrum->SetTuning(rx.LocalOscillatorHz(), receivers_.DialHz(chosen), edges.lowHz, edges.highHz);
    std::vector<SpectrumView::ReceiverMark> others;
    for (int number : receivers_.Numbers())
        if (number != chosen) {
            const Passband its = edgesOf(number);
            others.push_back({number, receivers_.DialHz(number), its.lowHz, its.highHz});
        }
    Spectrum->SetReceivers(chosen, std::move(others));
    Outputs->Apply(*engine_, rx.LocalOscillatorHz(), rx.DialHz());
    // With a single receiver the label leaves out the number; with others beside it, it shows the
    // chosen one's number and dial.
    DialLabel->setText(session_.Side().Count() == 0
                           ? QStringLiteral("Dial: ") + Khz(rx.DialHz())
                           : QStringLiteral("Dial %1: ").arg(chosen) + Khz(receivers_.DialHz(chosen)));
    ShowReceivers();
}

// One tick of the timer. The status text, the buttons, the planned recording and the losses are
// brought up to date in every state, even while the window is out of sight; the meter, the tools,
// the waterfall and the signal list only while listening runs and the window can be seen.
void ListenWindow::Poll()
{
    const ListenStatus status = engine_->Status();
    QString text;
    switch (status.state) {
    case ListenState::Stopped: text = QStringLiteral("Not listening."); break;
    case ListenState::Starting: text = QStringLiteral("Starting to listen…"); break;
    case ListenState::Running:
        text = QStringLiteral("Listening at %1 samples a second.").arg(status.sampleRate);
        if (status.recording)
            text += QStringLiteral(" Recording I/Q.");
        if (!status.recordError.empty())
            text += QStringLiteral(" Recording stopped: ") + QString::fromStdString(status.recordError);
        text += Outputs->Describe(status);
        if (status.audioHeld)
            text = QStringLiteral("Listening paused: the panorama is sweeping the band.");
        break;
    case ListenState::Waiting:
        text = QStringLiteral("Listening paused: ") + QString::fromStdString(status.message);
        break;
    case ListenState::Failed:
        text = QStringLiteral("Listening stopped: ") + QString::fromStdString(status.message);
        timer_->stop();
        {
            const QSignalBlocker quietListen(ListenButton);
            const QSignalBlocker quietRecord(RecordButton);
            ListenButton->setChecked(false);
            RecordButton->setChecked(false);
        }
        session_.Gate().Run([this] { session_.SetListening(false); });
        // An input asked for by name that could not be opened: the default one instead,
        // said so, rather than no listening at all.
        if (!startedSource_.isEmpty() && !status.everRan) {
            // The name is cleared and the box set to the default before the new start, so a
            // default input that fails as well ends here and does not loop. Returning at once also
            // keeps a planned recording alive: FollowPlanned does not see this failure and waits
            // for the new start.
            const QString missing = startedSource_;
            startedSource_.clear();
            UseDefaultInstead(missing);
            StartListening();
            return;
        }
        break;
    }
    if (status.state == ListenState::Running) {
        if (status.audioRecording.recording)
            text += QStringLiteral(" Recording the audio.");
        if (!status.audioRecording.error.empty())
            text += QStringLiteral(" Audio recording stopped: ") + QString::fromStdString(status.audioRecording.error);
    }
    // A recording that ended by itself (the disk full, the input gone): the button says so.
    if (RecordButton->isChecked() && !status.recording && status.state != ListenState::Starting) {
        // Quiet, because the engine has already ended the recording and there is nothing left to
        // stop.
        const QSignalBlocker quiet(RecordButton);
        RecordButton->setChecked(false);
    }
    // Announced only when it changes, or a screen reader would repeat the same sentence at every
    // poll.
    if (StatusLabel->text() != text)
        StatusLabel->Announce(text);
    if (planned_ && !planned_->over)
        FollowPlanned(status);
    const QString loss = QStringLiteral("Lost: %1 I/Q, %2 audio, %3 silence")
                             .arg(status.lostInputFrames + status.recordLostFrames)
                             .arg(status.droppedAudioFrames + status.audioRecording.lostFrames)
                             .arg(status.underrunFrames);
    if (LossLabel->text() != loss)
        LossLabel->setText(loss);
    if (status.state != ListenState::Running)
        return;
    const bool seen = Seen();
    // The interval is set only when it differs, because setting it restarts the timer's count. On
    // a window coming back into view, the first poll returns it to the quick pace.
    if (const int every = seen ? PollMs : UnseenPollMs; timer_->interval() != every)
        timer_->setInterval(every);
    if (!seen)
        return;

    const int chosen = receivers_.Chosen();
    const std::optional<ListenReadings> readings = session_.ReadingsOf(chosen);
    // Without readings, receiver 1 falls back on the engine's own level and any other receiver on
    // the bar's lower end, -130.
    const float dbfs = readings                    ? readings->signalDbfs
                       : chosen == 1 ? engine_->SignalDbfs()
                                     : static_cast<float>(Meter->minimum());
    const int meter = static_cast<int>(std::lround(dbfs));
    // The bar covers -130 to 0: a level of -140 is shown as -130, and one above full scale as 0.
    if (Meter->value() != meter)
        Meter->setValue(std::clamp(meter, Meter->minimum(), Meter->maximum()));
    if (readings) {
        const QString text = QString::fromStdString(SignalText(readings->signalDbm)).replace(QLatin1Char('-'), QChar(0x2212));
        if (Meter->format() != text)
            Meter->setFormat(text);
    }
    Tools->ShowReadings(readings);
    // Each frame once: a poll that comes before the next frame leaves the waterfall as it is.
    if (const dsp::SpectrumFrame* frame = engine_->LatestSpectrum();
        frame != nullptr && frame->sequence != 0 && frame->sequence != lastFrame_) {
        lastFrame_ = frame->sequence;
        ++framesShown_;
        Spectrum->AddFrame(*frame);
    }
    // True at counts 1, 26, 51 and so on, once in every 25 polls that draw.
    if (++polls_ % SignalListEveryPolls == 1) {
        ShowSignals();
        ShowReceivers();  // the meters beside the dials, at the list's pace
    }
}

// Whether anything drawn can be seen: not while minimised, nor while the window system has
// the window unmapped (a desktop that hides minimised windows, another workspace).
bool ListenWindow::Seen() const
{
    // The window handle does not exist until the native window has been made, so it is tested
    // before it is asked.
    return isVisible() && !isMinimized() && windowHandle() != nullptr && windowHandle()->isExposed();
}

// Lists the strongest peaks of the latest frame. A peak is given as an offset from the local
// oscillator: with that at 6000 kHz, an offset of 75400 Hz is shown as "6075 kHz".
void ListenWindow::ShowSignals()
{
    const dsp::SpectrumFrame* frame = engine_->LatestSpectrum();
    if (frame == nullptr || frame->sequence == 0)
        return;
    const double lo = session_.Rx().LocalOscillatorHz();
    const std::vector<dsp::SignalPeak> peaks = dsp::FindStrongestSignals(*frame);
    QStringList texts;
    for (const dsp::SignalPeak& peak : peaks)
        texts << QStringLiteral("%1 kHz, %2 dBFS")
                     .arg(std::lround((lo + peak.offsetHz) / 1000.0))
                     .arg(QString::number(std::lround(peak.dbfs)).replace(QLatin1Char('-'), QChar(0x2212)));
    // Redrawn only when it differs, so the item under a screen reader's focus stays put.
    QStringList shown;
    for (int i = 0; i < SignalList->count(); ++i)
        shown << SignalList->item(i)->text();
    // The comparison is by the rounded text, so a peak that wanders by a few hertz within the same
    // kilohertz and decibel leaves the list and its focus untouched.
    if (shown == texts)
        return;
    const int row = SignalList->currentRow();
    SignalList->clear();
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        auto* item = new QListWidgetItem(texts[static_cast<int>(i)], SignalList);
        // The item keeps the unrounded frequency, so activating "6075 kHz" from the example tunes
        // to 6075400 Hz.
        item->setData(Qt::UserRole, lo + peaks[i].offsetHz);
    }
    // Clearing the list lost the current row. The same position is taken again if the new list is
    // long enough; it may now hold another signal.
    if (row >= 0 && row < SignalList->count())
        SignalList->setCurrentRow(row);
}

// Runs after the button has changed, so the button's state is what the listener wants: up stops
// the recording, down starts one. If the start fails, the button goes back up quietly, since its
// signal would lead here again.
void ListenWindow::ToggleRecording()
{
    if (!RecordButton->isChecked()) {
        engine_->StopRecording();
        return;
    }
    const QString folder = options_.recordFolder.isEmpty() ? QDir::homePath() : options_.recordFolder;
    // The name carries the UTC time and the local oscillator in whole hertz, not the dial: the
    // oscillator is the centre of the I/Q band, which a player needs to place the signals.
    const QString name = QStringLiteral("VarnoxSDR-%1-%2Hz-IQ.wav")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss'Z'")))
                             .arg(std::llround(session_.Rx().LocalOscillatorHz()));
    std::string error;
    if (!engine_->StartRecording(QDir(folder).filePath(name).toStdString(), WavSampleFormat::Pcm16, &error)) {
        const QSignalBlocker quiet(RecordButton);
        RecordButton->setChecked(false);
        Tell(QStringLiteral("Cannot record I/Q: ") + QString::fromStdString(error));
    }
}

void ListenWindow::Tell(const QString& problem) { ProblemLabel->Announce(problem); }

// Called at the start of the listener's own actions: a problem stays on show until then, and is
// not cleared by changes that come from elsewhere.
void ListenWindow::ListenerActed()
{
    if (!ProblemLabel->text().isEmpty())
        ProblemLabel->Clear();
}

void ListenWindow::UseDefaultInstead(const QString& missing)
{
    // Setting the index does not send activated, so listening is not restarted from here; the
    // callers do that where it is needed.
    SourceBox->setCurrentIndex(0);
    Tell(QStringLiteral("The input \"%1\" is not there: listening to the default input instead.").arg(missing));
}

void ListenWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Made when first asked for and then kept until the destructor, so later calls return the same
// window. The clock from the options is used if there is one, else the system's.
PanoramaWindow& ListenWindow::Panorama()
{
    if (!panorama_)
        panorama_ = std::make_unique<PanoramaWindow>(session_, *engine_,
                                                     PanoramaOptions{options_.settingsFile, options_.scheduleDirs},
                                                     options_.utcClock ? options_.utcClock : SystemUtcClock());
    return *panorama_;
}

void ListenWindow::closeEvent(QCloseEvent* event)
{
    // The sweep ends while listening still runs, so the dial goes back where it was.
    if (panorama_)
        panorama_->StopSweep();
    // Saved before the window hides; the destructor finds it no longer visible and does not save a
    // second time.
    SaveSettings();
    StopListening();
    QWidget::closeEvent(event);
}

// Takes an order for a planned recording and ends any earlier one first. Nothing is recorded yet:
// listening is started if need be, and Poll hands the status to FollowPlanned, which opens the
// file once the engine runs. The news callback hears of the start and the end.
void ListenWindow::BeginRecording(const RecordingOrder& order, std::function<void(const RecordingNews&)> news)
{
    EndRecording();
    planned_ = PlannedRecording{order, std::move(news)};
    if (!ListenButton->isChecked())
        StartListening();
    // A file that cannot be heard is refused at once, and said in the window.
    if (!ListenButton->isChecked())
        TellPlanned(RecordingNews::Kind::Stopped, "listening cannot start: " + StatusLabel->text().toStdString());
}

// Moves the planned recording on by one step at each poll, until it is over. While the engine is
// still starting or waiting it does nothing, so a pause on the input's side does not end the plan.
void ListenWindow::FollowPlanned(const ListenStatus& status)
{
    PlannedRecording& planned = *planned_;
    if (status.state == ListenState::Failed)
        return TellPlanned(RecordingNews::Kind::Stopped, "listening stopped: " + status.message);
    if (status.state != ListenState::Running)
        return;
    const bool iq = RecordsIq(planned.order.format);
    if (!planned.started) {
        std::string error;
        const RecordingTags& tags = planned.order.tags;
        const bool ok = iq ? engine_->StartRecording(planned.order.path, WavSampleFormat::Pcm16, &error)
                           : engine_->StartAudioRecording(planned.order.path,
                                                          planned.order.format == RecordingFormat::Flac
                                                              ? AudioFileFormat::Flac
                                                              : AudioFileFormat::OggVorbis,
                                                          {tags.title, tags.artist, tags.comment, tags.date}, &error);
        if (!ok)
            return TellPlanned(RecordingNews::Kind::Stopped, error);
        planned.started = true;
        // I/Q is written at the source's rate, sound at the fixed rate of the audio chain;
        // EndRecording hands this figure on.
        planned.sampleRate = iq ? status.sampleRate : dsp::ListenChain::kAudioRate;
        if (iq)
            RecordButton->setChecked(true);
        // Returns at once because the status in hand was read before the recording began: the
        // tests below would take it for one that has already stopped.
        return TellPlanned(RecordingNews::Kind::Started);
    }
    // Under way: a full disk, or Record I/Q switched off, stops it.
    if (iq && !status.recording)
        TellPlanned(RecordingNews::Kind::Stopped,
                    status.recordError.empty() ? "Record I/Q was switched off in the Listen window" : status.recordError);
    else if (!iq && !status.audioRecording.recording)
        TellPlanned(RecordingNews::Kind::Stopped, status.audioRecording.error);
}

// Tells the one who ordered the recording. A stop marks the plan as over, so Poll and
// StopListening do not tell it twice, but the plan stays for EndRecording. The callback is copied
// into the event and still works if the plan has been reset before the event runs.
void ListenWindow::TellPlanned(RecordingNews::Kind kind, const std::string& why)
{
    if (kind == RecordingNews::Kind::Stopped)
        planned_->over = true;
    // Never inside the call that asked: as an event of its own, dropped with the window.
    QMetaObject::invokeMethod(
        this, [news = planned_->news, told = RecordingNews{kind, why}] { news(told); }, Qt::QueuedConnection);
}

// Ends the planned recording and returns its figures; without a plan, or if no file was ever
// begun, they stay at their defaults. A recording that stopped by itself still counts as started,
// so what it wrote is reported too.
RecordingResult ListenWindow::EndRecording()
{
    if (!planned_)
        return {};
    RecordingResult result;
    if (planned_->started) {
        result.sampleRate = planned_->sampleRate;
        if (RecordsIq(planned_->order.format)) {
            engine_->StopRecording();
            RecordButton->setChecked(false);
            // Read after the stop, so that the counts cover the recording up to its end.
            const ListenStatus status = engine_->Status();
            result.frames = status.recordedFrames;
            result.lostFrames = status.recordLostFrames;
        } else {
            engine_->StopAudioRecording();
            const AudioRecordingStatus status = engine_->Status().audioRecording;
            result.frames = status.recordedFrames;
            result.lostFrames = status.lostFrames;
        }
    }
    planned_.reset();
    return result;
}

}  // namespace varnox
