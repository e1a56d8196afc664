// What reached the emulated adapter, read back from its log: one stream per open..close
// session that claimed an adapter, decoded as I2C the way the devices on the bus see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "UsbLog.h"
#include "tests/support/I2cDecoder.h"

namespace varnox::e2e {

struct WireStream {
    std::vector<test::UsbEvent> events;  // OPEN .. CLOSE
    std::string serial;                  // of the adapter opened
    bool closed = false;
    std::vector<std::uint8_t> samples;  // the bulk writes that went through
    test::I2cDecode decode;
    std::string text;  // TransactionText of the decode

    std::uint64_t OpenNs() const { return events.front().ns; }
    std::uint64_t CloseNs() const { return events.back().ns; }
    // Time of the first bulk write; 0 if there is none.
    std::uint64_t FirstBulkNs() const;
    std::size_t BulkWrites() const;
    std::size_t FailedBulkWrites() const;
    // Empty when the session is the one every stream uses: asynchronous bit-bang on all
    // eight lines, then the sample rate, then one bulk write that went through, then close.
    std::string ShapeProblems() const;
};

// All sessions in the log so far, the last one possibly still open. A session that never
// claims the adapter only looked at it (its serial number, on the way to the chosen one)
// and is no stream. Each stream is decoded from the line state that the last stream to
// reach an adapter left (both lines low before the first). Lines still being written are
// left for the next read.
std::vector<WireStream> ReadWire(const std::string& logPath);

// The texts of the streams, for comparing a whole sequence at once.
std::vector<std::string> Texts(const std::vector<WireStream>& streams);

}  // namespace varnox::e2e
