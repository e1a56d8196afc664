/*
 * Turns the argument list into either a filled set of choices or an error text, leaving the
 * printing and exiting to the caller. Parsing and the help text take their options from the same
 * Options struct, so the help matches what is accepted, apart from Qt's own options, which are
 * accepted but hidden. Values are then checked one option after another, and the first fault found
 * is the one reported. These checks reach outside the text in one place: the I/Q file is opened
 * briefly to see whether it can be read.
 */
#include "cli/CommandLine.h"

#include <QCommandLineParser>
#include <QFile>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "tuning/BandPlan.h"
#include "tuning/Frequency.h"
#include "tuning/FrequencyPlan.h"

namespace varnox {

namespace {

const QString Program = QStringLiteral("VarnoxSDR");

// Qt's own options, taken by QCoreApplication, QGuiApplication, QApplication and the X11
// platform plugin. They are parsed here only so that they are not refused; QApplication
// reads them from argv again.
constexpr std::array QtOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
    "qwindowgeometry", "geometry", "qwindowtitle", "title", "qwindowicon", "icon",
    "session", "style", "stylesheet", "display", "name", "dialogs", "fontengine"};
// These take no value. A name moved here from the list above would leave its value behind as a
// positional argument, which ParseCommandLine refuses.
constexpr std::array QtFlags = {"reverse", "widgetcount", "sync", "nograb", "dograb", "testability"};

QString UsageLine() { return QStringLiteral("Usage: %1 [options]\n").arg(Program); }

// All three texts go into one arg() call, which substitutes in a single pass, so a %1 or %2 typed
// by the user and quoted in the reason stays as it is. UsageLine brings its own line break.
CommandLineError UsageError(const QString& why)
{
    return {QStringLiteral("%1: %2\n%3Try '%1 --help' for the options.\n")
                .arg(Program, why, UsageLine()),
            2};
}

// The options are members so that ParseCommandLine can ask the parser about the same objects that
// AddTo registered, without repeating their names.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the version and exit.")};
    QCommandLineOption listAdapters{
        QStringLiteral("list-adapters"),
        QStringLiteral("List the FTDI adapters the program can use, one a line: device index, "
                       "serial number, description, USB bus and port. Sends nothing to them.")};
    QCommandLineOption adapter{
        QStringLiteral("adapter"),
        QStringLiteral("Send everything to the adapter with this serial number, and to no other "
                       "(see --list-adapters). Without it: the first adapter."),
        QStringLiteral("serial")};
    QCommandLineOption frequency{
        QStringLiteral("frequency"),
        QStringLiteral("Start at this frequency in Hz, plain decimal (7050000), in the band that "
                       "holds it. Without it: 6075000."),
        QStringLiteral("Hz")};
    // The one option here that may usefully be repeated: ParseCommandLine reads it with values(),
    // in the order given, and the position decides the receiver.
    QCommandLineOption rigctl{
        QStringLiteral("rigctl"),
        QStringLiteral("Take rigctl clients (hamlib's network protocol) on this TCP port; the "
                       "address is 127.0.0.1 unless given, an IPv6 one in brackets: 4532, "
                       "0.0.0.0:4532, [::1]:4532. Given again, the port of the next receiver "
                       "in the passband (up to four)."),
        QStringLiteral("[address:]port")};
    QCommandLineOption stations{
        QStringLiteral("stations"),
        QStringLiteral("Open the Stations window beside the main window (Ctrl+F opens it too): "
                       "type a frequency, see what the schedules have on it, keep memories.")};
    QCommandLineOption listen{
        QStringLiteral("listen"),
        QStringLiteral("Open the Listen window beside the main window (Ctrl+L opens it too): hear "
                       "and see the receiver's I/Q from the sound card's line input.")};
    QCommandLineOption iqFile{
        QStringLiteral("iq-file"),
        QStringLiteral("The Listen window takes its I/Q from this stereo WAV file instead of the "
                       "sound card, in real time and looping: for trying it without a receiver."),
        QStringLiteral("file.wav")};
    QCommandLineOption simulateBand{
        QStringLiteral("simulate-band"),
        QStringLiteral("The Listen window takes its I/Q from a simulated band instead of the sound "
                       "card: broadcasts, voices, Morse and FT8 where the receiver is tuned, as the "
                       "receiver would deliver them. For trying it without a receiver; not with "
                       "--iq-file.")};

    // Registers everything on a parser, for parsing as well as for the help text. With single-dash
    // words read as long options, short ones cannot be bundled: -hv is one unknown option, not -h
    // and -v.
    void AddTo(QCommandLineParser& parser) const
    {
        parser.setApplicationDescription(
            QStringLiteral("Tunes and controls the short-wave receiver front end on an FTDI USB "
                           "adapter.\nQt's own options, such as -style and -display, work too."));
        // Qt's options are single-dash words (-platform, -style).
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions(
            {help, version, listAdapters, adapter, frequency, rigctl, stations, listen, iqFile, simulateBand});
        // The value name makes the parser take the next argument as the option's value. Without
        // it, the fusion in "-style fusion" would count as a positional argument and be refused.
        for (const char* name : QtOptionsWithValue) {
            QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
            qt.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(qt);
        }
        for (const char* name : QtFlags) {
            QCommandLineOption qt(QString::fromLatin1(name));
            qt.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(qt);
        }
    }
};

// Why the program could not read the I/Q file, or nothing if it can. Opened and closed
// here so that a name mistyped on the command line is told at once, not first when the
// Listen window opens; whether it is a WAV of I/Q the window says when it reads it.
// What a path names when it is not a file, in the listener's words.
QString NotAFile(mode_t mode)
{
    // The phrases follow "cannot be read: " in the --iq-file message, which adds the full stop, so
    // they start in lower case and end without one.
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a regular file");
}

// Returns the reason as a phrase for the caller's message, or nothing when the path opens for
// reading and is a regular file.
std::optional<QString> UnreadableFile(const QString& path)
{
    // Not blocking: a named pipe given by mistake would wait for a writer, and the
    // program with it. Only a regular file can be played in a loop.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd < 0) {
        // The text is taken before stat() runs, since that call may overwrite errno.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        // A socket cannot be opened at all; say what it is rather than "no such device".
        if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
            return NotAFile(info.st_mode);
        return why;
    }
    // Asks about the descriptor, not the path, so the answer concerns the very file that was
    // opened.
    const bool read = ::fstat(fd, &info) == 0;
    // Read before close(), which may change errno.
    const QString why = read ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    if (!read)
        return why;
    // A successful open is not enough: a folder, for one, opens read-only without error.
    if (!S_ISREG(info.st_mode))
        return NotAFile(info.st_mode);
    return std::nullopt;
}

// A multicast or broadcast address can be listened on, but no client can connect to it.
bool IsGroupAddress(const QString& address)
{
    std::array<unsigned char, 16> binary{};
    if (inet_pton(AF_INET, address.toLatin1().constData(), binary.data()) == 1)
        return binary[0] >= 224;  // multicast, reserved and the broadcast address
    if (inet_pton(AF_INET6, address.toLatin1().constData(), binary.data()) == 1)
        return binary[0] == 0xFF;
    // Text that is an address of neither family is not a group address; ParseRigctlEndpoint has
    // already turned such text away.
    return false;
}

}  // namespace

// Accepts a port, an IPv4 address with port, or a bracketed IPv6 address with port, and returns
// nothing for all else. It judges the form only; ParseCommandLine refuses the addresses that are
// well formed but of no use.
std::optional<RigctlEndpoint> ParseRigctlEndpoint(const QString& text)
{
    QString address = QStringLiteral("127.0.0.1");
    QString port = text;
    int family = AF_INET;
    if (text.startsWith(QLatin1Char('['))) {
        // For "[::1]:4532" the closing bracket is at index 4, so the address is the 3 characters
        // from index 1, "::1", and the port starts at index 6.
        const qsizetype close = text.indexOf(QStringLiteral("]:"));
        if (close < 0)
            return std::nullopt;
        address = text.mid(1, close - 1);
        port = text.mid(close + 2);
        family = AF_INET6;
    } else if (const qsizetype colon = text.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        // An IPv6 address without brackets also lands here: "::1:4532" splits into "::1" and
        // "4532", and then fails as an IPv4 address. An empty address, as in ":4532", fails the
        // same way.
        address = text.left(colon);
        port = text.mid(colon + 1);
    }
    // Numeric addresses only: a name would need a lookup before the window comes up.
    std::array<unsigned char, 16> binary{};
    if (inet_pton(family, address.toLatin1().constData(), binary.data()) != 1)
        return std::nullopt;
    // Refuses signs, spaces and an empty port, and with at most five digits toInt() cannot
    // overflow.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(port).hasMatch())
        return std::nullopt;
    const int number = port.toInt();
    // Zero and 65536 to 99999 match the pattern and are stopped here, so the cast to quint16 below
    // loses nothing.
    if (number < 1 || number > 65535)
        return std::nullopt;
    return RigctlEndpoint{address, static_cast<quint16>(number)};
}

std::variant<CommandLineChoices, CommandLineError> ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    const Options options;
    options.AddTo(parser);
    // parse() hands errors back, where process() would print them and end the program itself. It
    // takes the first argument as the program's name.
    if (!parser.parse(arguments))
        return UsageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return UsageError(QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().first()));

    CommandLineChoices choices;
    // Help and version return before any value is checked, so "--help --frequency abc" still shows
    // the help. Unknown options and stray arguments have been refused by then.
    if (parser.isSet(options.help)) {
        choices.action = CommandLineChoices::Action::ShowHelp;
        return choices;
    }
    if (parser.isSet(options.version)) {
        choices.action = CommandLineChoices::Action::ShowVersion;
        return choices;
    }

    if (parser.isSet(options.adapter)) {
        const QString serial = parser.value(options.adapter);
        // An empty value, as from "--adapter=", is refused rather than passed on as a choice of
        // adapter.
        if (serial.isEmpty())
            return UsageError(QStringLiteral("--adapter needs the adapter's serial number "
                                             "(--list-adapters shows them)."));
        choices.adapterSerialNumber = serial.toStdString();
    }
    if (parser.isSet(options.frequency)) {
        const QString text = parser.value(options.frequency);
        const std::optional<double> hz = ParseHz(text.toStdString());
        if (!hz)
            return UsageError(QStringLiteral("--frequency '%1' is not a frequency in Hz; write "
                                             "plain decimal digits, like 7050000.")
                                  .arg(text));
        // Kept apart from the parse above so that a well-formed number out of range is answered
        // with the limits, not with advice on how to write it.
        if (!InAdvertisedRange(*hz)) {
            return UsageError(QStringLiteral("--frequency %1: outside the receiver's range; it "
                                             "tunes %2 to %3 Hz.")
                                  .arg(text, QString::fromStdString(FormatHz(AdvertisedLowestHz())),
                                       QString::fromStdString(FormatHz(AdvertisedHighestHz()))));
        }
        choices.startHz = *hz;
    }
    // Given again, the next receiver in the passband: the second --rigctl is receiver 2's.
    const QStringList rigctlTexts = parser.values(options.rigctl);
    if (rigctlTexts.size() > MaxReceivers)
        return UsageError(QStringLiteral("--rigctl is given %1 times; there are at most %2 receivers, one port each.")
                              .arg(rigctlTexts.size())
                              .arg(MaxReceivers));
    for (const QString& text : rigctlTexts) {
        std::optional<RigctlEndpoint> endpoint = ParseRigctlEndpoint(text);
        // The socket layer takes no IPv4 address in IPv6 form ("Unsupported socket operation").
        std::array<unsigned char, 16> v6{};
        if (endpoint &&
            inet_pton(AF_INET6, endpoint->address.toLatin1().constData(), v6.data()) == 1 &&
            std::all_of(v6.begin(), v6.begin() + 10, [](unsigned char b) { return b == 0; }) &&
            v6[10] == 0xFF && v6[11] == 0xFF)
            return UsageError(QStringLiteral("--rigctl '%1' is an IPv4 address in IPv6 form; write "
                                             "it as IPv4: %2.%3.%4.%5:%6.")
                                  .arg(text)
                                  .arg(v6[12]).arg(v6[13]).arg(v6[14]).arg(v6[15])
                                  .arg(endpoint->port));
        // The endpoint may still be empty here, as the test for that comes last, hence the guard.
        // The port is passed once and fills both places marked %3.
        if (endpoint && IsGroupAddress(endpoint->address))
            return UsageError(QStringLiteral("--rigctl '%1': %2 is a multicast or broadcast address, "
                                             "which no client can connect to; give an address of "
                                             "this computer, like 127.0.0.1:%3 or 0.0.0.0:%3.")
                                  .arg(text, endpoint->address)
                                  .arg(endpoint->port));
        if (!endpoint)
            return UsageError(QStringLiteral("--rigctl '%1' is not [address:]port; write a port "
                                             "from 1 to 65535, like 4532, 127.0.0.1:4532 or "
                                             "[::1]:4532.")
                                  .arg(text));
        // The first endpoint goes into rigctl and later ones into moreRigctl in order, so
        // moreRigctl has entries only when rigctl is set.
        if (!choices.rigctl)
            choices.rigctl = endpoint;
        else
            choices.moreRigctl.push_back(*endpoint);
    }
    choices.stations = parser.isSet(options.stations);
    choices.listen = parser.isSet(options.listen);
    if (parser.isSet(options.iqFile)) {
        choices.iqFile = parser.value(options.iqFile);
        if (choices.iqFile.isEmpty())
            return UsageError(QStringLiteral("--iq-file needs the name of a stereo WAV file of I/Q."));
        if (const std::optional<QString> why = UnreadableFile(choices.iqFile))
            return UsageError(QStringLiteral("--iq-file '%1' cannot be read: %2.").arg(choices.iqFile, *why));
    }
    choices.simulateBand = parser.isSet(options.simulateBand);
    // Comes after the file check, so when both options are given and the file cannot be read, the
    // file is what gets reported.
    if (choices.simulateBand && parser.isSet(options.iqFile))
        return UsageError(QStringLiteral("--simulate-band and --iq-file both give the Listen window its "
                                         "I/Q; choose one."));
    // Looked up by name because AddTo creates Qt's options as locals. Both names must stay in
    // QtOptionsWithValue for this to find them; an option not given yields an empty string.
    choices.qtPlatform = parser.value(QStringLiteral("platform"));
    choices.qtDisplay = parser.value(QStringLiteral("display"));
    // Set last, unlike help and version, so a faulty value elsewhere on the command line is
    // refused even when only the list is wanted.
    if (parser.isSet(options.listAdapters))
        choices.action = CommandLineChoices::Action::ListAdapters;
    return choices;
}

QString HelpText()
{
    QCommandLineParser parser;
    Options().AddTo(parser);
    // Without a QCoreApplication the parser cannot name the program in its usage line.
    const QString text = parser.helpText();
    // Drops the parser's own first line, up to and including its line break, and puts UsageLine in
    // its place. Were there no line break, indexOf() would give -1 and the whole text would be
    // kept.
    return UsageLine() + text.mid(text.indexOf(QLatin1Char('\n')) + 1);
}

// VARNOX_VERSION has to expand to a string literal, since QStringLiteral builds its data at
// compile time.
QString VersionText() { return QStringLiteral("%1 %2\n").arg(Program, QStringLiteral(VARNOX_VERSION)); }

}  // namespace varnox
