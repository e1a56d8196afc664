// "Start at the last frequency": the band, count, offset and the dial's fine part in force at the end, kept for the next start.
#pragma once

#include <QString>

#include <optional>

#include "tuning/FrequencyPlan.h"

namespace varnox {

class Receiver;

struct LastTuning {
    FrequencyPlan plan;
    int offsetKhz = 0;
    int fineHz = 0;  // the dial's fine part, where the program ended listening
};

// What the settings hold, when the check box is on and the values fit a band; else nothing.
std::optional<LastTuning> ReadLastTuning(const QString& settingsFile);

// Keeps the receiver's tuning, when the check box is on; nothing is written otherwise.
void SaveLastTuning(const QString& settingsFile, const Receiver& receiver);

}  // namespace varnox
