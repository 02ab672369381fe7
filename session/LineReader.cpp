/*
 * Cuts a byte stream into lines on a background thread and queues them for callers of Next. The
 * thread and the object share one Lines block, whose mutex guards both the queue and the ended
 * flag, and whose condition variable wakes waiting callers on a new line or at the end. Lines
 * already queued are handed out before the end is reported.
 */
#include "session/LineReader.h"

#include <utility>

namespace veldmark {

LineReader::LineReader(Read read, AtDestruction atDestruction)
    : lines_(std::make_shared<Lines>()),
      atDestruction_(atDestruction),
      reader_([lines = lines_, read = std::move(read)] { ReadAll(read, *lines); }) {}

LineReader::~LineReader() {
    if (atDestruction_ == AtDestruction::LetGo) {
        // The thread holds its own reference to the shared lines and its own read function, so it
        // needs nothing of this object once detached.
        reader_.detach();
    } else {
        reader_.join();
    }
}

void LineReader::ReadAll(const Read& read, Lines& lines) {
    char buffer[4096];
    std::string partial;
    for (std::size_t got; (got = read(buffer, sizeof buffer)) > 0;) {
        partial.append(buffer, got);
        std::size_t start = 0;
        for (auto end = partial.find('\n', start); end != std::string::npos;
             end = partial.find('\n', start)) {
            std::string line = partial.substr(start, end - start);
            start = end + 1;
            const std::lock_guard lock(lines.mutex);
            lines.lines.push_back(std::move(line));
            lines.ready.notify_all();
        }
        // Keeps the unfinished tail for the next read: "ab\ncd" queues "ab" and leaves "cd".
        partial.erase(0, start);
    }
    const std::lock_guard lock(lines.mutex);
    lines.ended = true;
    lines.ready.notify_all();
}

LineReader::Got LineReader::Next(std::string& line, std::chrono::milliseconds wait) {
    std::unique_lock lock(lines_->mutex);
    lines_->ready.wait_for(lock, wait, [this] { return !lines_->lines.empty() || lines_->ended; });
    if (!lines_->lines.empty()) {
        line = std::move(lines_->lines.front());
        lines_->lines.pop_front();
        return Got::Line;
    }
    return lines_->ended ? Got::End : Got::Silence;
}

bool LineReader::Next(std::string& line) {
    std::unique_lock lock(lines_->mutex);
    lines_->ready.wait(lock, [this] { return !lines_->lines.empty() || lines_->ended; });
    if (lines_->lines.empty()) {
        return false;
    }
    line = std::move(lines_->lines.front());
    lines_->lines.pop_front();
    return true;
}

}  // namespace veldmark
