#include "window/SDRvarnox.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QFontDatabase>
#include <QWindow>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include "tuning/BandPlan.h"
#include "tuning/ClockGenerator.h"
#include "tuning/Frequency.h"
#include "tuning/Preselector.h"
#include "window/Announcement.h"
#include "window/CaptionFit.h"
#include "window/ControlSpeech.h"
#include "window/PanelAccessible.h"
#include "window/PanelButton.h"
#include "window/PanelFont.h"
#include "window/PanelScrollBar.h"
#include "window/WindowPlace.h"

namespace varnox {

namespace {

constexpr QRect DesignedOuter(202, 149, 457, 416);

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h)
{
    auto* button = new PanelButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, y, w, h);
    button->setAutoDefault(false);
    FitCaption(button);
    return button;
}

QScrollBar* MakeScrollBar(QWidget* parent, const char* name, int x, int y, int w, int h, int min, int max,
                          int position)
{
    auto* bar = new PanelScrollBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setGeometry(x, y, w, h);
    bar->setRange(min, max);
    bar->setValue(position);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    return bar;
}

// Labels keep their place and grow with their text, as the band edges and the readout need.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, w, h);
    label->adjustSize();
    return label;
}

void SetCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

}  // namespace

TForm1::TForm1(Session& session, ImageFileChooser& files, Controls controls, QWidget* parent)
    : QWidget(parent),
      session_(session),
      receiver_(session.Rx()),
      Gate(session.Gate()),
      files_(files),
      designed_{receiver_.CountMin(), receiver_.CountMax(), receiver_.Count(),
                receiver_.OffsetKhz(), receiver_.Trim(), receiver_.Preselector()}
{
    // Before anything tells assistive technology of a change: the interfaces made then are
    // kept for the life of each control.
    InstallPanelAccessibility();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Varnox SDR Tuning"));
    setFont(PanelFont(PanelFontPixels));
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    // Placed where designed, not centred; the outer size on a frameless screen. Where a
    // window manager draws a frame, FitIntoFrame makes the frame the designed rectangle.
    // A screen too small for the designed place gets the window moved onto it.
    setGeometry(PlaceWindow(DesignedOuter, {}, AvailableAreaAt(DesignedOuter)).outer);
    session_.AddListener(*this);
    if (controls == Controls::Now)
        BuildControls();
}

void TForm1::BuildControls()
{
    CreateControls(designed_);
    ConnectHandlers();
    new ControlSpeech(*this, session_);  // a child of the window
    controlsMade_ = true;
}

void TForm1::MakeControls()
{
    if (controlsMade_)
        return;
    BuildControls();
    // What the receiver reported meanwhile, shown once each: every report shows the
    // receiver's state as it stands, so the last one of each kind is all that counts.
    for (ReceiverChange change : std::exchange(missedChanges_, {}))
        ReceiverChanged(change);
}

TForm1::~TForm1() { session_.RemoveListener(*this); }

void TForm1::CreateControls(const DesignedValues& start)
{
    // In tab order; every control starts at its designed value before any handler is bound.
    FlashBin = MakeButton(this, "FlashBin", "upload EEPROM", 16, 8, 113, 25);
    // The bars start at what the receiver holds before its start-up: the designed values.
    ScrollBar1 = MakeScrollBar(this, "ScrollBar1", 16, 72, 425, 17, start.countMin, start.countMax, start.count);
    RAMbin = MakeButton(this, "RAMbin", "upload RAM", 160, 8, 105, 25);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(16, 40, 425, 17);
    ProgressBar1->setRange(0, ImageSize);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    CMD1_4 = MakeButton(this, "CMD1_4", BandTable[0].Caption, 16, 144, 73, 25);
    CMD2_8 = MakeButton(this, "CMD2_8", BandTable[1].Caption, 104, 144, 73, 25);
    Cmd4_16 = MakeButton(this, "Cmd4_16", BandTable[2].Caption, 192, 144, 73, 25);
    Cmd10_40 = MakeButton(this, "Cmd10_40", BandTable[3].Caption, 280, 144, 73, 25);
    Cmd25_100 = MakeButton(this, "Cmd25_100", BandTable[4].Caption, 368, 144, 73, 25);
    ScrollBar2 = MakeScrollBar(this, "ScrollBar2", 128, 192, 169, 17, -20, 20, start.offsetKhz);
    Cmdhigh = MakeButton(this, "Cmdhigh", BandTable[5].Caption, 368, 192, 73, 25);
    Mux[0] = MakeButton(this, "Mux0", "In1", 24, 312, 41, 25);
    Mux[1] = MakeButton(this, "Mux1", "In2", 80, 312, 41, 25);
    Mux[2] = MakeButton(this, "Mux2", "In3", 136, 312, 33, 25);
    db10 = MakeButton(this, "db10", "-10 dB", 336, 344, 41, 25);
    db20 = MakeButton(this, "db20", "-20 dB", 384, 344, 41, 25);
    db0 = MakeButton(this, "db0", "0 dB", 288, 344, 33, 25);
    Mux[3] = MakeButton(this, "Mux3", "In4", 184, 312, 33, 25);
    ScrollBar3 = MakeScrollBar(this, "ScrollBar3", 128, 224, 169, 17, 0, 255, start.trim);
    Mux[4] = MakeButton(this, "Mux4", "In5", 24, 344, 41, 25);
    Mux[5] = MakeButton(this, "Mux5", "In6", 80, 344, 41, 25);
    Mux[6] = MakeButton(this, "Mux6", "In7", 136, 344, 33, 25);
    Mux[7] = MakeButton(this, "Mux7", "In8", 184, 344, 33, 25);
    ScrollBar4 = MakeScrollBar(this, "ScrollBar4", 24, 272, 409, 17, 0, 255, start.preselector);
    {
        // A line edit lays out its text once in the application's font before it takes
        // the panel's, and that alone loads a second face nothing on the panel shows.
        const QFont applicationFont = QApplication::font();
        QApplication::setFont(font());
        Edit1 = new QLineEdit(QStringLiteral(" "), this);
        QApplication::setFont(applicationFont);
    }
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(288, 304, 65, 21);
    // Only the preselector bar writes it; typed text would show a value never sent.
    Edit1->setReadOnly(true);
    Button1 = MakeButton(this, "Button1", "Freq to EEPROM", 296, 8, 129, 25);

    QWidget* tabOrder[] = {FlashBin, ScrollBar1, RAMbin, ProgressBar1, CMD1_4, CMD2_8, Cmd4_16,
                           Cmd10_40, Cmd25_100, ScrollBar2, Cmdhigh, Mux[0], Mux[1], Mux[2],
                           db10, db20, db0, Mux[3], ScrollBar3, Mux[4], Mux[5], Mux[6], Mux[7],
                           ScrollBar4, Edit1, Button1};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    LabelFmin = MakeLabel(this, "LabelFmin", "1 MHz", 16, 96, 31, 13);
    Freq = MakeLabel(this, "Freq", "250 kHz", 184, 96, 67, 24);
    Freq->setFont(PanelFont(ReadoutFontPixels));
    Freq->adjustSize();
    LabelFmax = MakeLabel(this, "LabelFmax", "4 MHz", 408, 96, 31, 13);
    const int stepLabelPlaces[6][2] = {{32, 128}, {120, 128}, {208, 128}, {296, 128}, {384, 128}, {384, 176}};
    for (std::size_t row = 0; row < BandTable.size(); ++row)
        MakeLabel(this, BandTable[row].StepLabel, BandTable[row].StepText, stepLabelPlaces[row][0],
                  stepLabelPlaces[row][1], 28, 13);
    MakeLabel(this, "Label7", "Offset", 80, 192, 28, 13);
    Offset = MakeLabel(this, "Offset", QByteArray::number(start.offsetKhz).constData(), 312, 192, 12, 13);
    MakeLabel(this, "Xtal", "Xtal", 80, 224, 18, 13);
    // Below the attenuator row, where the panel is bare; empty, it draws nothing.
    StoreStatus = new Announcement(this);
    StoreStatus->setObjectName(QStringLiteral("StoreStatus"));
    StoreStatus->setAccessibleName(QStringLiteral("Store status"));
    StoreStatus->setGeometry(16, 372, 425, 16);
}

void TForm1::ConnectHandlers()
{
    // Each control event is one action through the gate; the position setters run the
    // scroll bars' handlers synchronously, and only when the position moves.
    const auto bind = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { Gate.Run([this, handler] { (this->*handler)(); }); });
    };
    bind(FlashBin, &QPushButton::clicked, &TForm1::FlashBinClick);
    bind(RAMbin, &QPushButton::clicked, &TForm1::RAMbinClick);
    bind(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    bind(CMD1_4, &QPushButton::clicked, &TForm1::CMD1_4Click);
    bind(CMD2_8, &QPushButton::clicked, &TForm1::CMD2_8Click);
    bind(Cmd4_16, &QPushButton::clicked, &TForm1::Cmd4_16Click);
    bind(Cmd10_40, &QPushButton::clicked, &TForm1::Cmd10_40Click);
    bind(Cmd25_100, &QPushButton::clicked, &TForm1::Cmd25_100Click);
    bind(Cmdhigh, &QPushButton::clicked, &TForm1::CmdhighClick);
    bind(ScrollBar1, &QScrollBar::valueChanged, &TForm1::ScrollBar1Change);
    bind(ScrollBar2, &QScrollBar::valueChanged, &TForm1::ScrollBar2Change);
    bind(ScrollBar3, &QScrollBar::valueChanged, &TForm1::ScrollBar3Change);
    bind(ScrollBar4, &QScrollBar::valueChanged, &TForm1::ScrollBar4Change);
    void (TForm1::*const muxHandlers[8])() = {&TForm1::Mux0Click, &TForm1::Mux1Click, &TForm1::Mux2Click,
                                              &TForm1::Mux3Click, &TForm1::Mux4Click, &TForm1::Mux5Click,
                                              &TForm1::Mux6Click, &TForm1::Mux7Click};
    for (int i = 0; i < 8; ++i)
        bind(Mux[i], &QPushButton::clicked, muxHandlers[i]);
    bind(db0, &QPushButton::clicked, &TForm1::db0Click);
    bind(db10, &QPushButton::clicked, &TForm1::db10Click);
    bind(db20, &QPushButton::clicked, &TForm1::db20Click);
}

void TForm1::ActionEnded()
{
    if (closePending_)
        close();
}

void TForm1::LetGoOfScrollBars()
{
    // A box opens while the mouse may still hold an arrow: the release goes to the blocked
    // window and is lost, and the bar would go on stepping inside the box.
    if (!controlsMade_)
        return;
    for (QScrollBar* bar : {ScrollBar1, ScrollBar2, ScrollBar3, ScrollBar4})
        static_cast<PanelScrollBar*>(bar)->LetGo();
}

void TForm1::RequestClose()
{
    closeRequested_ = true;
    if (Gate.Running()) {
        closePending_ = true;
        return;
    }
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Nothing is cut short: an action under way ends whole, boxes and all, then the window goes.
    closeRequested_ = true;
    if (Gate.Running()) {
        closePending_ = true;
        event->ignore();
        return;
    }
    closePending_ = false;
    // Nothing is sent at the end: remote commands that still wait are dropped.
    Gate.Stop();
    QWidget::closeEvent(event);
}

bool TForm1::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::ActivationChange: FitIntoFrame(); break;
    default: break;
    }
    return handled;
}

void TForm1::FitIntoFrame()
{
    // The frame is known only once the window manager has framed the shown window, and a
    // busy one may place the frame after our first fit: fit until the frame is seen where it
    // belongs, then leave the window to the user. Without a window manager there is never a
    // frame; the checks then run out after two seconds.
    if (frameFitted_ || !isVisible() || windowHandle() == nullptr)
        return;
    const QMargins frame = windowHandle()->frameMargins();
    const QRect outer(frameGeometry().topLeft(), size().grownBy(frame));
    const WindowPlace place = PlaceWindow(DesignedOuter, frame, AvailableAreaAt(DesignedOuter));
    if (!frame.isNull() && outer == place.outer) {
        frameFitted_ = true;
        return;
    }
    if (frameChecks_++ >= 40)
        return;
    QTimer::singleShot(50, this, &TForm1::FitIntoFrame);
    if (frame.isNull())
        return;
    resize(place.client.size());
    // The client's own position, with static gravity: a frame position is taken for a
    // client position by some window managers while the window is new.
    windowHandle()->setPosition(place.client.topLeft());
}

void TForm1::FormCreate(const std::optional<FrequencyPlan>& start, std::optional<int> startOffsetKhz, int startFineHz)
{
    receiver_.Start(start, startOffsetKhz, startFineHz);
}

void TForm1::ReceiverChanged(ReceiverChange change)
{
    if (!controlsMade_) {
        if (std::find(missedChanges_.begin(), missedChanges_.end(), change) == missedChanges_.end())
            missedChanges_.push_back(change);
        return;
    }
    // The controls show the receiver's state; setting them here is no move of the user's,
    // so the bars' own change handlers stay silent.
    switch (change) {
    case ReceiverChange::BandEdges:
        if (const auto row = receiver_.EdgesRow()) {
            SetCaption(LabelFmin, QString::fromLatin1(BandTable[*row].LabelFmin));
            SetCaption(LabelFmax, QString::fromLatin1(BandTable[*row].LabelFmax));
        }
        break;
    case ReceiverChange::Readout: {
        const QString separator = QLocale().decimalPoint();
        SetCaption(Freq, QString::fromStdString(FormatReadout(receiver_.ShownReadoutKhz(), separator.toStdString())));
        break;
    }
    case ReceiverChange::CountRange:
    case ReceiverChange::Count: {
        // Only what differs: the bar may be under the user's press right now.
        const QSignalBlocker silent(ScrollBar1);
        if (ScrollBar1->minimum() != receiver_.CountMin() || ScrollBar1->maximum() != receiver_.CountMax())
            ScrollBar1->setRange(receiver_.CountMin(), receiver_.CountMax());
        if (ScrollBar1->pageStep() != receiver_.CountPageStep())
            ScrollBar1->setPageStep(receiver_.CountPageStep());
        if (ScrollBar1->value() != receiver_.Count())
            ScrollBar1->setValue(receiver_.Count());
        break;
    }
    case ReceiverChange::Offset: {
        const QSignalBlocker silent(ScrollBar2);
        ScrollBar2->setValue(receiver_.OffsetKhz());
        SetCaption(Offset, QString::number(receiver_.OffsetKhz()));
        break;
    }
    case ReceiverChange::Trim: {
        const QSignalBlocker silent(ScrollBar3);
        ScrollBar3->setValue(receiver_.Trim());
        break;
    }
    case ReceiverChange::Preselector: {
        const QSignalBlocker silent(ScrollBar4);
        ScrollBar4->setValue(receiver_.Preselector());
        Edit1->setText(QString::number(receiver_.Preselector()));
        break;
    }
    case ReceiverChange::Input:
    case ReceiverChange::Attenuator:
    case ReceiverChange::Dial: break;  // nothing on the panel shows them
    }
}

void TForm1::CMD1_4Click() { receiver_.SelectBand(0); }
void TForm1::CMD2_8Click() { receiver_.SelectBand(1); }
void TForm1::Cmd4_16Click() { receiver_.SelectBand(2); }
void TForm1::Cmd10_40Click() { receiver_.SelectBand(3); }
void TForm1::Cmd25_100Click() { receiver_.SelectBand(4); }
void TForm1::CmdhighClick() { receiver_.SelectBand(5); }

void TForm1::ScrollBar1Change() { receiver_.ChangeCount(ScrollBar1->value()); }
void TForm1::ScrollBar2Change() { receiver_.ChangeOffset(ScrollBar2->value()); }
void TForm1::ScrollBar3Change() { receiver_.ChangeTrim(ScrollBar3->value()); }
void TForm1::ScrollBar4Change() { receiver_.ChangePreselector(ScrollBar4->value()); }

void TForm1::Mux0Click() { receiver_.SelectInput(0); }
void TForm1::Mux1Click() { receiver_.SelectInput(1); }
void TForm1::Mux2Click() { receiver_.SelectInput(2); }
void TForm1::Mux3Click() { receiver_.SelectInput(3); }
void TForm1::Mux4Click() { receiver_.SelectInput(4); }
void TForm1::Mux5Click() { receiver_.SelectInput(5); }
void TForm1::Mux6Click() { receiver_.SelectInput(6); }
void TForm1::Mux7Click() { receiver_.SelectInput(7); }
void TForm1::db0Click() { receiver_.SelectAttenuator(0); }
void TForm1::db10Click() { receiver_.SelectAttenuator(1); }
void TForm1::db20Click() { receiver_.SelectAttenuator(2); }

void TForm1::Button1Click()
{
    StoreStatus->Clear();
    if (receiver_.StoreTuning().reachedAdapter)
        StoreStatus->Announce(QStringLiteral("Stored in the EEPROM: %1").arg(Freq->text()));
}

namespace {

// The upload holds the event loop, so each step of the bar is painted on the spot.
class ProgressBarSteps final : public UploadProgress {
public:
    explicit ProgressBarSteps(QProgressBar* bar) : bar_(bar) {}
    void SetPosition(int position) override
    {
        bar_->setValue(position);
        bar_->repaint();
    }

private:
    QProgressBar* bar_;
};

}  // namespace

void TForm1::UploadImageFile(std::uint8_t chipAddress)
{
    QString path;
    {
        ActionGate::NestedLoop dialog(Gate);
        path = files_.ChooseImageFile(this, QStringLiteral("*.bin"));
    }
    if (path.isEmpty())
        return;
    // The upload holds the event loop for seconds: paint over where the dialog was now,
    // or its picture stays on the window until the upload ends.
    repaint();
    const ImageReadOutcome read = receiver_.ReadImageFile(path.toStdString());
    if (read.result == ImageReadOutcome::Result::NotOpened)
        return;
    if (read.result == ImageReadOutcome::Result::ReadFailed) {
        session_.ShowError(read.error);
        return;
    }
    ProgressBarSteps progress(ProgressBar1);
    receiver_.UploadImage(chipAddress, progress);
}

void TForm1::FlashBinClick() { UploadImageFile(ClockGen::EepromAddress); }
void TForm1::RAMbinClick() { UploadImageFile(ClockGen::RegisterAddress); }

}  // namespace varnox
