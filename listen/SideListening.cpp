/*
 * Keeps the engine's side receivers matched to the session's: each change notice runs Follow,
 * which attaches or forgets the receiver and switches its sound on or off.
 */
#include "listen/SideListening.h"

#include <algorithm>

#include "sound/ListenEngine.h"

namespace varnox {

SideListening::SideListening(Session& session, ListenEngine& engine, std::function<void()> changed)
    : session_(session), engine_(engine), changed_(std::move(changed))
{
    // Takes up receivers that exist already, without calling `changed_`.
    for (int number = ListenEngine::kFirstSide; number <= ListenEngine::kLastSide; ++number)
        Follow(number);
    session_.AddListener(*this);
}

SideListening::~SideListening()
{
    // Unsubscribed first, so no notice can attach a receiver again during the detaching.
    session_.RemoveListener(*this);
    for (int number : attached_) {
        session_.Side().Detach(number, engine_.SideTarget(number));
        engine_.SetSideActive(number, false);
    }
}

void SideListening::SideReceiverChanged(int number)
{
    if (number < ListenEngine::kFirstSide || number > ListenEngine::kLastSide)
        return;
    const bool was = std::find(attached_.begin(), attached_.end(), number) != attached_.end();
    Follow(number);
    const bool is = std::find(attached_.begin(), attached_.end(), number) != attached_.end();
    // A dial that only moved also comes through here, but does not count as a change.
    if (was != is && changed_)
        changed_();
}

void SideListening::Follow(int number)
{
    const SideReceivers& side = session_.Side();
    if (side.Has(number)) {
        // Attaching again does nothing; a receiver removed and added anew needs it.
        session_.Side().Attach(number, engine_.SideTarget(number));
        if (std::find(attached_.begin(), attached_.end(), number) == attached_.end())
            attached_.push_back(number);
    } else {
        // Removed: its entry and its targets went with it.
        std::erase(attached_, number);
    }
    // Set on every notice, since a receiver that stays attached can cross the passband's edge.
    engine_.SetSideActive(number, side.Has(number) && side.InsidePassband(number));
}

}  // namespace varnox
