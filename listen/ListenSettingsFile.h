// The listening settings as the settings file keeps them, between runs.
#pragma once

#include <QString>

#include <map>
#include <string>

#include "demod/ListenSettings.h"

class QSettings;

namespace varnox {

// Everything but the mode and the passband, which the window puts in force by its own
// rule (a client's choice first): what the file holds over `base`, each value brought
// inside its range, an unknown word left as `base` has it.
ListenSettings ReadListenSettings(const QSettings& file, const QString& group, ListenSettings base);
void WriteListenSettings(QSettings& file, const QString& group, const ListenSettings& settings);

// What the mirror correction learned, by band and input (Session::LearnedMirrors).
std::map<std::string, std::string> ReadLearnedMirrors(const QSettings& file, const QString& group);
void WriteLearnedMirrors(QSettings& file, const QString& group, const std::map<std::string, std::string>& learned);

}  // namespace varnox
