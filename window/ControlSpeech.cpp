#include "window/ControlSpeech.h"

#include <QAccessible>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <iterator>
#include <utility>

#include "tuning/BandPlan.h"
#include "tuning/Frequency.h"
#include "window/PanelButton.h"
#include "window/PanelScrollBar.h"

namespace varnox {

namespace {

struct Spoken {
    const char* control;
    const char* name;
    const char* description;  // nullptr: none
};

// The captions say "In3" or "0,4...1,6 MHz"; read aloud they are noise, so each control is
// named for what it does.
constexpr Spoken Speech[] = {
    {"FlashBin", "Upload image file to clock generator EEPROM", nullptr},
    {"RAMbin", "Upload image file to clock generator RAM", nullptr},
    {"Button1", "Store frequency in clock generator EEPROM", nullptr},
    {"ProgressBar1", "Upload progress", nullptr},
    {"ScrollBar1", "Tuning",
     "Tunes the receiver across the band; its value is the frequency the readout shows"},
    {"ScrollBar2", "Display offset", "Adds -20 to 20 kHz to the frequency the readout shows"},
    {"ScrollBar3", "Crystal trim", "Trims the clock generator's reference crystal, 0 to 255"},
    {"ScrollBar4", "Preselector", "Sets the preselector's tuning voltage, 0 to 255"},
    {"Edit1", "Preselector value", nullptr},
    {"CMD1_4", "Band 0.13 to 0.8 MHz", nullptr},
    {"CMD2_8", "Band 0.4 to 1.6 MHz", nullptr},
    {"Cmd4_16", "Band 0.8 to 3.2 MHz", nullptr},
    {"Cmd10_40", "Band 2 to 10 MHz", nullptr},
    {"Cmd25_100", "Band 4 to 20 MHz", nullptr},
    {"Cmdhigh", "Band 10 to 30 MHz", nullptr},
    {"Mux0", "Input 1", nullptr},
    {"Mux1", "Input 2", nullptr},
    {"Mux2", "Input 3", nullptr},
    {"Mux3", "Input 4", nullptr},
    {"Mux4", "Input 5", nullptr},
    {"Mux5", "Input 6", nullptr},
    {"Mux6", "Input 7", nullptr},
    {"Mux7", "Input 8", nullptr},
    {"db0", "Attenuator 0 dB", nullptr},
    {"db10", "Attenuator -10 dB", nullptr},
    {"db20", "Attenuator -20 dB", nullptr},
};

constexpr const char* InputButtons[] = {"Mux0", "Mux1", "Mux2", "Mux3", "Mux4", "Mux5", "Mux6", "Mux7"};
constexpr const char* AttenuatorButtons[] = {"db0", "db10", "db20"};

// A bar that moved has told its new value itself; one whose text changed in place (the
// tuning bar after a band click or an offset step) is told here.
void TellValue(PanelScrollBar* bar, ControlSpeech::Told& told)
{
    const QString now = bar->ReadingText();
    const bool moved = bar->value() != told.position;
    if (now == told.text && !moved)
        return;
    told = {now, bar->value()};
    if (moved)
        return;
    QAccessibleValueChangeEvent event(bar, bar->ReadingUnits(bar->value()));
    QAccessible::updateAccessibility(&event);
}

}  // namespace

ControlSpeech::ControlSpeech(QWidget& window, Session& session)
    : QObject(&window), window_(window), session_(session), receiver_(session.Rx())
{
    Describe();
    MarkInForce();
    for (auto [name, told] : {std::pair{"ScrollBar1", &toldTuning_}, std::pair{"ScrollBar2", &toldOffset_}})
        if (auto* bar = Find<PanelScrollBar>(name))
            *told = {bar->ReadingText(), bar->value()};
    session_.AddListener(*this);
    window_.installEventFilter(this);
}

ControlSpeech::~ControlSpeech() { session_.RemoveListener(*this); }

template <typename T>
T* ControlSpeech::Find(const char* name) const
{
    return window_.findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

void ControlSpeech::Describe()
{
    for (const Spoken& s : Speech) {
        QWidget* control = Find<QWidget>(s.control);
        if (control == nullptr)
            continue;
        control->setAccessibleName(QString::fromLatin1(s.name));
        if (s.description != nullptr)
            control->setAccessibleDescription(QString::fromLatin1(s.description));
    }
    if (auto* label = Find<QLabel>("Label7"))
        label->setBuddy(Find<QWidget>("ScrollBar2"));
    if (auto* label = Find<QLabel>("Xtal"))
        label->setBuddy(Find<QWidget>("ScrollBar3"));

    auto* tuningBar = Find<PanelScrollBar>("ScrollBar1");
    auto* offsetBar = Find<PanelScrollBar>("ScrollBar2");
    auto* readout = Find<QLabel>("Freq");
    if (tuningBar != nullptr && readout != nullptr) {
        // The frequency as shown, which after a band click leaves the offset out: the
        // same shift applies across the band.
        tuningBar->SetReading({[readout] { return readout->text(); },
                               [this](int position) {
                                   const double perCount = KhzPerCount(receiver_.Tuning().BandFactor);
                                   const double shift = receiver_.ShownReadoutKhz() - receiver_.Count() * perCount;
                                   return position * perCount + shift;
                               }});
    }
    if (offsetBar != nullptr)
        offsetBar->SetReading({[this] { return QStringLiteral("%1 kHz").arg(receiver_.OffsetKhz()); }, {}});
}

void ControlSpeech::MarkInForce()
{
    // Checked, which a screen reader speaks as the choice is made (the button is a check box
    // to it); the description says it in words for readers that read descriptions.
    const auto mark = [this](const char* name, bool inForce) {
        if (auto* button = Find<PanelButton>(name)) {
            button->SetInForce(inForce);
            button->setAccessibleDescription(inForce ? QStringLiteral("Selected") : QString());
        }
    };
    const std::size_t band = receiver_.BandInForce();
    for (std::size_t row = 0; row < BandTable.size(); ++row)
        mark(BandTable[row].Button, row == band);
    for (std::size_t i = 0; i < std::size(InputButtons); ++i)
        mark(InputButtons[i], static_cast<std::int32_t>(i) == receiver_.Tuning().InputIndex);
    for (std::size_t i = 0; i < std::size(AttenuatorButtons); ++i)
        mark(AttenuatorButtons[i], static_cast<std::int32_t>(i) == receiver_.Tuning().AttenIndex);
}

void ControlSpeech::Refresh()
{
    MarkInForce();
    if (auto* bar = Find<PanelScrollBar>("ScrollBar1"))
        TellValue(bar, toldTuning_);
    if (auto* bar = Find<PanelScrollBar>("ScrollBar2"))
        TellValue(bar, toldOffset_);
}

bool ControlSpeech::eventFilter(QObject* watched, QEvent* event)
{
    // The start-up sequence runs outside any action; by the time the window shows, its
    // band and readout are in force.
    if (watched == &window_ && event->type() == QEvent::Show)
        Refresh();
    return QObject::eventFilter(watched, event);
}

}  // namespace varnox
