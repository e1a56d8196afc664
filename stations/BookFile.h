// A file the user owns, read as a book of lines and changed under a lock: never written from
// a state that could not be read, and changed only from what the file holds at that moment.
#pragma once

#include <unistd.h>

#include <functional>
#include <string>

#include "stations/AtomicFile.h"
#include "stations/FileLock.h"
#include "stations/ScheduleFile.h"

namespace varnox {

template <typename Book>
struct BookLoad {
    bool read = false;   // the book is the file's (a missing file is an empty book)
    Book book;
    std::string error;   // why the file was not read, or the change not made; empty when done
};

// A link is followed; a link to nothing is an error, not an empty book. The book is made
// with Book::FromBytes.
template <typename Book>
BookLoad<Book> ReadBookFile(const std::string& path)
{
    BookLoad<Book> load;
    FileRead read = ReadUserFile(path);
    if (read.result == FileRead::Result::Refused) {
        load.error = std::move(read.error);
        return load;
    }
    load.read = true;
    load.book = Book::FromBytes(read.bytes);
    return load;
}

// Takes the lock (FileLock on LockPath of the file the path leads to), reads the file,
// applies the change, which may refuse with a reason for the user, and writes the book's
// Bytes() back atomically through any link, to the link's target; removes temporary files
// an earlier crash left. Nothing is written when the file cannot be read, the link leads
// nowhere or the change refuses. The book given back is the file as it is afterwards: the
// changed one once written, the one read when the change refused or the write failed.
template <typename Book>
BookLoad<Book> ChangeBookFile(const std::string& path, const std::function<std::string(Book&)>& change)
{
    const std::string target = WriteTarget(path);
    const FileLock lock(LockPath(target));
    if (!lock.Error().empty()) {
        BookLoad<Book> failed = ReadBookFile<Book>(path);
        failed.error = lock.Error();
        return failed;
    }
    BookLoad<Book> load = ReadBookFile<Book>(target == path ? path : target);
    if (!load.read)
        return load;
    // A link to nothing reads as refused above; a link whose target went since it was
    // resolved reads as missing: write nothing through a link that leads nowhere.
    if (target != path && ::access(target.c_str(), F_OK) != 0) {
        load.error = "Cannot write " + path + ": the file it links to has gone";
        return load;
    }
    // The file as read, to give back where the change does not reach it.
    Book read = load.book;
    load.error = change(load.book);
    if (load.error.empty()) {
        RemoveLeftoverTemporaries(target);
        load.error = WriteFileAtomically(target, load.book.Bytes());
    }
    if (!load.error.empty())
        load.book = std::move(read);
    return load;
}

}  // namespace varnox
