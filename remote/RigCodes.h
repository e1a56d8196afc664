// hamlib's status codes as its network clients read them in a "RPRT n" line.
#pragma once

#include <string>

namespace varnox {

// The negated values of hamlib's rig_errcode_e (rig.h); only those this server gives.
enum class RigStatus {
    Ok = 0,
    InvalidArgument = -1,  // RIG_EINVAL: bad line, bad argument, a frequency out of range, VFO B
    NotImplemented = -4,   // RIG_ENIMPL: a command this receiver does not offer
    IoError = -6,          // RIG_EIO: a stream did not reach the adapter
    Rejected = -9,         // RIG_ERJCTED: a frequency the passband the receivers share does not reach
    NotAvailable = -11,    // RIG_ENAVAIL: a power state other than on
};

inline std::string ReportLine(RigStatus status)
{
    return "RPRT " + std::to_string(static_cast<int>(status)) + "\n";
}

}  // namespace varnox
