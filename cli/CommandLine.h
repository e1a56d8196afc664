// The program's command line, read once before any window or adapter is touched.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>
#include <string>
#include <variant>


namespace varnox {

// Where the rigctl network server listens: a numeric IPv4 or IPv6 address (without
// brackets) and a TCP port.
struct RigctlEndpoint {
    QString address;
    quint16 port = 0;
    bool operator==(const RigctlEndpoint&) const = default;
};

// The receivers a listener may have: the first and three beside it in the passband.
inline constexpr int MaxReceivers = 4;

struct CommandLineChoices {
    enum class Action { RunWindow, ShowHelp, ShowVersion, ListAdapters };
    Action action = Action::RunWindow;

    // --adapter: every stream goes to this adapter only; none means device index 0.
    std::optional<std::string> adapterSerialNumber;
    // --frequency, in Hz, inside the receiver's range: the session plans where the start-up
    // tunes; none means 6075 kHz.
    std::optional<double> startHz;
    // --rigctl: where remote clients connect; given again, the ports of receivers 2, 3 and 4
    // in the passband beside the first.
    std::optional<RigctlEndpoint> rigctl;
    std::vector<RigctlEndpoint> moreRigctl;
    // --stations: the Stations window opens beside the main window.
    bool stations = false;
    // --listen: the Listen window opens beside the main window and listens.
    bool listen = false;
    // --iq-file: the Listen window's I/Q comes from this WAV file; empty: the sound server.
    QString iqFile;
    // --simulate-band: the Listen window's I/Q is the simulated band at the local
    // oscillator in force, not the sound server's; never with --iq-file.
    bool simulateBand = false;

    // Qt's own -platform and -display as given, empty if not; QApplication reads them
    // itself, the display check before it needs them too.
    QString qtPlatform;
    QString qtDisplay;
};

// A command line the program cannot run: what to say on standard error, and the exit status.
struct CommandLineError {
    QString message;  // ends with a line feed
    int exitStatus = 2;
};

// The arguments as main receives them, the program's own name first. Qt's options
// (-platform, -style, -display, ...) are accepted and left to QApplication.
std::variant<CommandLineChoices, CommandLineError> ParseCommandLine(const QStringList& arguments);

// What --help and --version print on standard output.
QString HelpText();
QString VersionText();

// [ADDRESS:]PORT as --rigctl takes it: "4532", "192.168.1.5:4532", "[::1]:4532". A port
// alone listens on 127.0.0.1 only.
std::optional<RigctlEndpoint> ParseRigctlEndpoint(const QString& text);

}  // namespace varnox
