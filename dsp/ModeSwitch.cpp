/*
 * Set builds a demodulator and parks it in a one-place atomic slot, Take swaps it in and returns
 * the old one through a ring, and Reclaim deletes it on the setting side.
 */
#include "dsp/ModeSwitch.h"

namespace varnox::dsp {

ModeSwitch::ModeSwitch(Mode mode, int passbandHz, int channelRate)
    : channelRate_(channelRate),
      mode_(mode),
      passbandHz_(passbandHz),
      current_(std::make_unique<Demodulator>(mode, passbandHz, channelRate))
{
}

ModeSwitch::~ModeSwitch()
{
    Reclaim();
    delete incoming_.exchange(nullptr);
}

void ModeSwitch::Set(Mode mode, int passbandHz)
{
    Reclaim();
    // Compared with the last request, which Take may not have picked up yet.
    if (mode == mode_ && passbandHz == passbandHz_)
        return;
    mode_ = mode;
    passbandHz_ = passbandHz;
    // One the audio thread has not taken yet was never used: it can go at once.
    delete incoming_.exchange(new Demodulator(mode, passbandHz, channelRate_), std::memory_order_acq_rel);
}

void ModeSwitch::Reclaim()
{
    Demodulator* old = nullptr;
    while (retired_.Pop(&old, 1) == 1)
        delete old;
}

void ModeSwitch::Take()
{
    // Room is checked before the swap, since Push's result is ignored below.
    if (!incoming_.load(std::memory_order_acquire) || retired_.Available() >= retired_.Capacity())
        return;
    Demodulator* next = incoming_.exchange(nullptr, std::memory_order_acq_rel);
    // Released first, so reset() finds null and deletes nothing on the audio thread.
    Demodulator* old = current_.release();
    current_.reset(next);
    retired_.Push(&old, 1);
}

}  // namespace varnox::dsp
