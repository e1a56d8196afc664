// Writes a file whole or not at all: a crash or a full disk leaves the old one as it was.
#pragma once

#include <string>
#include <string_view>

namespace varnox {

// Temporary file beside the target (".NAME.XXXXXX"), written, flushed to the disk, then
// renamed over the target, whose permissions it keeps. Returns what went wrong for the user,
// empty when written; on failure the target is untouched and the temporary file is gone.
std::string WriteFileAtomically(const std::string& path, std::string_view content);

// Removes temporary files that a write to this path left when the program was killed in it.
// Only safe while no other write to the path runs: call it under the file's lock.
void RemoveLeftoverTemporaries(const std::string& path);

}  // namespace varnox
