// Boards of one identity at the line's other stations, as their heartbeats' heads say.
#include "station/Clones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldmark::station {
namespace {

using namespace std::chrono_literals;

// A fixed clock, so that the age of a heartbeat does not depend on when the test runs.
const store::UtcMilliseconds kNow = *store::ParseUtcTime("2027-01-04T10:00:00.000Z");

// The defaults describe a live station: last seen two seconds before kNow, and with an empty stop
// time, which means it has not stopped. Rows override only what they are about.
store::StationBeat Beat(const std::string& station, const std::string& heads,
                        const std::string& seenAt = "2027-01-04T09:59:58.000Z",
                        const std::string& stoppedAt = "") {
    store::StationBeat beat;
    beat.station = station;
    beat.host = "pc-" + station;
    beat.heads = heads;
    beat.seenAt = seenAt;
    beat.stoppedAt = stoppedAt;
    return beat;
}

TEST(Clones, ABoardOfTheSameSerialOrMacInAnotherStationsHeadIsACarrier) {
    // Both halves are marked valid, so either of them can match on its own in the rows below.
    const store::IdentitySeen seen{"564d303030303031", "VM000001", true, "02:56:4d:00:00:01", true};
    // Also used for this station itself, for the stopped one and for the silent one. The identity
    // would match there, so only the station or its times can be what excludes it.
    const std::string same =
        R"([{"board":5,"state":"running","serial":"VM000001","serial_hex":"564d303030303031",)"
        R"("mac":"02:56:4d:00:00:01"}])";
    // One equal half is enough: board 6 is found by its MAC alone and board 7 by its serial alone.
    // Without serial_hex the serial's text is compared, as for board 8. The stopped station was
    // seen two seconds ago, so its stop time excludes it and not its age, whereas the silent one
    // was last seen two minutes before kNow. Heads that cannot be parsed give no carrier and no
    // failure.
    const struct {
        const char* what;
        store::StationBeat beat;
        std::vector<std::int32_t> boards;
    } cases[] = {
        {"same serial and MAC", Beat("b", same), {5}},
        {"same MAC, another serial",
         Beat("b", R"([{"board":6,"state":"failed","serial":"VM000009",)"
                   R"("serial_hex":"564d303030303039","mac":"02:56:4d:00:00:01"}])"),
         {6}},
        {"same serial, another MAC",
         Beat("b", R"([{"board":7,"state":"passed","serial":"VM000001",)"
                   R"("serial_hex":"564d303030303031","mac":"02:56:4d:00:00:09"}])"),
         {7}},
        {"a heartbeat of an earlier version: the serial's text alone",
         Beat("b", R"([{"board":8,"state":"done","serial":"VM000001","mac":""}])"),
         {8}},
        {"another identity",
         Beat("b", R"([{"board":5,"state":"running","serial":"VM000002",)"
                   R"("serial_hex":"564d303030303032","mac":"02:56:4d:00:00:02"}])"),
         {}},
        {"an empty head", Beat("b", R"([{"board":5,"state":"empty","serial":"","mac":""}])"), {}},
        {"this station itself", Beat("a", same), {}},
        {"a station stopped",
         Beat("b", same, "2027-01-04T09:59:58.000Z", "2027-01-04T09:59:59Z"),
         {}},
        {"a station silent", Beat("b", same, "2027-01-04T09:58:00.000Z"), {}},
        {"heads that are no JSON", Beat("b", "[{"), {}},
    };
    for (const auto& c : cases) {
        std::vector<std::int32_t> boards;
        // The station asking is "a" on host "pc-a", the same pair that Beat("a", ...) produces.
        for (const IdentityCarrier& carrier :
             CarriersElsewhere({c.beat}, "a", "pc-a", seen, kNow)) {
            EXPECT_EQ(carrier.station, "b") << c.what;
            boards.push_back(carrier.board);
        }
        EXPECT_EQ(boards, c.boards) << c.what;
    }
}

TEST(Clones, TheMessageNamesTheBoardTheIdentityAndEveryOtherBoard) {
    const store::IdentitySeen seen{"564d303030303031", "VM000001", true, "02:56:4d:00:00:01", true};
    // An empty station name stands for a board of the asking station, which is named by its number
    // alone.
    EXPECT_EQ(CloneText(2, seen, {{"", 1}}),
              "the same identity on two boards: board 2 carries VM000001 with MAC "
              "02:56:4d:00:00:01, as board 1 does");
    // The other boards are joined by commas with "and" before the last, and the verb changes from
    // "does" to "do" once there are several.
    EXPECT_EQ(CloneText(2, seen, {{"", 1}, {"line-b", 5}, {"line-c", 7}}),
              "the same identity on two boards: board 2 carries VM000001 with MAC "
              "02:56:4d:00:00:01, as board 1, board 5 of station line-b and board 7 of station "
              "line-c do");
    // The serial is marked invalid, so the text leaves it out and names the MAC only, though the
    // serial fields are not empty.
    const store::IdentitySeen macOnly{"ffffffffffffffff", "........", false, "02:56:4d:00:00:01",
                                      true};
    EXPECT_EQ(CloneText(3, macOnly, {{"", 4}}),
              "the same identity on two boards: board 3 carries MAC 02:56:4d:00:00:01, as board 4 "
              "does");
    // The serial digits are equal on both sides but marked invalid on both, and the second MAC is
    // invalid too, so no half is left that may match.
    EXPECT_FALSE(SameIdentity(macOnly, {"ffffffffffffffff", "........", false, "", false}))
        << "invalid halves never match";
}

}  // namespace
}  // namespace veldmark::station
