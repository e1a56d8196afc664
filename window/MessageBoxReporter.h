// Shows adapter failures as the program's modal error box.
#pragma once

#include "adapter/ErrorReporter.h"

namespace varnox {

class MessageBoxReporter final : public ErrorReporter {
public:
    // Error icon, caption "Fehler", one OK button (default and cancel), centred on the screen.
    void ShowError(const std::string& text) override;
};

}  // namespace varnox
