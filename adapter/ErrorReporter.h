// Where the adapter layer shows its failures: a modal box in the program, a list in tests.
#pragma once

#include <string>

namespace varnox {

class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    // Shows one error and returns once the user has dismissed it.
    virtual void ShowError(const std::string& text) = 0;
};

}  // namespace varnox
