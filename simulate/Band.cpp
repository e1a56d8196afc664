/*
 * Turns a text list, one station a line, into a SimulatedBand, and tells how far each station's
 * signal spreads around its frequency. ParseBand cuts the text into lines and skips blank ones and
 * comments; ParseStation takes a line's fields in order, each checked before the next is read. The
 * first line that fails ends the parse with its number and the reason, so a caller gets the whole
 * list or none of it. The built-in list goes through the same parser.
 */
#include "simulate/Band.h"

#include <charconv>
#include <cstdlib>

#include "simulate/Morse.h"

namespace varnox {

// Declared outside the unnamed namespace below: inside it, the name would be another variable,
// private to this file, and would not link to the real one.
extern const char* const kBuiltInBandText;  // BandText.cpp, made from band.txt while building

namespace {

// What the receiver tunes, in kHz: the list holds nothing it could not hear.
constexpr double kLowestKhz = 130;
constexpr double kHighestKhz = 30000;

// The line split at blanks, the rest kept whole for a text that has blanks of its own.
class Fields {
public:
    explicit Fields(std::string_view line) : rest_(line) {}
    // At the end of the line this gives an empty field, which Number, Whole and Mode refuse, so a
    // missing field is reported like a wrong one.
    std::string_view Next()
    {
        SkipBlanks();
        const std::size_t end = rest_.find_first_of(" \t");
        const std::string_view field = rest_.substr(0, end);
        rest_.remove_prefix(field.size());
        return field;
    }
    std::string_view Rest()
    {
        SkipBlanks();
        std::string_view rest = rest_;
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
            rest.remove_suffix(1);
        return rest;
    }

private:
    void SkipBlanks()
    {
        const std::size_t start = rest_.find_first_not_of(" \t\r");
        rest_.remove_prefix(start == std::string_view::npos ? rest_.size() : start);
    }
    std::string_view rest_;
};

// The whole field has to be the number: '7100kHz' and '7,1' stop the conversion early and are
// refused. The decimal sign is a point whatever the locale.
std::optional<double> Number(std::string_view text)
{
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<int> Whole(std::string_view text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<StationMode> Mode(std::string_view name)
{
    if (name == "AM") return StationMode::Am;
    if (name == "USB") return StationMode::Usb;
    if (name == "LSB") return StationMode::Lsb;
    if (name == "CW") return StationMode::Cw;
    if (name == "FT8") return StationMode::Ft8;
    return std::nullopt;
}

// The station on one line, or why not.
std::optional<Station> ParseStation(std::string_view line, std::string* why)
{
    // '7010 CW -70 20 CQ TEST' gives 7010000 Hz, CW, -70 dBFS, 20 words a minute and the text 'CQ
    // TEST'.
    Fields fields(line);
    Station station;
    const std::string_view khzText = fields.Next();
    const std::optional<double> khz = Number(khzText);
    if (!khz || *khz < kLowestKhz || *khz > kHighestKhz) {
        *why = "'" + std::string(khzText) + "' is no frequency from 130 to 30000 kHz";
        return std::nullopt;
    }
    station.hz = *khz * 1000;
    const std::string_view modeText = fields.Next();
    const std::optional<StationMode> mode = Mode(modeText);
    if (!mode) {
        *why = "'" + std::string(modeText) + "' is no mode: AM, USB, LSB, CW or FT8";
        return std::nullopt;
    }
    station.mode = *mode;
    const std::string_view levelText = fields.Next();
    const std::optional<double> level = Number(levelText);
    if (!level || *level > 0 || *level < -140) {
        *why = "'" + std::string(levelText) + "' is no level from -140 to 0 dBFS";
        return std::nullopt;
    }
    station.dbfs = *level;
    if (station.mode == StationMode::Cw) {
        const std::string_view speedText = fields.Next();
        const std::optional<int> speed = Whole(speedText);
        if (!speed || *speed < 5 || *speed > 50) {
            *why = "'" + std::string(speedText) + "' is no speed from 5 to 50 words a minute";
            return std::nullopt;
        }
        station.wordsPerMinute = *speed;
        station.text = std::string(fields.Rest());
        if (!IsMorse(station.text)) {
            *why = "CW needs a text of letters, digits, blanks and / ? . , = to key";
            return std::nullopt;
        }
    } else if (station.mode == StationMode::Ft8) {
        const std::string_view audioText = fields.Next();
        const std::optional<int> audio = Whole(audioText);
        // The tones take 50 Hz upwards from the offset, so 2950 is the last that keeps them below
        // 3000. The message spells 2950 out and has to change with the constants.
        if (!audio || *audio < 100 || *audio > 3000 - kFt8Tones * kFt8ToneSpacingHz) {
            *why = "'" + std::string(audioText) + "' is no audio offset from 100 to 2950 Hz";
            return std::nullopt;
        }
        station.audioHz = *audio;
        const std::string_view symbols = fields.Next();
        // The length is checked first because it keeps the index inside station.tones. A symbol
        // out of range is still stored, but it ends the loop and the station is dropped.
        bool tones = symbols.size() == station.tones.size();
        for (std::size_t i = 0; tones && i < symbols.size(); ++i) {
            tones = symbols[i] >= '0' && symbols[i] < '0' + kFt8Tones;
            station.tones[i] = static_cast<std::uint8_t>(symbols[i] - '0');
        }
        if (!tones) {
            *why = "FT8 needs its 79 channel symbols, each 0 to 7";
            return std::nullopt;
        }
        station.text = std::string(fields.Rest());
    } else {
        station.text = std::string(fields.Rest());
    }
    return station;
}

}  // namespace

// An offset from station.hz, not a frequency: LSB lies wholly below it and USB wholly above. The
// switch has no default, so a compiler that checks enums can point out a mode added without a
// case.
double Station::LowestHz() const
{
    switch (mode) {
    case StationMode::Am: return -kAmAudioHz;
    case StationMode::Usb: return 0;
    case StationMode::Lsb: return -kSsbAudioHz;
    case StationMode::Cw: return -kKeyingSpreadHz;
    case StationMode::Ft8: return audioHz - kKeyingSpreadHz;
    }
    return 0;
}

double Station::HighestHz() const
{
    switch (mode) {
    case StationMode::Am: return kAmAudioHz;
    case StationMode::Usb: return kSsbAudioHz;
    case StationMode::Lsb: return 0;
    case StationMode::Cw: return kKeyingSpreadHz;
    // The tones count as a block of kFt8Tones spacings, so this edge lies one spacing above the
    // highest tone, plus the keying spread.
    case StationMode::Ft8: return audioHz + kFt8Tones * kFt8ToneSpacingHz + kKeyingSpreadHz;
    }
    return 0;
}

// An empty text gives a band without stations, not an error. *error is written on failure only,
// and must not be null then.
std::optional<SimulatedBand> ParseBand(std::string_view text, std::string* error)
{
    SimulatedBand band;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The newline goes too: left in place, it would be found again at 0 and the loop would
        // never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counted before blank lines and comments are skipped, so the number in the error is the
        // one an editor shows.
        ++number;
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string_view::npos || line[start] == '#')
            continue;
        std::string why;
        std::optional<Station> station = ParseStation(line, &why);
        if (!station) {
            *error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        }
        band.stations.push_back(std::move(*station));
    }
    return band;
}

std::string_view BuiltInBandText() { return kBuiltInBandText; }

// Parsed at the first call and kept until the program ends, so callers may hold on to the
// reference.
const SimulatedBand& BuiltInBand()
{
    // The list is part of the program and its tests read it: a line that does not parse
    // fails them, so here it cannot happen.
    static const SimulatedBand band = [] {
        std::string error;
        std::optional<SimulatedBand> parsed = ParseBand(kBuiltInBandText, &error);
        if (!parsed)
            std::abort();
        // The move is needed because *parsed is not a local variable's name: without it the whole
        // list would be copied.
        return std::move(*parsed);
    }();
    return band;
}

}  // namespace varnox
