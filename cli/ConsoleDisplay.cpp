/*
 * Shows the messages, progress and results of commands and jobs in a form chosen by the output
 * mode: a redrawn bar on a terminal, plain lines, or JSON objects one per line. In the text modes,
 * news of the work goes to the error stream and results to the output stream. Emit adds the
 * board's tag to a JSON object before Write sends it. A drawn progress line stays open until
 * EndLine closes it, so whatever prints after it must call that first; a board with shared lines
 * hands its text to those instead.
 */
#include "cli/ConsoleDisplay.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

#include "cli/BoardLines.h"

namespace veldmark::cli {

namespace {

constexpr int kBarWidth = 30;

// Text from files and paths may hold bytes that are not UTF-8: they become U+FFFD rather than
// stopping the output.
std::string Dump(const nlohmann::ordered_json& object) {
    // The -1 means no indentation, which keeps an object on one line; the default error handler
    // would throw on bad UTF-8.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

ConsoleDisplay::ConsoleDisplay(OutputMode mode, Answer answer, bool inputIsTerminal,
                               std::FILE* input, std::FILE* out, std::FILE* err,
                               std::optional<BoardTag> tag)
    : mode_(mode),
      answer_(answer),
      inputIsTerminal_(inputIsTerminal),
      input_(input),
      out_(out),
      err_(err),
      tag_(std::move(tag)) {
    // A tag with a null board, used for the checks several boards share, gets no prefix.
    if (tag_ && tag_->board.is_number()) {
        prefix_ = "board " + tag_->board.dump() + ": ";
    }
}

ConsoleDisplay::~ConsoleDisplay() {
    EndLine();
}

void ConsoleDisplay::Write(const nlohmann::ordered_json& object) {
    // One call per line: the lines of boards working at once stay whole.
    std::fputs((Dump(object) + "\n").c_str(), out_);
    std::fflush(out_);
}

void ConsoleDisplay::Emit(const nlohmann::ordered_json& object) {
    if (!tag_) {
        Write(object);
        return;
    }
    // type and board are put in first to lead the line. The loop then assigns type again without
    // moving it, and a board key in the object itself would replace the tag's.
    nlohmann::ordered_json tagged = {{"type", object.value("type", "")}, {"board", tag_->board}};
    for (const auto& [key, value] : object.items()) {
        tagged[key] = value;
    }
    Write(tagged);
}

std::string ConsoleDisplay::ProgressLine() const {
    // A negative percent_ is drawn as 0. The division rounds down, so 50 fills 15 of the 30
    // places, 99 fills 29, and the bar is full only at 100.
    const int percent = std::max(percent_, 0);
    const int filled = percent * kBarWidth / 100;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kBarWidth - filled), ' ');
    char figure[16];
    std::snprintf(figure, sizeof figure, "%3d%%", percent);
    return prefix_ + "[" + bar + "] " + figure + " " + status_;
}

std::unique_ptr<ConsoleDisplay> ConsoleDisplay::ForBoard(BoardTag tag) const {
    return std::make_unique<ConsoleDisplay>(mode_, answer_, inputIsTerminal_, input_, out_, err_,
                                            std::move(tag));
}

void ConsoleDisplay::DrawLine() {
    if (tag_ && tag_->board.is_null()) {
        return;  // the checks before several boards' jobs: the boards' lines show the progress
    }
    if (tag_ && tag_->lines != nullptr) {
        tag_->lines->Set(tag_->board.get<std::int32_t>(), ProgressLine());
        return;
    }
    // The carriage return and the clear-to-end-of-line code redraw in place, so a shorter text
    // leaves no rest of a longer one. No newline is written, which lineDrawn_ records for EndLine.
    std::fprintf(err_, "\r\033[K%s", ProgressLine().c_str());
    std::fflush(err_);
    lineDrawn_ = true;
}

// A line on standard error: above a board's progress block, or after the progress line ended.
void ConsoleDisplay::ErrorLine(const std::string& line) {
    if (tag_ && tag_->lines != nullptr) {
        tag_->lines->Message(line);
        return;
    }
    EndLine();
    std::fprintf(err_, "%s\n", line.c_str());
    std::fflush(err_);
}

void ConsoleDisplay::EndLine() {
    if (lineDrawn_) {
        std::fputs("\n", err_);
        std::fflush(err_);
        lineDrawn_ = false;
    }
}

// A status or progress line of its own on standard error, whole in one call: the lines of
// boards working at once stay whole.
void ConsoleDisplay::StepLine(const std::string& text) {
    std::fputs((prefix_ + text + "\n").c_str(), err_);
    std::fflush(err_);
}

namespace {

// A status text without the address it is working at: "BINﾌｧｲﾙ1 : FLASH書き込み ... 0x00020000"
// is of the kind "BINﾌｧｲﾙ1 : FLASH書き込み".
std::string KindOf(const std::string& text) {
    const auto at = text.find(" ... 0x");
    return at == std::string::npos ? text : text.substr(0, at);
}

}  // namespace

void ConsoleDisplay::SetStatusText(const std::string& text) {
    status_ = text;
    switch (mode_) {
        case OutputMode::Terminal:
            DrawLine();
            break;
        case OutputMode::Steps:
            // The blank that clears the status after a failure says nothing.
            if (const std::string kind = KindOf(text);
                kind.find_first_not_of(' ') != std::string::npos &&
                std::find(kinds_.begin(), kinds_.end(), kind) == kinds_.end()) {
                // A kind already printed is not printed again: a status repeated with address
                // 0x00020000 and then 0x00040000 gives a single line.
                kinds_.push_back(kind);
                StepLine(kind);
            }
            break;
        case OutputMode::Lines:
            StepLine(text);
            break;
        case OutputMode::Quiet:
            break;
        case OutputMode::Json:
            Emit({{"type", "status"}, {"text", text}});
            break;
    }
}

void ConsoleDisplay::SetProgressPosition(int position) {
    const int percent = std::clamp(position, 0, 100);
    if (percent == percent_) {
        return;
    }
    percent_ = percent;
    if (mode_ == OutputMode::Terminal) {
        DrawLine();
    } else if (mode_ == OutputMode::Steps && percent / 5 > percentShown_ / 5) {
        // A line is printed when the percent enters a higher step of 5: after 5, the values 6 to 9
        // print nothing, and a jump to 23 prints one line, 23%. A drop back to 0 prints nothing.
        percentShown_ = percent;
        StepLine(std::to_string(percent) + "%");
    } else if (mode_ == OutputMode::Json) {
        Emit({{"type", "progress"}, {"percent", percent}});
    }
}

void ConsoleDisplay::ShowErrorBox(int id, const std::string& text) {
    // The error is recorded whatever the mode, as RunJob compares the count before and after a
    // job. The exchange empties reason_, so a reason goes with one message and is not repeated
    // under the next.
    errors_.push_back({id, text});
    const std::string reason = std::exchange(reason_, std::string());
    ErrorLine(prefix_ + text);
    if (!reason.empty()) {
        ErrorLine(prefix_ + "  reason: " + reason);
    }
    if (mode_ == OutputMode::Json) {
        nlohmann::ordered_json error = {{"type", "error"}, {"id", id}, {"text", text}};
        if (!reason.empty()) {
            error["reason"] = reason;
        }
        Emit(error);
    }
}

bool ConsoleDisplay::AskYesNo(const std::string& text) {
    EndLine();
    // Without a terminal to ask on, AskOnTerminal ends as No; only Answer::Yes gives yes unasked.
    bool yes = answer_ == Answer::Yes;
    std::fprintf(err_, "%s\n", text.c_str());
    if (answer_ == Answer::AskOnTerminal && inputIsTerminal_) {
        for (;;) {
            std::fputs("[y/n] ", err_);
            std::fflush(err_);
            char line[64];
            if (std::fgets(line, sizeof line, input_) == nullptr) {
                yes = false;  // the end of the input answers No
                break;
            }
            // Only the first character counts, in either case; anything else, an empty line too,
            // asks again. The cast is needed because tolower must not be given a negative char
            // value.
            const int first = std::tolower(static_cast<unsigned char>(line[0]));
            if (first == 'y' || first == 'n') {
                yes = first == 'y';
                break;
            }
        }
    } else {
        std::fprintf(err_, "[y/n] %s\n", yes ? "y" : "n");
    }
    std::fflush(err_);
    if (mode_ == OutputMode::Json) {
        Emit({{"type", "question"}, {"text", text}, {"answer", yes}});
    }
    return yes;
}

void ConsoleDisplay::Output(const nlohmann::ordered_json& object, const std::string& line) {
    EndLine();
    if (mode_ == OutputMode::Json) {
        Emit(object);
    } else {
        std::fprintf(out_, "%s%s\n", prefix_.c_str(), line.c_str());
        std::fflush(out_);
    }
}

void ConsoleDisplay::Report(const nlohmann::ordered_json& object, const std::string& line) {
    if (mode_ == OutputMode::Json) {
        Emit(object);
    } else {
        ErrorLine(prefix_ + line);
    }
}

void ConsoleDisplay::SummaryLine(const std::string& line) {
    if (mode_ != OutputMode::Json) {
        ErrorLine(line);
    }
}

void ConsoleDisplay::Complain(const std::string& text) {
    // The text goes to the error stream in JSON mode as well, with no object for it.
    ErrorLine("veldmark-cli: " + prefix_ + text);
}

void ConsoleDisplay::Finish(int exitStatus, const nlohmann::ordered_json& extra) {
    EndLine();
    if (mode_ == OutputMode::Json) {
        nlohmann::ordered_json result = {
            {"type", "result"}, {"exit", exitStatus}, {"status", status_}};
        // update overwrites, so a status in extra replaces the display's last status text.
        result.update(extra);
        Emit(result);
    }
}

void ConsoleDisplay::Summary(int exitStatus, const nlohmann::ordered_json& boards) {
    EndLine();
    if (mode_ == OutputMode::Json) {
        // Write is called directly because the summary covers several boards and must not carry
        // one board's tag.
        Write({{"type", "summary"}, {"exit", exitStatus}, {"boards", boards}});
    }
}

}  // namespace veldmark::cli
