// Writes a file whole or not at all: a crash or a full disk leaves the old one as it was.
#pragma once

#include <string>
#include <string_view>

namespace varnox {

// Temporary file beside the target, written, flushed to the disk, then renamed over the
// target. Returns what went wrong for the user, empty when written; on failure the target is
// untouched and the temporary file is gone.
std::string WriteFileAtomically(const std::string& path, std::string_view content);

}  // namespace varnox
