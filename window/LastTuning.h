// "Start at the last frequency": the band, count and offset in force at the end, kept for the next start.
#pragma once

#include <QString>

#include <optional>

#include "tuning/FrequencyPlan.h"

namespace varnox {

class Receiver;

struct LastTuning {
    FrequencyPlan plan;
    int offsetKhz = 0;
};

// What the settings hold, when the check box is on and the values fit a band; else nothing.
std::optional<LastTuning> ReadLastTuning(const QString& settingsFile);

// Keeps the receiver's tuning, when the check box is on; nothing is written otherwise.
void SaveLastTuning(const QString& settingsFile, const Receiver& receiver);

}  // namespace varnox
