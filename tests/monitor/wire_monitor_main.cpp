// wire_monitor LOG: follows the emulated adapters' log file and prints each stream that
// goes out, one line per I2C transaction, until it is ended.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "WireMonitor.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: wire_monitor LOG\n";
        return 2;
    }
    varnox::test::WireMonitor monitor;
    std::streamoff read = 0;
    std::string partial;
    for (;;) {
        // Opened afresh on each pass, so the end-of-file state of the last pass is gone and a log
        // that does not exist yet is simply tried again.
        std::ifstream in(argv[1], std::ios::binary);
        if (in && in.seekg(read)) {
            std::string chunk{std::istreambuf_iterator<char>(in), {}};
            // Binary mode keeps this byte count equal to the file offset for the next seek.
            read += static_cast<std::streamoff>(chunk.size());
            partial += chunk;
            std::size_t end;
            // Only whole lines are parsed; a half-written tail waits in partial for its newline.
            while ((end = partial.find('\n')) != std::string::npos) {
                std::istringstream line(partial.substr(0, end + 1));
                // Erased before parsing, so a line that throws is reported once and then passed
                // over.
                partial.erase(0, end + 1);
                try {
                    for (const auto& event : varnox::test::ParseUsbLog(line))
                        for (const std::string& text : monitor.Take(event))
                            std::cout << text << std::endl;
                } catch (const std::runtime_error& e) {
                    std::cerr << "wire_monitor: " << e.what() << '\n';
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
