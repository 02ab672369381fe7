// Job rows the record store could not take at their job's end (a line's server restarting, its
// network down), kept in a file in the order their jobs ended and written to the store when it
// is back: a station that runs on while its store is away loses no row. The file outlives the
// program, so rows a station kept before it was stopped are written by its next start.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "store/JobRow.h"
#include "store/RecordStore.h"

namespace veldmark {

class UnwrittenRows {
  public:
    explicit UnwrittenRows(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // The row kept at the file's end (flushed to the disk). Where the file cannot take it (a full
    // disk, a folder no one may write), it is held in memory, after the rows held before it, and
    // why comes back: it is written to the file or the store once either takes it.
    Result<void> Keep(const store::JobRow& row);
    // How many rows wait, in the file and held.
    std::size_t count();
    // How many rows are held in memory alone: lost if this program ends.
    std::size_t held();
    // The held rows moved to the file, in their order, where it takes them now; why not.
    Result<void> KeepHeld();
    // The rows written to the store in order (the file's, then those held), each removed from
    // the file or memory once the store has it;
    // the first the store refuses stops there. How many were written. A line that is no row (cut
    // short by a crash) is moved to the file beside it named .unreadable.
    Result<std::size_t> WriteTo(store::RecordStore& store);

  private:
    Result<void> KeepHeldLocked();

    std::string path_;
    std::mutex mutex_;
    std::vector<std::string> held_;  // lines the file could not take, oldest first
};

// A row as one line of JSON, and back; a line that is no row is refused with why.
std::string UnwrittenRowLine(const store::JobRow& row);
Result<store::JobRow> UnwrittenRowOf(const std::string& line);

}  // namespace veldmark
