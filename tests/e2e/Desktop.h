// A private X server with no window manager, and the user's hands on it through xdotool.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Processes.h"

namespace varnox::e2e {

using WindowId = unsigned long;

struct Point {
    int x = 0;
    int y = 0;
};

// Xvfb on a display number it picks itself (so parallel tests never collide), reachable
// through its local socket only. Ready to take clients once constructed.
class VirtualScreen {
public:
    explicit VirtualScreen(const std::string& outputPath);
    const std::string& Display() const { return display_; }
    bool Running() { return server_->Running(); }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

// Every call is bounded; a command that fails or hangs throws std::runtime_error.
class Xdo {
public:
    explicit Xdo(const std::string& display);

    // Mapped windows whose title matches the regular expression.
    std::vector<WindowId> VisibleNamed(const std::string& titleRegex);
    // Mapped top-level windows of a process.
    std::vector<WindowId> VisibleOf(int pid);
    Point Position(WindowId window);
    std::string Title(WindowId window);

    void Click(Point screen);
    // Gives the window the keyboard focus; without a window manager nobody else does.
    void Focus(WindowId window);
    // Key names as xdotool knows them: "Return", "End", "ctrl+a".
    void Key(const std::string& keys);
    void Type(const std::string& text);

private:
    CommandResult Run(const std::vector<std::string>& args, bool emptyIsFine = false);
    std::vector<WindowId> Search(const std::vector<std::string>& args);

    Environment env_;
};

}  // namespace varnox::e2e
