// The file of planned recordings on disk, changed as the memory file is: under a lock, from
// what the file holds at that moment, written whole or not at all.
#pragma once

#include <functional>
#include <string>

#include "stations/BookFile.h"
#include "stations/RecordingBook.h"

namespace varnox {

using RecordingLoad = BookLoad<RecordingBook>;
using RecordingChange = std::function<std::string(RecordingBook&)>;

// A missing file is an empty list; a link is followed.
RecordingLoad ReadRecordingFile(const std::string& path);
// See ChangeBookFile: nothing is written when the file cannot be read or the change refuses.
RecordingLoad ChangeRecordingFile(const std::string& path, const RecordingChange& change);

}  // namespace varnox
