// Adapter failures inside a host program: a line in SoapySDR's log, never a box, and the
// last one kept for the device to answer with.
#pragma once

#include <string>

#include <SoapySDR/Logger.h>

#include "adapter/ErrorReporter.h"

namespace varnox {

class LogReporter final : public ErrorReporter {
public:
    void ShowError(const std::string& text) override
    {
        SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: %s", text.c_str());
        lastError_ = text;
    }
    const std::string& LastError() const { return lastError_; }

private:
    std::string lastError_;
};

}  // namespace varnox
