/*
 * Applies the shared reading and changing of book files to MemoryBook, adding nothing further.
 */
#include "stations/MemoryFile.h"

namespace varnox {

MemoryLoad ReadMemoryFile(const std::string& path) { return ReadBookFile<MemoryBook>(path); }

MemoryLoad ChangeMemoryFile(const std::string& path, const MemoryChange& change)
{
    return ChangeBookFile<MemoryBook>(path, change);
}

}  // namespace varnox
