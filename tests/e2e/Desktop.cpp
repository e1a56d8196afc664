/*
 * Gives the end-to-end tests an X display of their own and lets them act on its windows and look
 * at them. VirtualScreen starts Xvfb, learns the display's number through a pipe and, if asked,
 * starts openbox and waits until it is ready. The resulting name, such as ":5", is the form in
 * which the other parts take a display. Capture and CardinalProperty open a fresh XCB connection
 * for each call, while Xdo runs command-line tools with DISPLAY set to it. Failures surface as
 * exceptions that name the command, window or display concerned.
 */
#include "Desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace varnox::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Applies separately to Xvfb and to openbox, so a screen with a window manager may take up to both
// limits in turn.
constexpr std::chrono::seconds ServerStartLimit{20};
constexpr std::chrono::seconds XdotoolLimit{10};

std::string FileText(const std::string& path)
{
    // A file that cannot be opened gives an empty string, so building an error message from it
    // does not fail in turn.
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads the display number Xvfb writes once it takes connections.
std::string ReadDisplayNumber(int fd)
{
    // The deadline is fixed once and the remaining time computed anew on each pass, so interrupted
    // or partial reads do not lengthen the wait. An empty result means a timeout, an error or a
    // closed pipe.
    const auto deadline = Clock::now() + ServerStartLimit;
    std::string text;
    // Only the newline shows that the number is whole: a read may end after the "1" of "12".
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return {};
        // Zero is a timeout and a negative value here is an interrupted call; both go back to the
        // deadline check above.
        if (ready <= 0)
            continue;
        char buffer[32];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};  // the server went away
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace

// Writes a binary PPM: a text header, then red, green and blue bytes for each pixel. The pixel
// 0xFF8000 becomes FF 80 00.
void Image::Save(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    for (std::uint32_t p : pixels) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        out.write(rgb, 3);
    }
}

// GoogleTest calls this when it prints an image in a failed comparison; size and digest take the
// place of thousands of pixel values.
void PrintTo(const Image& image, std::ostream* out)
{
    // Each step folds in a whole 32-bit pixel rather than a byte, so the digest is only comparable
    // with others made here.
    std::uint64_t digest = 14695981039346656037u;  // FNV-1a
    for (std::uint32_t p : image.pixels)
        digest = (digest ^ p) * 1099511628211u;
    *out << image.width << "x" << image.height << " pixels, digest " << std::hex << digest << std::dec;
}

// The point is relative to the window's own origin, not to the screen. Throws if the display
// cannot be reached or the picture is not in the expected layout.
Image Capture(const std::string& display, WindowId window, Point at, int width, int height)
{
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(display.c_str(), nullptr), xcb_disconnect);
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and that
    // object still needs xcb_disconnect.
    if (xcb_connection_has_error(connection.get()))
        throw std::runtime_error("cannot connect to the display " + display);
    const auto cookie = xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP,
                                      static_cast<xcb_drawable_t>(window), static_cast<std::int16_t>(at.x),
                                      static_cast<std::int16_t>(at.y), static_cast<std::uint16_t>(width),
                                      static_cast<std::uint16_t>(height), ~0u);
    const std::unique_ptr<xcb_get_image_reply_t, void (*)(void*)> reply(
        xcb_get_image_reply(connection.get(), cookie, nullptr), std::free);
    // The loop below reads four bytes for each pixel, so the reply must hold exactly that many: 10
    // × 10 pixels need 400 bytes.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Xvfb's 24-bit screen keeps a pixel in 32 bits.
    if (!reply || reply->depth != 24 ||
        static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) != count * 4)
        throw std::runtime_error("no image of window " + std::to_string(window));
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    Image image{width, height, std::vector<std::uint32_t>(count)};
    // The bytes come as blue, green, red and one unused. 00 80 FF 00 gives 0xFF8000; dropping the
    // fourth byte keeps it from making equal pictures differ.
    for (std::size_t i = 0; i < count; ++i)
        image.pixels[i] = (std::uint32_t{data[4 * i + 2]} << 16) | (std::uint32_t{data[4 * i + 1]} << 8) |
                          data[4 * i];
    return image;
}

// An empty result means that the window does not have the property; no answer or an unexpected
// format throws.
std::vector<std::uint32_t> CardinalProperty(const std::string& display, WindowId window, const std::string& name)
{
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(display.c_str(), nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        throw std::runtime_error("cannot connect to the display " + display);
    // The 1 asks only for an atom that already exists. If no client ever created the name, no
    // window can carry it, and the answer is XCB_ATOM_NONE.
    const std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> atom(
        xcb_intern_atom_reply(connection.get(),
                              xcb_intern_atom(connection.get(), 1, static_cast<std::uint16_t>(name.size()), name.c_str()),
                              nullptr),
        std::free);
    if (!atom)
        throw std::runtime_error("no answer for the atom " + name);
    if (atom->atom == XCB_ATOM_NONE)
        return {};
    // The length is in 32-bit units; a window icon of 256 × 256 alone takes 65,538.
    const auto cookie = xcb_get_property(connection.get(), 0, static_cast<xcb_window_t>(window), atom->atom,
                                         XCB_ATOM_CARDINAL, 0, 1u << 24);
    const std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> reply(
        xcb_get_property_reply(connection.get(), cookie, nullptr), std::free);
    if (!reply)
        throw std::runtime_error("no property " + name + " of window " + std::to_string(window));
    if (reply->type == XCB_ATOM_NONE)
        return {};
    // Bytes left over mean a value longer than was asked for, or a property of another type, which
    // the server reports with its length but without its data.
    if (reply->format != 32 || reply->bytes_after != 0)
        throw std::runtime_error("property " + name + " is not whole 32-bit values");
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, so 16 bytes give four values. They are copied out before the reply
    // that owns them is freed.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

VirtualScreen::VirtualScreen(const std::string& outputPath, Manager manager, const std::string& size)
{
    int fds[2];
    // Close-on-exec keeps the pipe out of other programs the test starts; a stray copy of the
    // write end would hide that Xvfb has gone.
    if (::pipe2(fds, O_CLOEXEC) < 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    try {
        // With -displayfd Xvfb picks a free display itself and writes its number to descriptor 3,
        // so ChildProcess has to give it the pipe's write end there. Without -noreset the server
        // would reset whenever its last client disconnects, as the short-lived connections here
        // do.
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", size,
                                     "-nolisten", "tcp", "-noreset"},
            Environment::Inherited(), outputPath, fds[1]);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[1]);
    // The parent's write end is closed by now, so if Xvfb exits early the read sees the end of the
    // pipe instead of waiting out the limit.
    const std::string number = ReadDisplayNumber(fds[0]);
    ::close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("Xvfb did not come up (is the xvfb package installed?): " +
                                 FileText(outputPath));
    display_ = ":" + number;
    if (manager == Manager::Openbox)
        StartWindowManager(outputPath);
}

void VirtualScreen::StartWindowManager(const std::string& outputPath)
{
    Environment env = Environment::Inherited();
    // The inherited XAUTHORITY belongs to the caller's own display, so it is removed along with
    // the old DISPLAY.
    env.Set("DISPLAY", display_).Unset("XAUTHORITY");
    manager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"}, env,
                                              outputPath);
    // Ready once it has announced itself on the root window.
    const auto deadline = Clock::now() + ServerStartLimit;
    while (Clock::now() < deadline) {
        const CommandResult check =
            RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, env, std::chrono::seconds(5));
        // The exit code alone does not show that the property is set, so the output must also name
        // a window.
        if (check.exitCode == 0 && check.output.find("window id") != std::string::npos)
            return;
        // If openbox has already ended, further waiting is pointless and its output is reported at
        // once.
        if (!manager_->Running())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("openbox did not come up (is the openbox package installed?): " +
                             FileText(outputPath));
}

Xdo::Xdo(const std::string& display) : env_(Environment::Inherited())
{
    env_.Set("DISPLAY", display).Unset("XAUTHORITY");
}

// Throws on a timeout or failure, with the whole command in the message. With emptyIsFine, exit
// code 1 passes as long as nothing was printed.
CommandResult Xdo::Run(const std::vector<std::string>& args, bool emptyIsFine)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandResult result = RunCommand(argv, env_, XdotoolLimit);
    std::string line;
    for (const std::string& a : argv)
        line += (line.empty() ? "" : " ") + a;
    if (result.timedOut)
        throw std::runtime_error(line + ": no answer within the time limit");
    // Searches end with 1 when nothing matches.
    if (result.exitCode != 0 && !(emptyIsFine && result.exitCode == 1 && result.output.empty()))
        throw std::runtime_error(line + ": exit code " + std::to_string(result.exitCode) +
                                 (result.exitCode == 127 ? " (is xdotool installed?)" : ""));
    return result;
}

// Returns the ids in the order xdotool prints them, or an empty list when no visible window
// matches.
std::vector<WindowId> Xdo::Search(const std::vector<std::string>& args)
{
    std::vector<std::string> all{"search", "--onlyvisible"};
    all.insert(all.end(), args.begin(), args.end());
    std::istringstream in(Run(all, true).output);
    std::vector<WindowId> windows;
    for (std::string word; in >> word;)
        windows.push_back(std::stoul(word));
    return windows;
}

std::vector<WindowId> Xdo::VisibleNamed(const std::string& titleRegex)
{
    return Search({"--name", titleRegex});
}

std::vector<WindowId> Xdo::VisibleOf(int pid)
{
    // xdotool goes by the process id that a window declares in its properties, so a window that
    // declares none is not found.
    return Search({"--pid", std::to_string(pid)});
}

Point Xdo::Position(WindowId window)
{
    // xwininfo, not xdotool: under a reparenting window manager xdotool adds the frame twice.
    std::istringstream in(RunTool({"xwininfo", "-id", std::to_string(window)}).output);
    Point p;
    // Zero is a valid coordinate, so flags rather than the values record what was found.
    bool haveX = false;
    bool haveY = false;
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        if (line.find("Absolute upper-left X") != std::string::npos) {
            p.x = std::stoi(line.substr(colon + 1));
            haveX = true;
        } else if (line.find("Absolute upper-left Y") != std::string::npos) {
            p.y = std::stoi(line.substr(colon + 1));
            haveY = true;
        }
    }
    if (!haveX || !haveY)
        throw std::runtime_error("no position for window " + std::to_string(window));
    return p;
}

std::string Xdo::Title(WindowId window)
{
    std::string title = Run({"getwindowname", std::to_string(window)}).output;
    // xdotool ends the title with a newline, which would spoil comparisons.
    while (!title.empty() && title.back() == '\n')
        title.pop_back();
    return title;
}

void Xdo::Click(Point screen)
{
    Run({"mousemove", std::to_string(screen.x), std::to_string(screen.y), "click", "1"});
}

// Leaves the left button held down until Release is called.
void Xdo::Press(Point screen)
{
    Run({"mousemove", std::to_string(screen.x), std::to_string(screen.y), "mousedown", "1"});
}

void Xdo::Release()
{
    Run({"mouseup", "1"});
}

CommandResult Xdo::RunTool(const std::vector<std::string>& argv)
{
    const CommandResult result = RunCommand(argv, env_, XdotoolLimit);
    if (result.timedOut || result.exitCode != 0)
        throw std::runtime_error(argv.front() + " failed (is it installed?)");
    return result;
}

void Xdo::RequestClose(WindowId window)
{
    // wmctrl passes the request to the window manager, so this needs a screen started with one.
    // The program can still react, for example by asking first.
    RunTool({"wmctrl", "-i", "-c", std::to_string(window)});
}

FrameExtents Xdo::Frame(WindowId window)
{
    // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 21, 4"
    const std::string text = RunTool({"xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS"}).output;
    FrameExtents f;
    const auto equals = text.find('=');
    // The property lists left, right, top, bottom, so "1, 1, 21, 4" means a title bar side of 21.
    // The check for a missing "=" comes first because the position is used in the scan.
    if (equals == std::string::npos ||
        std::sscanf(text.c_str() + equals + 1, "%d, %d, %d, %d", &f.left, &f.right, &f.top, &f.bottom) != 4)
        throw std::runtime_error("no frame extents for window " + std::to_string(window) + ": " + text);
    return f;
}

std::string Xdo::Geometry(WindowId window, const std::string& key)
{
    // The output has one KEY=value line for each item. "WIDTH=800" with the key WIDTH gives "800";
    // including "=" in the match rules out longer keys that begin alike.
    std::istringstream in(Run({"getwindowgeometry", "--shell", std::to_string(window)}).output);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    throw std::runtime_error("no " + key + " for window " + std::to_string(window));
}

int Xdo::Width(WindowId window) { return std::stoi(Geometry(window, "WIDTH")); }
int Xdo::Height(WindowId window) { return std::stoi(Geometry(window, "HEIGHT")); }

void Xdo::Focus(WindowId window)
{
    // With --sync the call returns only once the focus has moved, so keys sent next reach this
    // window.
    Run({"windowfocus", "--sync", std::to_string(window)});
}

void Xdo::Move(WindowId window, Point screen)
{
    Run({"windowmove", "--sync", std::to_string(window), std::to_string(screen.x), std::to_string(screen.y)});
}

void Xdo::Key(const std::string& keys)
{
    // Keys go to whichever window has the focus, so call Focus first; the same holds for Type.
    Run({"key", keys});
}

void Xdo::Type(const std::string& text)
{
    Run({"type", "--delay", "5", text});
}

}  // namespace varnox::e2e
