// The lines that come from a pipe, read on a thread of their own as they come, for a thread that
// waits for them with a limit: a board's worker and its parent each read the other's lines so.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace veldmark {

class LineReader {
  public:
    using Read = std::function<std::size_t(char*, std::size_t)>;
    // What the destructor does while the pipe has not ended: waits for its end (whoever writes
    // the lines must give it), or lets the reading thread go on to the process's end, for a pipe
    // that lives as long as the process does (its standard input).
    enum class AtDestruction { WaitForEnd, LetGo };

    // read fills a buffer with what comes next, and gives how much (0 at the end). Reading starts
    // at once.
    explicit LineReader(Read read, AtDestruction atDestruction = AtDestruction::WaitForEnd);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    enum class Got { Line, Silence, End };
    // The next line, without its line end, waiting up to wait: Silence when none came, End when
    // there are no more.
    Got Next(std::string& line, std::chrono::milliseconds wait);
    // The next line, waiting as long as it takes: false at the end.
    bool Next(std::string& line);

  private:
    // Shared with the reading thread, which may outlive the reader.
    struct Lines {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::string> lines;
        bool ended = false;
    };
    static void ReadAll(const Read& read, Lines& lines);

    std::shared_ptr<Lines> lines_;
    AtDestruction atDestruction_;
    std::thread reader_;
};

}  // namespace veldmark
