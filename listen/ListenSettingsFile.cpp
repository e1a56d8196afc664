/*
 * Moves listening settings between memory and a QSettings store, under a key prefix the caller
 * gives. Reading starts from the settings passed in and lays the stored values over them, by way
 * of small helpers for words, numbers and flags. Writing uses the same keys and word tables, so a
 * key changed on one side must change on the other. What the mirror correction learned is kept
 * apart, as one text entry for each name.
 */
#include "listen/ListenSettingsFile.h"

#include <QSettings>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace varnox {

namespace {

// A word's index is the number of the enum value it stands for: "medium", at index 2, is read as
// value 2. Moving a word changes what existing files mean.
constexpr const char* AgcSpeedWords[] = {"off", "fast", "medium", "slow"};
constexpr const char* MirrorWords[] = {"off", "automatic", "manual"};

// A missing key gives an empty text, which matches no word and leaves the fallback. The match is
// exact, capitals included.
template <typename Enum, std::size_t N>
Enum FromWord(const QVariant& value, const char* const (&words)[N], Enum fallback)
{
    const QString word = value.toString();
    for (std::size_t i = 0; i < N; ++i)
        if (word == QLatin1String(words[i]))
            return static_cast<Enum>(i);
    return fallback;
}

template <typename Enum, std::size_t N>
QString ToWord(Enum value, const char* const (&words)[N])
{
    // A negative value becomes a huge index, so one test catches both ends.
    const auto i = static_cast<std::size_t>(value);
    return i < N ? QLatin1String(words[i]) : QString();
}

float Number(const QSettings& file, const QString& key, float fallback, float low, float high)
{
    bool ok = false;
    const float value = file.value(key, fallback).toFloat(&ok);
    // For a missing key the fallback itself passes through the limits; for text that is no number
    // it is returned as it is. NaN has to be refused first, since clamp would let it through.
    return ok && std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

bool Flag(const QSettings& file, const QString& key, bool fallback) { return file.value(key, fallback).toBool(); }

}  // namespace

ListenSettings ReadListenSettings(const QSettings& file, const QString& group, ListenSettings s)
{
    // The group must bring its own separator: "listen/" gives "listen/agc".
    const auto key = [&](const char* name) { return group + QLatin1String(name); };
    s.swapIq = Flag(file, key("swapIq"), s.swapIq);
    s.agc = Flag(file, key("agc"), s.agc);
    s.agcTiming.speed = FromWord(file.value(key("agcSpeed")), AgcSpeedWords, s.agcTiming.speed);
    s.manualGainDb = Number(file, key("gain"), s.manualGainDb, -40, 80);
    // The volume as its slider has it, 0 to 100.
    s.volume = Number(file, key("volume"), s.volume * 100, 0, 100) / 100.0f;
    s.mute = Flag(file, key("mute"), s.mute);
    s.meter.calibrationDb = Number(file, key("meterCalibration"), s.meter.calibrationDb, -100, 100);
    s.mirror.mode = FromWord(file.value(key("mirror")), MirrorWords, s.mirror.mode);
    s.mirror.gainDb = Number(file, key("mirrorGain"), s.mirror.gainDb, -20, 20);
    s.mirror.phaseDeg = Number(file, key("mirrorPhase"), s.mirror.phaseDeg, -45, 45);
    s.blanker.on = Flag(file, key("blanker"), s.blanker.on);
    s.blanker.thresholdDb = Number(file, key("blankerThreshold"), s.blanker.thresholdDb, 3, 40);
    s.noiseReduction.on = Flag(file, key("noiseReduction"), s.noiseReduction.on);
    s.noiseReduction.strength = Number(file, key("noiseReductionStrength"), s.noiseReduction.strength, 0, 1);
    s.notch.automatic = Flag(file, key("autoNotch"), s.notch.automatic);
    s.notch.manualHz = Number(file, key("notch"), s.notch.manualHz, 0, 5000);
    s.squelch.level = Number(file, key("squelch"), s.squelch.level, 0, 1);
    return s;
}

void WriteListenSettings(QSettings& file, const QString& group, const ListenSettings& s)
{
    const auto key = [&](const char* name) { return group + QLatin1String(name); };
    file.setValue(key("swapIq"), s.swapIq);
    file.setValue(key("agc"), s.agc);
    file.setValue(key("agcSpeed"), ToWord(s.agcTiming.speed, AgcSpeedWords));
    file.setValue(key("gain"), s.manualGainDb);
    // Rounded, not cut, so that a product of 34.999 is stored as 35 and read back as 0.35.
    file.setValue(key("volume"), static_cast<int>(std::lround(s.volume * 100)));
    file.setValue(key("mute"), s.mute);
    file.setValue(key("meterCalibration"), s.meter.calibrationDb);
    file.setValue(key("mirror"), ToWord(s.mirror.mode, MirrorWords));
    file.setValue(key("mirrorGain"), s.mirror.gainDb);
    file.setValue(key("mirrorPhase"), s.mirror.phaseDeg);
    file.setValue(key("blanker"), s.blanker.on);
    file.setValue(key("blankerThreshold"), s.blanker.thresholdDb);
    file.setValue(key("noiseReduction"), s.noiseReduction.on);
    file.setValue(key("noiseReductionStrength"), s.noiseReduction.strength);
    file.setValue(key("autoNotch"), s.notch.automatic);
    file.setValue(key("notch"), s.notch.manualHz);
    file.setValue(key("squelch"), s.squelch.level);
}

std::map<std::string, std::string> ReadLearnedMirrors(const QSettings& file, const QString& group)
{
    std::map<std::string, std::string> learned;
    // The prefix is cut off again below: with the group "listen/", the key
    // "listen/mirrorLearned/a" is entered as "a".
    const QString prefix = group + QStringLiteral("mirrorLearned/");
    for (const QString& key : file.allKeys())
        if (key.startsWith(prefix))
            learned[key.mid(prefix.size()).toStdString()] = file.value(key).toString().toStdString();
    return learned;
}

// Adds or replaces entries; one that is in the file but not in the map stays there.
void WriteLearnedMirrors(QSettings& file, const QString& group, const std::map<std::string, std::string>& learned)
{
    for (const auto& [where, text] : learned)
        file.setValue(group + QStringLiteral("mirrorLearned/") + QString::fromStdString(where), QString::fromStdString(text));
}

}  // namespace varnox
