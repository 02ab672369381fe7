/*
 * Turns one command line into a process run whose standard streams are files in a folder the
 * caller names, then reads those files back as the result. The line is split into words, leading
 * settings are separated from the command, the input file is written, and only then is the program
 * started. Output is read after the wait, except through WrittenSoFar, which reads while the
 * program may still be running. The file names are fixed, so programs running at the same time
 * need a folder each.
 */
#include "tests/support/ProgramRun.h"

#include <cctype>
#include <chrono>
#include <iostream>
#include <thread>

#include "platform/Paths.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace veldmark::test {

namespace {

// Quotes only switch blank-splitting off and on and are dropped themselves, so a"b c"d is one
// word, ab cd. There is no escape for a quote, and one left open takes in the rest of the line.
std::vector<std::string> Words(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            // Set at the quote itself, so that "" yields an empty argument rather than none.
            inWord = true;
        } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
            if (inWord) {
                words.push_back(word);
            }
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

// What a program wrote, its line ends as "\n": a Windows program's text streams end lines
// with CR LF.
std::string Written(const std::filesystem::path& file) {
    std::string text = ReadText(file);
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR stays, and CR CR LF becomes CR LF.
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            lines += text[i];
        }
    }
    return lines;
}

test::ProcessRun Parse(const std::string& commandLine) {
    test::ProcessRun run;
    bool settings = true;
    for (const std::string& word : Words(commandLine)) {
        const std::size_t equals = word.find('=');
        // Once a word fails this test, settings stays false, so A=1 prog B=2 sets A and passes B=2
        // to prog as an argument. A slash before the equals sign marks a path, not a name, while
        // one after it is part of the value: DIR=/tmp is a setting, ./a=b is the program.
        settings = settings && equals != std::string::npos && equals > 0 &&
                   word.find_first_of("/\\") > equals;
        if (settings) {
            const std::string value = word.substr(equals + 1);
            run.environment.emplace_back(word.substr(0, equals),
                                         value.empty() ? std::nullopt : std::optional(value));
        } else {
            run.command.push_back(word);
        }
    }
    return run;
}

// The program started, with one more try when the system refuses the start: Wine has been seen
// to refuse one start among many for no reason the test could see. The refusal is told, so a
// start that keeps failing is not hidden.
std::unique_ptr<test::RunningProcess> Start(const test::ProcessRun& run) {
    auto process = std::make_unique<test::RunningProcess>(run);
    if (!process->started()) {
        std::cerr << "could not start " << run.command.front() << " (" << process->startError()
                  << "); trying once more\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The second attempt is returned whether or not it started, so callers that care must
        // check started().
        process = std::make_unique<test::RunningProcess>(run);
    }
    return process;
}

}  // namespace

ProgramRun RunProgram(const std::string& commandLine, const std::filesystem::path& folder,
                      const std::string& input) {
    test::ProcessRun run = Parse(commandLine);
    run.input = platform::Utf8FromPath(folder / "run.in");
    run.output = platform::Utf8FromPath(folder / "run.out");
    run.errors = platform::Utf8FromPath(folder / "run.err");
    // The input file has to exist in full before the start, since the program reads it as its
    // standard input.
    WriteText(folder / "run.in", input);
    ProgramRun result;
    result.exitCode = Start(run)->Wait();
    result.out = Written(folder / "run.out");
    result.err = Written(folder / "run.err");
    return result;
}

ProgramRun RunProgramMerged(const std::string& commandLine, const std::filesystem::path& folder) {
    test::ProcessRun run = Parse(commandLine);
    run.input = platform::Utf8FromPath(folder / "run.in");
    run.output = platform::Utf8FromPath(folder / "run.out");
    // The same path in both fields is what asks for one shared file; err in the result stays
    // empty.
    run.errors = run.output;
    WriteText(folder / "run.in", "");
    ProgramRun result;
    result.exitCode = Start(run)->Wait();
    result.out = Written(folder / "run.out");
    return result;
}

StartedProgram::StartedProgram(const std::string& commandLine, const std::filesystem::path& folder)
    : folder_(folder) {
    test::ProcessRun run = Parse(commandLine);
    run.input = platform::Utf8FromPath(folder / "run.in");
    run.output = platform::Utf8FromPath(folder / "run.out");
    run.errors = platform::Utf8FromPath(folder / "run.err");
    WriteText(folder / "run.in", "");
    process_ = Start(run);
}

std::string StartedProgram::WrittenSoFar() const {
    // While the program runs, a CR whose LF has not been written yet still shows at the end of the
    // text.
    return Written(folder_ / "run.out") + Written(folder_ / "run.err");
}

ProgramRun StartedProgram::Finish() {
    ProgramRun result;
    result.exitCode = process_->Wait();
    result.out = Written(folder_ / "run.out");
    result.err = Written(folder_ / "run.err");
    return result;
}

}  // namespace veldmark::test
