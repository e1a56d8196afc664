/*
 * Applies the shared reading and changing of book files to RecordingBook, adding nothing further.
 */
#include "stations/RecordingFile.h"

namespace varnox {

RecordingLoad ReadRecordingFile(const std::string& path) { return ReadBookFile<RecordingBook>(path); }

RecordingLoad ChangeRecordingFile(const std::string& path, const RecordingChange& change)
{
    return ChangeBookFile<RecordingBook>(path, change);
}

}  // namespace varnox
