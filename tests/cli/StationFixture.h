// A station's fixture: a record store of either engine with a pool and a recipe whose image is
// in the line's folder, and the simulated bench's heads empty, as a line's boards come blank.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/cli/CommandLineFixture.h"
#include "tests/support/TestStores.h"

namespace veldmark::test {

class Station : public CommandLine, public ::testing::WithParamInterface<Engine> {
  protected:
    void SetUp() override {
        if (!stores.available()) {
            GTEST_SKIP() << stores.whyNot();
        }
        fs::create_directories(dir / "line" / "images");
        image = Image("line/images/uImage", 0x30000, 5);
        WriteText(dir / "line" / "krv-main.toml",
                  "name = \"krv-main\"\nuimage = \"images/uImage\"\nsystem-data = true\n"
                  "verify = true\nprovision = \"line\"\n");
        ASSERT_EQ(On("pool add line --serial-format VR{:06} --first 1 --last 99 "
                     "--mac-first 02:56:52:00:00:00 --mac-last 02:56:52:00:00:62")
                      .exitCode,
                  0);
        const auto added = On("recipe add " + (dir / "line" / "krv-main.toml").string());
        ASSERT_EQ(added.exitCode, 0) << added.err;
        // The fixture's two set-up boards out of their heads: the line's boards come blank.
        for (const int board : {1, 2}) {
            ASSERT_EQ(Bench("detach " + std::to_string(board)), 0);
        }
    }

    ProgramRun On(const std::string& arguments) {
        return Cli("--json --store " + stores.url() + " " + arguments);
    }

    int Bench(const std::string& arguments) {
        return RunProgram(
                   std::string(TQ5BENCH_PATH) + " " + arguments + " --bench " + bench.string(),
                   dir.path())
            .exitCode;
    }

  protected:
    std::string image;
    TestStore stores{GetParam()};
};

}  // namespace veldmark::test
