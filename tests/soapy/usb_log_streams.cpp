// usb_log_streams LOG: the streams that reached the emulated adapters, one a line as
// "SERIAL LINES BYTES" (LINES the input and attenuator lines in hex, BYTES the I2C
// transactions), for tests written in other languages.
#include <cstdio>
#include <iostream>

#include "UsbLog.h"
#include "tests/support/I2cDecoder.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: usb_log_streams LOG\n";
        return 2;
    }
    using namespace varnox::test;
    const std::vector<UsbEvent> events = ReadUsbLog(argv[1]);
    const auto sessions = UsbSessions(events);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const std::vector<std::uint8_t> payload = SessionPayload(events, i);
        if (payload.empty())
            continue;
        const I2cDecode decode = DecodeI2c(payload);
        std::printf("%s %02x %s\n", sessions[i].front().serial.c_str(), decode.staticBits.value_or(0xFF),
                    TransactionText(decode).c_str());
    }
    return 0;
}
