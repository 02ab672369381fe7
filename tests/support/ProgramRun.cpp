#include "tests/support/ProgramRun.h"

#include <sys/wait.h>

#include <cstdlib>

#include "tests/support/TempDir.h"

namespace veldmark::test {

ProgramRun RunProgram(const std::string& commandLine, const std::filesystem::path& folder,
                      const std::string& input) {
    const auto in = folder / "run.in";
    const auto out = folder / "run.out";
    const auto err = folder / "run.err";
    WriteText(in, input);
    const std::string shell =
        commandLine + " <" + in.string() + " >" + out.string() + " 2>" + err.string();
    const int status = std::system(shell.c_str());
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}

}  // namespace veldmark::test
