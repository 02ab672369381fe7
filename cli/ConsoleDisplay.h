// The job's display on a console. Standard output carries data only: the command's own output,
// or one JSON object per line. Status texts, progress, questions, messages and the summary go to
// standard error: on a terminal a status line and a bar redrawn in place; elsewhere a line for
// each kind of step and one at most every 5 %; every status text with --verbose; none with
// --quiet.
#pragma once

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/ProgramOptions.h"
#include "job/JobDisplay.h"

namespace veldmark::cli {

enum class OutputMode {
    Terminal,  // the redrawn progress line
    Steps,     // a line for each kind of step, and the percentage at most every 5 %
    Lines,     // every status text
    Quiet,     // no status, no progress
    Json,
};

struct ShownError {
    int id;
    std::string text;
};

class BoardLines;

// A display of one job among several at once: with a board number, its lines start with
// "board N: " and on a terminal its progress is its line of lines; every JSON object carries
// "board" (null for the checks made before any board's job).
struct BoardTag {
    nlohmann::ordered_json board;
    BoardLines* lines = nullptr;
};

class ConsoleDisplay final : public JobDisplay {
  public:
    // input answers the question when asked on a terminal; out carries the data, err the rest.
    ConsoleDisplay(OutputMode mode, Answer answer, bool inputIsTerminal, std::FILE* input,
                   std::FILE* out, std::FILE* err, std::optional<BoardTag> tag = std::nullopt);
    ~ConsoleDisplay() override;
    ConsoleDisplay(const ConsoleDisplay&) = delete;
    ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

    void SetStatusText(const std::string& text) override;
    void SetProgressPosition(int position) override;
    void LockControls() override {}
    void UnlockControls() override {}
    void ShowErrorBox(int id, const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void SetErrorReason(const std::string& reason) override { reason_ = reason; }

    // A command's own output: object in JSON mode, else line on standard output.
    void Output(const nlohmann::ordered_json& object, const std::string& line);
    // What a command found or did: object in JSON mode, else line on standard error.
    void Report(const nlohmann::ordered_json& object, const std::string& line);
    // A line of a job's summary on standard error, in every mode but JSON (whose "result" and
    // "summary" objects carry the same).
    void SummaryLine(const std::string& line);
    // The command's own message (English) on standard error.
    void Complain(const std::string& text);
    // The last object (JSON mode): the exit status and the final status text.
    void Finish(int exitStatus,
                const nlohmann::ordered_json& extra = nlohmann::ordered_json::object());
    // The last object of a job on several boards (JSON mode): each board's exit and status.
    void Summary(int exitStatus, const nlohmann::ordered_json& boards);

    // A display like this one for a board's job among several.
    std::unique_ptr<ConsoleDisplay> ForBoard(BoardTag tag) const;

    bool json() const { return mode_ == OutputMode::Json; }
    OutputMode mode() const { return mode_; }
    const std::string& status() const { return status_; }
    const std::vector<ShownError>& errors() const { return errors_; }

  private:
    void Emit(const nlohmann::ordered_json& object);
    void Write(const nlohmann::ordered_json& object);
    std::string ProgressLine() const;
    void DrawLine();
    void ErrorLine(const std::string& line);
    void EndLine();
    void StepLine(const std::string& text);

    OutputMode mode_;
    Answer answer_;
    bool inputIsTerminal_;
    std::FILE* input_;
    std::FILE* out_;
    std::FILE* err_;
    std::optional<BoardTag> tag_;
    std::string prefix_;  // "board N: " for a board's job among several
    std::string status_;
    int percent_ = -1;
    int percentShown_ = 0;            // Steps: the last percentage given a line
    std::vector<std::string> kinds_;  // Steps: the kinds of step given a line
    bool lineDrawn_ = false;
    std::vector<ShownError> errors_;
    std::string reason_;  // of the next error box
};

}  // namespace veldmark::cli
