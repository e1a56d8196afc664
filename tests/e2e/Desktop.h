// A private X server with no window manager, and the user's hands on it through xdotool.
#pragma once

#include <cstdint>
#include <iosfwd>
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
// With a window manager (openbox), windows get frames and title bars, focus follows
// activation, and close requests go through the window manager as on a desktop.
class VirtualScreen {
public:
    enum class Manager { None, Openbox };
    // `size` as Xvfb takes it: width x height x depth.
    explicit VirtualScreen(const std::string& outputPath, Manager manager = Manager::None,
                           const std::string& size = "1024x768x24");
    const std::string& Display() const { return display_; }
    bool Running() { return server_->Running(); }

private:
    void StartWindowManager(const std::string& outputPath);

    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> manager_;
    std::string display_;
};

// A part of a window as it is on the screen, one 0xRRGGBB value a pixel, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool operator==(const Image&) const = default;
    // As a binary PPM, to look at when a comparison fails.
    void Save(const std::string& path) const;
};

// Its size and a digest of its pixels, for a test's failure message.
void PrintTo(const Image& image, std::ostream* out);

// The area of `window` at `at` (in the window) of that size, read from the X server.
// Throws std::runtime_error if the server does not hand it over.
Image Capture(const std::string& display, WindowId window, Point at, int width, int height);

// A window's property of 32-bit values (CARDINAL), as the X server holds it; empty when
// the window has none of that name. Throws std::runtime_error if the server does not answer.
std::vector<std::uint32_t> CardinalProperty(const std::string& display, WindowId window, const std::string& name);

// Left, right, top and bottom of a window's frame.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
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
    // Press and hold the left button, and let go of it.
    void Press(Point screen);
    void Release();
    // Asks the window manager to close the window, as its close button does.
    void RequestClose(WindowId window);
    FrameExtents Frame(WindowId window);
    int Width(WindowId window);
    int Height(WindowId window);
    // Gives the window the keyboard focus; without a window manager nobody else does.
    void Focus(WindowId window);
    // Places the window's top left corner there on the screen.
    void Move(WindowId window, Point screen);
    // Key names as xdotool knows them: "Return", "End", "ctrl+a".
    void Key(const std::string& keys);
    void Type(const std::string& text);

private:
    CommandResult Run(const std::vector<std::string>& args, bool emptyIsFine = false);
    CommandResult RunTool(const std::vector<std::string>& argv);
    std::string Geometry(WindowId window, const std::string& key);
    std::vector<WindowId> Search(const std::vector<std::string>& args);

    Environment env_;
};

}  // namespace varnox::e2e
