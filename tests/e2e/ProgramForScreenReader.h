// The real program with a private session bus, so that Qt's accessibility bridge is on,
// read over AT-SPI by a small pyatspi client (atspi_probe.py) as a screen reader reads it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ProgramOnScreen.h"

namespace varnox::e2e {

// A whole file as it stands; empty if there is none.
std::string Read(const std::string& path);

// One accessible object as the probe prints it.
struct Node {
    int depth = 0;
    std::string role, name, description, value, states, labelledBy;
    bool Has(const std::string& state) const { return ("," + states + ",").find("," + state + ",") != std::string::npos; }
};

class ProgramForScreenReader : public ProgramOnScreen {
protected:
    void SetUp() override;
    void TearDown() override;

    Environment ProbeEnv();
    std::vector<std::string> Probe(const std::vector<std::string>& args);
    // The program's whole accessible tree, by name.
    std::map<std::string, Node> Tree();

    std::unique_ptr<ChildProcess> bus_;
    std::string address_;
};

}  // namespace varnox::e2e
