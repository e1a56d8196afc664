// Whoever demodulates the receiver's I/Q, as the session drives it.
#pragma once

#include <optional>
#include <string>

#include "demod/ListenReadings.h"
#include "demod/ListenSettings.h"

namespace varnox {

// Told on the session's thread, in the order of the actions that made the changes; each
// call is in force at once and for every later start of listening.
class ListenTarget {
public:
    virtual ~ListenTarget() = default;
    // Where the dial sits in the I/Q's passband, from its centre (the local oscillator), in Hz.
    virtual void SetDialFromLocalOscillatorHz(int hz) = 0;
    virtual void ApplySettings(const ListenSettings& settings) = 0;
    // What it measures now, from any thread; nothing while it does not listen.
    virtual std::optional<ListenReadings> Readings() const = 0;

    // What its mirror correction has learned, as one line of text (empty when it has learned
    // nothing), and one it learned before to start from, now or when it next listens.
    virtual std::string LearnedMirror() const { return {}; }
    virtual void StartMirrorFrom(const std::string& learned) { (void)learned; }
};

}  // namespace varnox
