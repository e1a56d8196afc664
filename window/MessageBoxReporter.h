// Shows adapter failures as the program's modal error box.
#pragma once

#include <vector>

#include "adapter/ErrorReporter.h"

class QMessageBox;

namespace varnox {

class MessageBoxReporter final : public ErrorReporter {
public:
    // Error icon, caption "Fehler", one OK button (default and cancel), centred on the screen.
    void ShowError(const std::string& text) override;

    // Nobody will answer any more (a termination signal): the open boxes close as if OK
    // were pressed, and later ones are passed over the same way.
    void CloseAll();

private:
    std::vector<QMessageBox*> open_;
    bool closing_ = false;
};

}  // namespace varnox
