// One progress line per board on a terminal, redrawn in place while the boards' jobs run at
// once, and their messages printed above the block. Safe to call from every board's thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace veldmark::cli {

class BoardLines {
  public:
    // terminal: standard error, where the progress and the messages of a job go.
    BoardLines(std::FILE* terminal, std::vector<std::int32_t> boards);
    // Leaves the cursor below the block.
    ~BoardLines();
    BoardLines(const BoardLines&) = delete;
    BoardLines& operator=(const BoardLines&) = delete;

    // The board's line, drawn at once.
    void Set(std::int32_t board, const std::string& line);
    // A message above the block, which is drawn again below it.
    void Message(const std::string& text);

  private:
    void DrawAll();

    std::mutex mutex_;
    std::FILE* terminal_;
    std::vector<std::int32_t> boards_;
    std::vector<std::string> lines_;
    bool drawn_ = false;
};

}  // namespace veldmark::cli
