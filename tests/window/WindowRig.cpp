#include "tests/window/WindowRig.h"

namespace varnox::test {

std::unique_ptr<WindowRig> WindowRig::Started(bool keepRecords)
{
    auto rig = std::make_unique<WindowRig>();
    rig->form.FormCreate();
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
    linesBeforeRecords = static_cast<std::uint8_t>(form.Stream->PortByte & 0xFF);
}

std::vector<std::string> WindowRig::DecodedWrites() const
{
    std::vector<std::string> texts;
    std::uint8_t before = linesBeforeRecords;
    for (const auto& write : driver.Writes()) {
        texts.push_back(TransactionText(DecodeI2c(write, before)));
        if (!write.empty())
            before = write.back();
    }
    return texts;
}

}  // namespace varnox::test
