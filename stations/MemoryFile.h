// The memory file on disk: never written from a state that could not be read, and changed only
// under a lock, from what the file holds at that moment, so two running programs keep both.
#pragma once

#include <functional>
#include <string>

#include "stations/BookFile.h"
#include "stations/MemoryBook.h"

namespace varnox {

using MemoryLoad = BookLoad<MemoryBook>;

// A link is followed; a link to nothing is an error, not an empty book.
MemoryLoad ReadMemoryFile(const std::string& path);

// What a change does to the book just read; it may refuse with a reason for the user.
using MemoryChange = std::function<std::string(MemoryBook&)>;

// Takes an advisory lock (flock on ".NAME.lock" beside the file the path leads to), reads the
// file, applies the change and writes it back atomically through any link, to the link's
// target; removes temporary files an earlier crash left. Nothing is written when the file
// cannot be read, the link leads nowhere or the change refuses. The book returned is the
// file as it is afterwards, others' changes included, whenever it could be read.
MemoryLoad ChangeMemoryFile(const std::string& path, const MemoryChange& change);

}  // namespace varnox
