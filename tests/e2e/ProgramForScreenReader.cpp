/*
 * Gives the program a private D-Bus session and reads its accessible objects through a Python
 * probe. SetUp lets the base class make the screen, starts the bus and puts its address into
 * programEnv_, so the program has to be launched after it. ProbeEnv hands the probe the same
 * address, and Tree turns the probe's lines into nodes.
 */
#include "ProgramForScreenReader.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace varnox::e2e {

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ProgramForScreenReader::SetUp()
{
    ProgramOnScreen::SetUp();
    // The session bus starts the accessibility bus and its registry on the first
    // request, as a desktop session does.
    const std::string addressFile = dir_.File("bus.address");
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + dir_.File("bus"),
                                 "--print-address=1"},
        Environment::Inherited().Set("DISPLAY", screen_->Display()).Unset("XAUTHORITY"), addressFile);
    // The newline ends the address, so a half-written one is not taken. Until it comes, Read
    // returns an empty or partial text and the wait goes on.
    WaitFor("the session bus", [&] { return Read(addressFile).find('\n') != std::string::npos; });
    address_ = Read(addressFile);
    address_.erase(address_.find('\n'));
    programEnv_ = {{"DBUS_SESSION_BUS_ADDRESS", address_}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
}

void ProgramForScreenReader::TearDown()
{
    // The program is ended first, so the bus outlives its client.
    ProgramOnScreen::TearDown();
    bus_.reset();
}

Environment ProgramForScreenReader::ProbeEnv()
{
    return Environment::Inherited()
        .Set("DISPLAY", screen_->Display())
        .Unset("XAUTHORITY")
        .Set("DBUS_SESSION_BUS_ADDRESS", address_)
        .Set("XDG_RUNTIME_DIR", runtime_);
}

std::vector<std::string> ProgramForScreenReader::Probe(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/usr/bin/python3", VARNOX_ATSPI_PROBE};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::map<std::string, Node> ProgramForScreenReader::Tree()
{
    const CommandResult result = RunCommand(Probe({"tree", "VarnoxSDR"}), ProbeEnv(), 60s);
    if (result.exitCode != 0)
        throw std::runtime_error("atspi_probe.py tree failed: " + result.errors);
    std::map<std::string, Node> nodes;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        // getline yields no field after a final tab: a line with six tabs and nothing behind the
        // last gives six fields, and the missing labelledBy becomes empty here.
        fields.resize(7);
        Node node;
        node.depth = std::stoi(fields[0]);
        node.role = fields[1];
        node.name = fields[2];
        node.description = fields[3];
        node.value = fields[4];
        node.states = fields[5];
        node.labelledBy = fields[6];
        // Of several objects with the same name, the last one printed stays; unnamed ones share
        // the empty key.
        nodes[node.name] = node;
    }
    return nodes;
}

}  // namespace varnox::e2e
