#include "cli/ConsoleDisplay.h"

#include <algorithm>
#include <cctype>

namespace veldmark::cli {

namespace {

constexpr int kBarWidth = 30;

// Text from files and paths may hold bytes that are not UTF-8: they become U+FFFD rather than
// stopping the output.
std::string Dump(const nlohmann::ordered_json& object) {
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

ConsoleDisplay::ConsoleDisplay(OutputMode mode, Answer answer, bool inputIsTerminal,
                               std::FILE* input, std::FILE* out, std::FILE* err)
    : mode_(mode),
      answer_(answer),
      inputIsTerminal_(inputIsTerminal),
      input_(input),
      out_(out),
      err_(err) {}

ConsoleDisplay::~ConsoleDisplay() {
    EndLine();
}

void ConsoleDisplay::Emit(const nlohmann::ordered_json& object) {
    std::fputs((Dump(object) + "\n").c_str(), out_);
    std::fflush(out_);
}

void ConsoleDisplay::DrawLine() {
    const int percent = std::max(percent_, 0);
    const int filled = percent * kBarWidth / 100;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kBarWidth - filled), ' ');
    std::fprintf(out_, "\r\033[K[%s] %3d%% %s", bar.c_str(), percent, status_.c_str());
    std::fflush(out_);
    lineDrawn_ = true;
}

void ConsoleDisplay::EndLine() {
    if (lineDrawn_) {
        std::fputs("\n", out_);
        std::fflush(out_);
        lineDrawn_ = false;
    }
}

void ConsoleDisplay::SetStatusText(const std::string& text) {
    status_ = text;
    switch (mode_) {
        case OutputMode::Terminal:
            DrawLine();
            break;
        case OutputMode::Lines:
            std::fprintf(out_, "%s\n", text.c_str());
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
    } else if (mode_ == OutputMode::Json) {
        Emit({{"type", "progress"}, {"percent", percent}});
    }
}

void ConsoleDisplay::ShowErrorBox(int id, const std::string& text) {
    errors_.push_back({id, text});
    EndLine();
    std::fprintf(err_, "%s\n", text.c_str());
    std::fflush(err_);
    if (mode_ == OutputMode::Json) {
        Emit({{"type", "error"}, {"id", id}, {"text", text}});
    }
}

bool ConsoleDisplay::AskYesNo(const std::string& text) {
    EndLine();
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
        std::fprintf(out_, "%s\n", line.c_str());
        std::fflush(out_);
    }
}

void ConsoleDisplay::Complain(const std::string& text) {
    EndLine();
    std::fprintf(err_, "veldmark-cli: %s\n", text.c_str());
    std::fflush(err_);
}

void ConsoleDisplay::Finish(int exitStatus, const nlohmann::ordered_json& extra) {
    EndLine();
    if (mode_ == OutputMode::Json) {
        nlohmann::ordered_json result = {
            {"type", "result"}, {"exit", exitStatus}, {"status", status_}};
        result.update(extra);
        Emit(result);
    }
}

}  // namespace veldmark::cli
