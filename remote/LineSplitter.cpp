/*
 * Decides lines byte by byte and keeps its state between calls, so a line may arrive in pieces.
 * One chunk can hold several lines, so the caller repeats Next on the same view until it returns
 * nothing.
 */
#include "remote/LineSplitter.h"

namespace varnox {

namespace {

bool IsText(unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); }

}  // namespace

std::optional<SplitLine> LineSplitter::EndOfLine()
{
    SplitLine out;
    if (notText_)
        out.kind = SplitLine::Kind::NotText;
    else
        out.text = std::move(line_);
    // A moved-from string has unspecified content, so it is emptied before the next line.
    line_.clear();
    notText_ = false;
    return out;
}

bool LineSplitter::Append(char c)
{
    if (line_.size() >= limit_)
        return false;
    line_.push_back(c);
    return true;
}

SplitLine LineSplitter::StartSkipping()
{
    // The byte that overflows is never the newline, which Next handles first, so skipping starts
    // inside the long line.
    line_.clear();
    notText_ = false;
    carriage_ = false;
    skipping_ = true;
    return SplitLine{SplitLine::Kind::TooLong, {}};
}

std::optional<SplitLine> LineSplitter::Next(std::string_view& input)
{
    while (!input.empty()) {
        const unsigned char c = static_cast<unsigned char>(input.front());
        input.remove_prefix(1);
        if (skipping_) {
            if (c == '\n')
                skipping_ = false;
            continue;
        }
        if (c == '\n') {
            carriage_ = false;
            return EndOfLine();
        }
        // A "\r" counts as the line's end only right before its "\n"; anywhere else it is
        // a stray control byte.
        if (carriage_) {
            // The "\r" held back belongs inside the line after all, so it is stored before the
            // current byte and counts against the limit.
            carriage_ = false;
            notText_ = true;
            if (!Append('\r'))
                return StartSkipping();
        }
        if (c == '\r') {
            carriage_ = true;
            continue;
        }
        if (!IsText(c))
            notText_ = true;
        if (!Append(static_cast<char>(c)))
            return StartSkipping();
    }
    return std::nullopt;
}

}  // namespace varnox
