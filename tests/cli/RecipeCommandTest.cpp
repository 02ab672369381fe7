// Recipes through the command, on both engines: a recipe file checked as a job is and stored with
// its files' digests as the next version of its name, listed and shown; and every recipe that
// would not give a board what its engineer meant, refused with where and why.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/CommandLineFixture.h"
#include "tests/support/TestStores.h"

namespace veldmark::test {
namespace {

// Adds, lists and shows recipes through the command, with a store on each of the two engines. A
// test writes images, labels and a recipe text into the line folder, passes the recipe file's path
// to the command, and reads the answer from the JSON lines of type "recipe" or from the error
// text. The store carries over between the commands of one test, so the order of the adds decides
// version numbers and what the list shows. The refusal test relies on this too: its list must
// still be empty after every refused recipe.
constexpr const char* kRecipePool =
    "pool add line --serial-format VR{:06} --first 1 --last 99 --mac-first 02:56:52:00:00:00 "
    "--mac-last 02:56:52:00:00:62";

// The engine is the test parameter, so each test body is written once and has to hold on both
// stores.
class Recipes : public CommandLine, public ::testing::WithParamInterface<Engine> {
  protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running at all when the engine cannot be
        // reached on this machine.
        if (!stores.available()) {
            GTEST_SKIP() << stores.whyNot();
        }
        fs::create_directories(dir / "line" / "images");
    }

    // The two global options stand before the subcommand, so arguments begins with the
    // subcommand's name, as in "recipe list".
    ProgramRun On(const std::string& arguments) {
        return Cli("--json --store " + stores.url() + " " + arguments);
    }

    // The "recipe" lines of the command's --json output.
    static std::vector<nlohmann::json> RecipeLines(const ProgramRun& run) {
        std::vector<nlohmann::json> recipes;
        for (const auto& line : JsonLines(run.out)) {
            if (line["type"] == "recipe") {
                recipes.push_back(line);
            }
        }
        return recipes;
    }
    // The one recipe line of a command that gives one.
    static nlohmann::json RecipeLine(const ProgramRun& run) {
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value. The
        // empty object then keeps front() from being called on an empty vector.
        const auto lines = RecipeLines(run);
        EXPECT_EQ(lines.size(), 1u) << run.out << run.err;
        return lines.empty() ? nlohmann::json::object() : lines.front();
    }

    // The recipe's text in line/NAME.toml: its paths are the line folder's, not the command's.
    std::string Recipe(const std::string& name, const std::string& text) {
        // A second call with the same name overwrites the file. The refusal cases use this: all of
        // them are a.toml, the name their messages start with.
        WriteText(dir / "line" / (name + ".toml"), text);
        return (dir / "line" / (name + ".toml")).string();
    }

    // Made anew with each test object. The parameter is already set when members are initialised,
    // so GetParam() can be used here.
    TestStore stores{GetParam()};
};

TEST_P(Recipes, ARecipeIsStoredAsTheNextVersionOfItsNameWithItsFilesDigests) {
    Image("line/images/uImage", 0x40000, 3);
    // Kept in a variable because the stored source is compared with it at the end, comment line
    // included.
    const std::string text =
        "# KRV main board\nname = \"krv-main\"\nuimage = \"images/uImage\"\n"
        "uimage-address = \"0x200000\"\nsystem-data = true\nverify = true\n";
    const std::string file = Recipe("krv-main", text);

    const auto first = On("recipe add " + file);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const auto added = RecipeLine(first);
    EXPECT_EQ(added["version"], 1);
    EXPECT_EQ(added["added"], true);
    // An ASSERT, since the lines below index all three entries. The recipe names only the image;
    // system-data = true brings in the other two.
    ASSERT_EQ(added["files"].size(), 3u) << "the image and the SDK's two SPI boot files";
    EXPECT_EQ(added["files"][0]["role"], "uimage");
    // The recipe says "images/uImage", and the stored path is that one resolved against the recipe
    // file's own folder.
    EXPECT_EQ(fs::path(added["files"][0]["path"].get<std::string>()),
              dir / "line" / "images" / "uImage");
    EXPECT_EQ(added["files"][0]["size"], 0x40000);
    // A SHA-256 digest is 256 bits, so 64 hex digits at 4 bits each.
    EXPECT_EQ(added["files"][0]["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(added["files"][1]["role"], "spi-boot");
    EXPECT_EQ(added["files"][2]["role"], "spi-boot2");

    // The same again, a comment changed: nothing added.
    WriteText(file, "# the same board\n" + text);
    const auto same = RecipeLine(On("recipe add " + file));
    EXPECT_EQ(same["version"], 1);
    EXPECT_EQ(same["added"], false);

    // A new image under the same path: version 2, with the new digest.
    Image("line/images/uImage", 0x40000, 4);
    const auto second = RecipeLine(On("recipe add " + file));
    EXPECT_EQ(second["version"], 2);
    // Path and size are the same as before, so the digest alone tells the two versions apart.
    EXPECT_NE(second["files"][0]["sha256"], added["files"][0]["sha256"]);

    const auto list = RecipeLines(On("recipe list"));
    // Two versions of one name make a single line, which carries the newest version and how many
    // there are.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["name"], "krv-main");
    EXPECT_EQ(list[0]["version"], 2);
    EXPECT_EQ(list[0]["versions"], 2);

    // Version 2 exists by now, so this shows that an older version stays readable with its own
    // digest.
    const auto shown = RecipeLine(On("recipe show krv-main@1"));
    EXPECT_EQ(shown["version"], 1);
    // The text has no job key: write is what a recipe gets without one.
    EXPECT_EQ(shown["job"], "write");
    EXPECT_EQ(shown["files"][0]["sha256"], added["files"][0]["sha256"]);
    // The address is kept as the text it was written as, not turned into a number.
    EXPECT_EQ(shown["settings"]["uimage-address"], "0x200000");
    EXPECT_EQ(shown["settings"]["verify"], true);
    EXPECT_FALSE(shown["settings"].contains("chip-erase")) << "defaults are not kept";
    // Version 1 keeps the text it was first added with. The later add with one more comment line
    // did not replace it.
    EXPECT_EQ(shown["source"], text);
    // Without @ the newest version is meant. This run also leaves out --json, to check the text
    // form.
    const auto newest = Cli("--store " + stores.url() + " recipe show krv-main");
    EXPECT_NE(newest.out.find("recipe krv-main@2, write"), std::string::npos) << newest.out;

    const struct {
        std::string name;
        std::string said;
    } missing[] = {
        {"krv-main@3", "recipe krv-main has no version 3: its newest is 2"},
        {"krv-sub", "there is no recipe krv-sub (the store's recipes: krv-main)"},
        {"krv-main@0", "a recipe's version after '@' is a number from 1"},
    };
    for (const auto& c : missing) {
        const auto run = On("recipe show " + c.name);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        // Both streams are searched, so the check does not depend on which one carries the
        // message.
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
    }
}

// Every recipe a station could not run as its engineer meant is refused, saying where and why,
// and nothing is stored.
TEST_P(Recipes, ARecipeThatCouldNotRunAsMeantIsRefusedWithWhereAndWhy) {
    Image("line/images/uImage", 0x40000, 3);
    Image("line/images/big.bin", 0x400001, 5);  // from 0x200000, past cramfs's 0x600000
    WriteText(dir / "line" / "l.zpl", "^XA^FD{serial} {lot}^FS^XZ");
    WriteText(dir / "line" / "ok.zpl", "^XA^FD{serial}^FS^XZ");
    ASSERT_EQ(On(kRecipePool).exitCode, 0);
    const struct {
        std::string text;
        std::string said;
    } cases[] = {
        {"name = \"a\"\nuimage = images/uImage\n", "a.toml:2:11: "},
        {"name = \"a\"\nuimage = 5\n", "a.toml:2:10: uimage is a text in quotes"},
        {"name = \"a\"\nverify = \"yes\"\n", "a.toml:2:10: verify is true or false"},
        {"name = \"a\"\nuimag = \"images/uImage\"\n", "a.toml:2:9: a recipe has no key 'uimag'"},
        {"name = \"a\"\nsystem-data = true\n[label]\ntemplate = \"l.zpl\"\n",
         "a.toml:3:1: label is a text in quotes"},
        {"name = \"a\"\nsystem-data = true\nlabel = \"l.zpl\"\n",
         "label is given without label-printer"},
        {"name = \"a\"\nsystem-data = true\nlabel = \"none.zpl\"\nlabel-printer = \"tcp://p\"\n",
         "label: "},
        {"name = \"a\"\nsystem-data = true\nlabel = \"l.zpl\"\nlabel-printer = \"tcp://p\"\n",
         "the label names {lot}, which is no field"},
        {"name = \"a\"\nsystem-data = true\nlabel = \"ok.zpl\"\nlabel-printer = \"lp0\"\n",
         "label-printer 'lp0' is none of tcp://HOST[:PORT], printer:NAME or folder:PATH"},
        {"uimage = \"images/uImage\"\n", "a recipe needs its name"},
        {"name = \"a b\"\nsystem-data = true\n", "a recipe's name is 1 to 64 letters"},
        {"name = \"a\"\nverify = true\n", "nothing to do"},
        {"name = \"a\"\nsystem-data = true\ncramfs-address = \"0x600000\"\n",
         "cramfs-address is given without cramfs"},
        {"name = \"a\"\njob = \"restore\"\nsystem-data = true\n",
         "a recipe's job is write or restore-sdk"},
        {"name = \"a\"\njob = \"restore-sdk\"\nuimage = \"images/uImage\"\n",
         "it takes no image, address, chip-erase or system-data"},
        {"name = \"a\"\nuimage = \"images/none\"\n", "none: not found"},
        {"name = \"a\"\nuimage = \"images/uImage\"\nuimage-address = \"0x210000\"\n",
         "not on a 128 KiB sector boundary"},
        {"name = \"a\"\nuimage = \"images/big.bin\"\n",
         "BINﾌｧｲﾙ2 : FLASHの後続領域を破壊する可能性があります。 (a recipe that means it says "
         "yes = true)"},
        {"name = \"a\"\nsystem-data = true\nprovision = \"line9\"\n",
         "provision: there is no pool line9"},
        {"name = \"a\"\nuimage = \"images/uImage\"\nprovision = \"line\"\n",
         "a recipe that provisions writes it too (system-data = true)"},
        {"name = \"a\"\nuimage = \"images/uImage\nverify = true\n",
         "a.toml:2:24: a string is not closed: its closing quote is missing at the end of line 2"},
        {"name = \"a\"\nuimage = \"images/uImage",
         "a.toml:2:24: a string is not closed: its closing quote is missing at the end of line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto run = On("recipe add " + Recipe("a", c.text));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
        EXPECT_TRUE(RecipeLines(run).empty()) << run.out;
    }
    EXPECT_TRUE(RecipeLines(On("recipe list")).empty()) << "nothing stored";

    // The same recipes, meant: stored.
    for (const std::string& text :
         {std::string("name = \"a\"\nuimage = \"images/big.bin\"\nyes = true\n"),
          std::string("name = \"b\"\nsystem-data = true\nprovision = \"line\"\n"),
          std::string("name = \"c\"\njob = \"restore-sdk\"\n")}) {
        const auto run = On("recipe add " + Recipe("ok", text));
        EXPECT_EQ(run.exitCode, 0) << text << run.err;
    }
    const auto sdk = RecipeLine(On("recipe show c"));
    ASSERT_EQ(sdk["files"].size(), 4u);
    EXPECT_EQ(sdk["files"][0]["role"], "rom");
    EXPECT_EQ(sdk["files"][1]["role"], "sys");
}

// The engine's name becomes the end of each test's name, so a failure says which store it happened
// on.
INSTANTIATE_TEST_SUITE_P(BothEngines, Recipes, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
}  // namespace veldmark::test
