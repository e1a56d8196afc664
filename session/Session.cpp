/*
 * Ties the receiver, the action gate and the attached listen targets together and tells listeners
 * what changed. Receiver changes arrive in ReceiverChanged, which compares the dial and the mirror
 * place with the last ones seen and passes a move to the targets before the listeners hear of the
 * dial. Listening settings go through Apply, which stores them, hands them to the targets and then
 * tells the listeners. The functions that take a receiver number treat 1 and below as the main
 * receiver and pass higher numbers to side_.
 */
#include "session/Session.h"

#include <algorithm>

namespace varnox {

Session::Session(FtDriver& driver, ErrorReporter& boxes, Pause& pause, EventLoop& loop,
                 std::optional<std::string> adapterSerialNumber)
    : boxes_(boxes),
      gate_(loop),
      adapterBoxes_(*this),
      receiver_(driver, adapterBoxes_, pause, std::move(adapterSerialNumber))
{
    for (Mode mode : AllModes)
        lastPassbandHz_[static_cast<std::size_t>(mode)] = DefaultPassbandHz(mode);
    // Comes after the loop, which would otherwise put the default back over the passband of the
    // starting mode.
    lastPassbandHz_[static_cast<std::size_t>(settings_.mode)] = settings_.passbandHz;
    receiver_.SetListener(this);
    gate_.OnNestedLoopOpening([this] { TellAll([](SessionListener& l) { l.NestedLoopOpening(); }); });
    gate_.OnActionEnded([this] { TellAll([](SessionListener& l) { l.ActionEnded(); }); });
    // The starting state is recorded so that the first receiver change is compared with it and is
    // reported as a move only if something differs.
    dialSeen_ = {receiver_.DialHz(), receiver_.LocalOscillatorHz(), receiver_.Listening()};
    mirrorPlace_ = MirrorPlace();
}

// The receiver holds a pointer to this session; clearing it first keeps a change reported during
// destruction from reaching members already gone.
Session::~Session() { receiver_.SetListener(nullptr); }

void Session::AddListener(SessionListener& listener) { listeners_.push_back(&listener); }

void Session::RemoveListener(SessionListener& listener)
{
    // Erasing during a round would shift the next listener into a place the loop has passed, and
    // it would not be told. The null keeps every index where it is.
    if (telling_ > 0)
        std::replace(listeners_.begin(), listeners_.end(), &listener, static_cast<SessionListener*>(nullptr));
    else
        std::erase(listeners_, &listener);
}

template <typename Call>
void Session::TellAll(Call call)
{
    // By index: a listener may add another while it is told. One removed meanwhile is
    // skipped, and its place given up once nobody is being told.
    ++telling_;
    // The size is read again on each pass, so a listener added during the round is told in the
    // same round. Rounds can nest; only the outermost removes the nulls.
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        if (SessionListener* listener = listeners_[i])
            call(*listener);
    if (--telling_ == 0)
        std::erase(listeners_, nullptr);
}

void Session::AdapterBoxes::ShowError(const std::string& text)
{
    // Listeners learn of the failure before the box opens, not once it has been closed.
    session_.TellAll([&](SessionListener& l) { l.AdapterFailed(text); });
    session_.ShowError(text);
}

void Session::ShowError(const std::string& text)
{
    // Must live as long as the box: actions handed to the gate meanwhile wait, and its destructor
    // schedules them if no action is running.
    ActionGate::NestedLoop loop(gate_);
    boxes_.ShowError(text);
}

void Session::RemoteSetComing()
{
    TellAll([](SessionListener& l) { l.RemoteSet(); });
}

void Session::ReceiverChanged(ReceiverChange change)
{
    switch (change) {
    case ReceiverChange::BandEdges: TellAll([](SessionListener& l) { l.BandEdgesChanged(); }); break;
    case ReceiverChange::Readout: TellAll([](SessionListener& l) { l.ReadoutChanged(); }); break;
    case ReceiverChange::CountRange: TellAll([](SessionListener& l) { l.CountRangeChanged(); }); break;
    case ReceiverChange::Count: TellAll([](SessionListener& l) { l.CountChanged(); }); break;
    case ReceiverChange::Offset: TellAll([](SessionListener& l) { l.OffsetChanged(); }); break;
    case ReceiverChange::Trim: TellAll([](SessionListener& l) { l.TrimChanged(); }); break;
    case ReceiverChange::Preselector: TellAll([](SessionListener& l) { l.PreselectorChanged(); }); break;
    case ReceiverChange::Input: TellAll([](SessionListener& l) { l.InputChanged(); }); break;
    case ReceiverChange::Attenuator: TellAll([](SessionListener& l) { l.AttenuatorChanged(); }); break;
    case ReceiverChange::Dial: break;  // below, with every other move of the dial
    }
    // Checked after every kind of change, so a change that also moves the dial gives its own call
    // first and DialChanged second.
    TellDialIfMoved();
    MirrorPlaceIfMoved();
}

// Each band and input has its own analogue path, and so its own mirror.
std::string Session::MirrorPlace() const
{
    // Band 0 with input 1 gives "band1-in2". The text is the key of learnedMirrors_, which
    // LearnedMirrors hands out and RememberLearnedMirrors takes back, so a new format would no
    // longer match entries kept from before.
    return "band" + std::to_string(receiver_.BandInForce() + 1) + "-in" + std::to_string(receiver_.Input() + 1);
}

// Files the text under mirrorPlace_, the place last seen, so callers must run it before they
// update that member. The first target with a non-empty text wins; if there is none, an earlier
// entry stays.
void Session::KeepLearnedMirror()
{
    if (mirrorsHeld_)
        return;
    for (const ListenTarget* target : targets_) {
        if (std::string learned = target->LearnedMirror(); !learned.empty()) {
            learnedMirrors_[mirrorPlace_] = std::move(learned);
            return;
        }
    }
}

void Session::MirrorPlaceIfMoved()
{
    const std::string place = MirrorPlace();
    if (place == mirrorPlace_)
        return;
    // The receiver has already moved, but mirrorPlace_ still names the old place, where this
    // mirror was learned.
    KeepLearnedMirror();
    mirrorPlace_ = place;
    const auto known = learnedMirrors_.find(place);
    for (ListenTarget* target : targets_)
        target->StartMirrorFrom(known != learnedMirrors_.end() ? known->second : std::string());
}

void Session::HoldLearnedMirrors(bool hold)
{
    if (hold == mirrorsHeld_)
        return;
    // Has to precede setting the flag, because KeepLearnedMirror does nothing while mirrorsHeld_
    // is true.
    if (hold)
        KeepLearnedMirror();  // what was learned up to the hold
    mirrorsHeld_ = hold;
    if (hold)
        return;
    // On release nothing is collected: the targets start again from the stored entry for the
    // present place, so what they learned during the hold is not kept.
    mirrorPlace_ = MirrorPlace();
    const auto known = learnedMirrors_.find(mirrorPlace_);
    for (ListenTarget* target : targets_)
        target->StartMirrorFrom(known != learnedMirrors_.end() ? known->second : std::string());
}

std::map<std::string, std::string> Session::LearnedMirrors()
{
    KeepLearnedMirror();
    return learnedMirrors_;
}

void Session::RememberLearnedMirrors(const std::map<std::string, std::string>& learned)
{
    for (const auto& [place, text] : learned)
        learnedMirrors_.insert({place, text});
    if (const auto known = learnedMirrors_.find(mirrorPlace_); known != learnedMirrors_.end())
        for (ListenTarget* target : targets_)
            target->StartMirrorFrom(known->second);
}

void Session::TellDialIfMoved()
{
    const DialSeen now{receiver_.DialHz(), receiver_.LocalOscillatorHz(), receiver_.Listening()};
    if (now == dialSeen_)
        return;
    const bool localOscillatorMoved = now.loHz != dialSeen_.loHz;
    // Updated before anyone is told, so a call that comes back here from a listener finds no move
    // and does not report it twice.
    dialSeen_ = now;
    if (localOscillatorMoved)
        side_.LocalOscillatorMoved();
    const int fromLo = receiver_.DialFromLocalOscillatorHz();
    for (ListenTarget* target : targets_)
        target->SetDialFromLocalOscillatorHz(fromLo);
    TellAll([](SessionListener& l) { l.DialChanged(); });
}

std::optional<DialPlan> Session::Plan(double hz) const
{
    return receiver_.Plan(hz, receiver_.Listening() ? DialAim::Dial : DialAim::Readout);
}

std::optional<Sent> Session::TuneToHz(double hz)
{
    const std::optional<DialPlan> plan = Plan(hz);
    if (!plan)
        return std::nullopt;
    // While side receivers exist, a retune that would shift the local oscillator is refused and
    // nothing is applied. A retune that leaves it where it is goes through.
    if (side_.Count() > 0 && plan->retune && PlanLocalOscillatorHz(*plan) != receiver_.LocalOscillatorHz())
        return Sent{0, true, true};
    return receiver_.Apply(*plan);
}

void Session::SetPassbandReachHz(int hz)
{
    if (hz == passbandReachHz_)
        return;
    passbandReachHz_ = hz;
    side_.LocalOscillatorMoved();
}

void Session::TellSideReceiverChanged(int number)
{
    TellAll([number](SessionListener& l) { l.SideReceiverChanged(number); });
}

std::optional<Sent> Session::CentreOn(double hz)
{
    const std::optional<DialPlan> plan = receiver_.Plan(hz, DialAim::Centre);
    if (!plan)
        return std::nullopt;
    return receiver_.Apply(*plan);
}

void Session::SetListening(bool listening)
{
    if (listening == receiver_.Listening())
        return;
    // Collected while the receiver is still listening and mirrorPlace_ still fits what the targets
    // learned.
    if (!listening)
        KeepLearnedMirror();
    receiver_.SetListening(listening);
    TellAll([](SessionListener& l) { l.ListeningChanged(); });
}

void Session::SetDemodulator(Mode mode, int passbandHz)
{
    demodulatorChosen_ = true;
    ListenSettings next = settings_;
    next.passbandHz = ResolvePassbandHz(mode, passbandHz, LastPassbandHz(mode));
    next.mode = mode;
    Apply(next);
}

void Session::RememberPassbandHz(Mode mode, int passbandHz)
{
    // Changes only the remembered value, not the settings in force, even for the current mode; the
    // next change that goes through Apply overwrites the current mode's entry.
    lastPassbandHz_[static_cast<std::size_t>(mode)] = ResolvePassbandHz(mode, passbandHz, LastPassbandHz(mode));
}

void Session::ChangeSettings(const std::function<void(ListenSettings&)>& change)
{
    // The change works on a copy, so however many fields it sets, targets and listeners get one
    // update, or none if the result equals the present settings.
    ListenSettings next = settings_;
    change(next);
    if (next.mode != settings_.mode || next.passbandHz != settings_.passbandHz) {
        demodulatorChosen_ = true;
        next.passbandHz = ResolvePassbandHz(next.mode, next.passbandHz, LastPassbandHz(next.mode));
    }
    Apply(next);
}

void Session::Apply(const ListenSettings& next)
{
    if (next == settings_)
        return;
    const bool demodulator = next.mode != settings_.mode || next.passbandHz != settings_.passbandHz;
    settings_ = next;
    lastPassbandHz_[static_cast<std::size_t>(settings_.mode)] = settings_.passbandHz;
    for (ListenTarget* target : targets_)
        target->ApplySettings(settings_);
    // One call per change: if the mode and other settings change together, only DemodulatorChanged
    // is sent, so its listeners must pick up the other settings there too.
    if (demodulator)
        TellAll([](SessionListener& l) { l.DemodulatorChanged(); });
    else
        TellAll([](SessionListener& l) { l.ListenSettingsChanged(); });
}

// Brings a new target up to the present state, since later calls only carry changes. Attaching
// twice is ignored; otherwise the target would get each update twice. Only the pointer is kept, so
// a target must be detached before it is destroyed.
void Session::Attach(ListenTarget& target)
{
    if (std::find(targets_.begin(), targets_.end(), &target) != targets_.end())
        return;
    targets_.push_back(&target);
    if (const auto known = learnedMirrors_.find(mirrorPlace_); known != learnedMirrors_.end())
        target.StartMirrorFrom(known->second);
    target.ApplySettings(settings_);
    target.SetDialFromLocalOscillatorHz(receiver_.DialFromLocalOscillatorHz());
}

void Session::Detach(ListenTarget& target)
{
    // Before the erase, because the target's learned mirror can be reached only through targets_.
    KeepLearnedMirror();
    std::erase(targets_, &target);
}

std::optional<ListenReadings> Session::Readings() const
{
    if (!Listening())
        return std::nullopt;
    for (const ListenTarget* target : targets_)
        if (std::optional<ListenReadings> readings = target->Readings())
            return readings;
    return std::nullopt;
}

}  // namespace varnox

namespace varnox {

const ListenSettings& Session::SettingsOf(int number) const
{
    // A number with no side receiver gets the main receiver's settings, so the reference is always
    // valid. DialHzOf falls back the same way, while ReadingsOf passes the number on to side_.
    return number <= 1 || !side_.Has(number) ? settings_ : side_.Settings(number);
}

void Session::SetDemodulatorOf(int number, Mode mode, int passbandHz)
{
    if (number <= 1)
        SetDemodulator(mode, passbandHz);
    else
        side_.SetDemodulator(number, mode, passbandHz);
}

void Session::ChangeSettingsOf(int number, const std::function<void(ListenSettings&)>& change)
{
    if (number <= 1)
        ChangeSettings(change);
    else
        side_.ChangeSettings(number, change);
}

double Session::DialHzOf(int number) const
{
    return number <= 1 || !side_.Has(number) ? DialHz() : side_.DialHz(number);
}

std::optional<ListenReadings> Session::ReadingsOf(int number) const
{
    return number <= 1 ? Readings() : side_.Readings(number);
}

// For a side receiver, tuning also creates it: number 2 is added at hz if it does not exist yet,
// and tuned otherwise. Out of range gives nullopt; a failed add or tune gives the same Sent{0,
// true, true} with which TuneToHz refuses.
std::optional<Sent> Session::TuneReceiverToHz(int number, double hz)
{
    if (number <= 1)
        return TuneToHz(hz);
    if (!InAdvertisedRange(hz))
        return std::nullopt;
    if (!side_.Has(number))
        return side_.Add(number, hz) ? Sent{} : Sent{0, true, true};
    return side_.TuneToHz(number, hz) == SideReceivers::Tuned::Done ? Sent{} : Sent{0, true, true};
}

}  // namespace varnox
