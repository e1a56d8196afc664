/*
 * Gives window tests the place of a scroll bar's parts, a started window, and the driver's writes
 * as decoded text. Clearing the records also notes the current line state, from which
 * DecodedWrites starts.
 */
#include "tests/window/WindowRig.h"

#include <QStyleOptionSlider>

namespace varnox::test {

// Copies the bar's state into the option by hand, because QScrollBar's own initStyleOption is
// protected.
QRect ScrollBarPart(QScrollBar* bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

std::unique_ptr<WindowRig> WindowRig::Started(bool keepRecords)
{
    auto rig = std::make_unique<WindowRig>();
    StartWindow(rig->form);
    if (!keepRecords)
        rig->ClearRecords();
    return rig;
}

void WindowRig::ClearRecords()
{
    timeline.entries.clear();
    driver.calls.clear();
    reporter.reports.clear();
    pause.pauses.clear();
    // Taken after start-up or earlier actions, so the next write is decoded from the levels they
    // left.
    linesBeforeRecords = static_cast<std::uint8_t>(form.Rx().Lines() & 0xFF);
}

std::vector<std::string> WindowRig::DecodedWrites() const
{
    std::vector<std::string> texts;
    std::uint8_t before = linesBeforeRecords;
    for (const auto& write : driver.Writes()) {
        texts.push_back(TransactionText(DecodeI2c(write, before)));
        // An empty write changes no line, and back() needs an element.
        if (!write.empty())
            before = write.back();
    }
    return texts;
}

}  // namespace varnox::test
