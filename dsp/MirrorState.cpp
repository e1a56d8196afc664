#include "dsp/MirrorState.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace varnox::dsp {
namespace {

constexpr std::string_view kTag = "mirror1";

void Append(std::string& text, float value)
{
    char buffer[32];
    // The shortest form that reads back to the same float, with a point in every locale.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    text += ' ';
    text.append(buffer, end);
}

// The next space-separated word, or nothing at the end.
std::string_view NextWord(std::string_view& text)
{
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(start);
    const auto end = std::min(text.find(' '), text.size());
    const auto word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

template <typename T>
bool Read(std::string_view& text, T& value)
{
    const auto word = NextWord(text);
    if (word.empty()) return false;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

}  // namespace

std::string MirrorStateToText(const MirrorState& state)
{
    std::string text(kTag);
    text += ' ' + std::to_string(state.sampleRate);
    for (const auto& tap : state.taps) {
        Append(text, tap.real());
        Append(text, tap.imag());
    }
    for (float c : state.confidence) Append(text, c);
    return text;
}

std::optional<MirrorState> MirrorStateFromText(std::string_view text)
{
    if (NextWord(text) != kTag) return std::nullopt;
    MirrorState state;
    if (!Read(text, state.sampleRate) || state.sampleRate <= 0) return std::nullopt;
    for (auto& tap : state.taps) {
        float re = 0, im = 0;
        if (!Read(text, re) || !Read(text, im) || !std::isfinite(re) || !std::isfinite(im)) return std::nullopt;
        tap = {re, im};
    }
    for (float& c : state.confidence)
        if (!Read(text, c) || !(c >= 0 && c <= 1)) return std::nullopt;
    if (!NextWord(text).empty()) return std::nullopt;
    return state;
}

void MirrorResponse(const MirrorState::Taps& taps, std::complex<double>* response, int bins)
{
    for (int k = 0; k < bins; ++k) {
        std::complex<double> sum = 0;
        for (int m = 0; m < MirrorState::kTaps; ++m)
            sum += std::complex<double>(taps[m]) *
                   std::polar(1.0, -2 * std::numbers::pi * k * (m - MirrorState::kDelay) / bins);
        response[k] = sum;
    }
}

// Through the correction a signal at bin k keeps (1 + A(k)) of itself and puts -conj(A(-k))
// at -k. A receiver with 3 dB and 10 degrees of error leaves a mirror about 15 dB down; a
// correction that needs a mirror ratio of one half (-6 dB) is correcting something else.
bool MakesNoMirror(const std::complex<double>* response, int bins)
{
    for (int k = 0; k < bins; ++k) {
        const auto own = 1.0 + response[k];
        const auto mirror = response[(bins - k) % bins];
        if (!std::isfinite(own.real()) || !std::isfinite(own.imag()) || std::norm(mirror) > 0.25 * std::norm(own))
            return false;
    }
    return true;
}

bool MirrorsTheBand(const std::complex<double>* response, int bins)
{
    double own = 0, mirror = 0;
    for (int k = 0; k < bins; ++k) {
        own += std::norm(1.0 + response[k]);
        mirror += std::norm(response[(bins - k) % bins]);
    }
    return mirror > own;
}

// Taking Q with the opposite sign conjugates the output: the band the right way round again,
// with its mirrors as well cancelled as before.
MirrorState::Taps Unmirrored(const MirrorState::Taps& taps)
{
    MirrorState::Taps turned;
    for (int m = 0; m < MirrorState::kTaps; ++m) turned[m] = -taps[m];
    turned[MirrorState::kDelay] -= 1.0f;
    return turned;
}

}  // namespace varnox::dsp
