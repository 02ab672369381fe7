// history: the record store's jobs, found by serial number, MAC address, board, station, time
// or result, as a table, JSON lines or CSV; counted by result and station; or earlier JSON-lines
// records brought in.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>

#include "cli/Command.h"
#include "cli/CommandList.h"
#include "cli/CommonOptions.h"
#include "cli/HistoryRows.h"
#include "platform/MacAddress.h"
#include "platform/Paths.h"
#include "platform/TextUtil.h"
#include "session/JobRows.h"
#include "session/StoreForms.h"

namespace veldmark::cli {

namespace {

// A serial number as history takes it: its text (at most 8 characters), its 8 bytes in 16 hex
// digits, or those bytes as identity and tq5bench show print them ("56 4d 30 30 30 30 30 31");
// as text or 16 hex digits, or why it is none of these.
Result<std::string> SerialFilter(const std::string& text) {
    // Each refusal quotes the text as given and names the three accepted forms, so a caller only
    // has to supply the reason in the middle.
    const auto refuse = [&text](const std::string& why) {
        return Failure{
            "'" + text + "' " + why + ": give its text (VM000001), its 8 bytes in " +
            "hex (564d303030303031) or as identity shows them (56 4d 30 30 30 30 30 31)"};
    };
    // Empty text has to be turned away first: it would pass the printable test below with a length
    // of 0 and come back as a filter on an empty serial number.
    if (text.empty()) {
        return refuse("is no serial number");
    }
    // Reads the spaced form: every third character (index 2, 5, 8 and so on) must be a space,
    // colon or hyphen, and the others hex digits. The first character out of place empties digits,
    // so "564d303030303031" drops out at index 2, where a 3 stands instead of a separator, and is
    // left to the tests below.
    std::string digits;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool separator = at % 3 == 2;
        if (separator ? text[at] == ' ' || text[at] == ':' || text[at] == '-'
                      : std::isxdigit(static_cast<unsigned char>(text[at])) != 0) {
            digits += separator ? "" : std::string(1, text[at]);
        } else {
            digits.clear();
            break;
        }
    }
    // Eight pairs and seven separators make 23 characters. The length test matters because a
    // separator after the last pair also leaves 16 digits, but in 24 characters.
    if (digits.size() == 16 && text.size() == 23) {
        return platform::AsciiLower(digits);
    }
    // Text of up to 8 printable characters is taken as it stands, even if it consists of hex
    // digits: "12345678" is a serial number's text, not four bytes.
    const bool printable = std::all_of(text.begin(), text.end(), platform::IsPrintableAscii);
    if (printable && text.size() <= 8) {
        return text;
    }
    // Lower case gives the two hex forms one spelling: "564D303030303031" and "56 4D 30 30 30 30
    // 30 31" both become "564d303030303031".
    if (text.size() == 16 && platform::BytesOfHex(text)) {
        return platform::AsciiLower(text);
    }
    return refuse(printable ? "is longer than a serial number's 8 bytes"
                            : "holds bytes that are not printable ASCII");
}

class HistoryCommand final : public Command {
  public:
    const char* name() const override { return "history"; }
    bool needsBoards() const override { return false; }
    bool usesStore() const override { return true; }

    CLI::App* Define(CLI::App& program, const ProgramOptions& options) override {
        options_ = &options;
        auto* command = program.add_subcommand(
            name(),
            "the record store's jobs, newest first: found by serial number, MAC address, board, "
            "station, time or result; or counted; or earlier job records brought in");
        command
            ->add_option("--serial", serial_,
                         "jobs on the board of this serial number: its text, or its 8 bytes "
                         "in 16 hex digits")
            ->type_name("SERIAL");
        command->add_option("--mac", mac_, "jobs on the board of this MAC address")
            ->type_name("MAC");
        command->add_option("--board", board_, "jobs on this board number")->type_name("N");
        command->add_option("--station", station_, "jobs of this station")->type_name("NAME");
        command
            ->add_option("--since", since_,
                         "jobs the store took at or after this UTC time (by its clock)")
            ->type_name("TIME");
        command
            ->add_option("--until", until_,
                         "jobs the store took before this UTC time (by its clock)")
            ->type_name("TIME");
        std::vector<std::string> results;
        std::string listed;
        for (const store::JobResult result : store::kJobResults) {
            results.emplace_back(store::JobResultText(result));
            listed += (listed.empty() ? "" : ", ") + results.back();
        }
        command->add_option("--result", result_, "jobs of this result: " + listed)
            ->type_name("RESULT")
            ->check(CLI::IsMember(results));
        command->add_option("--limit", limitText_, "at most this many jobs, the newest (0: all)")
            ->type_name("N")
            ->default_str("50");
        csv_ =
            command->add_flag("--csv", csvWanted_, "the jobs as CSV (RFC 4180) on standard output");
        command
            ->add_flag("--bom", bom_,
                       "begin the CSV with UTF-8's byte-order mark, for a spreadsheet on Windows")
            ->needs(csv_);
        summary_ = command->add_flag("--summary", summaryWanted_,
                                     "how many jobs there were, by result and by station");
        import_ = command
                      ->add_option("--import", importFile_,
                                   "bring the jobs of an earlier JSON-lines job record in; "
                                   "a job already there is left as it is")
                      ->type_name("FILE.jsonl");
        csv_->excludes(summary_);
        import_->excludes(csv_)->excludes(summary_);
        return command;
    }

    void Check() override {
        if (csv_->count() > 0 && options_->json) {
            throw CLI::ValidationError("history", "--csv and --json take the same place: give one");
        }
        if (serial_) {
            const auto serial = SerialFilter(*serial_);
            if (!serial) {
                throw CLI::ValidationError("--serial", serial.reason());
            }
            serial_ = *serial;
        }
        if (mac_) {
            const auto mac = platform::ParseMac(*mac_);
            if (!mac) {
                throw CLI::ValidationError("--mac", mac.reason());
            }
            mac_ = platform::MacText(*mac);
        }
        if (station_ && station_->empty()) {
            throw CLI::ValidationError("--station", "'' names no station: give a station's name");
        }
        CheckTimeRange(since_, until_, "job");
        if (limitText_) {
            limit_ = CheckLimit(*limitText_, "job");
        }
    }

    bool onlyReadsStore() const override { return import_->count() == 0; }
    std::optional<RoleNeed> roleNeeded() const override {
        if (import_->count() > 0) {
            return RoleNeed{store::StoreRole::Station, "history --import"};
        }
        return Command::roleNeeded();
    }

    int Run(CommandContext& context) override {
        store::RecordStore* db = context.store->store.get();
        if (db == nullptr || !context.store->problem.empty()) {
            const std::string name = context.store->settings.name;
            context.display.Report(
                {{"type", "error"}, {"store", name}, {"text", context.store->problem}},
                "veldmark-cli: cannot open the record store" + (name.empty() ? "" : " " + name) +
                    ": " + context.store->problem);
            return kExitFailed;
        }
        if (import_->count() > 0) {
            return Import(context, *db);
        }
        store::HistoryQuery query;
        query.serial = serial_;
        query.mac = mac_;
        query.board = board_;
        query.station = station_;
        query.since = since_;
        query.until = until_;
        query.result = result_;
        query.limit = limit_;
        if (summary_->count() > 0) {
            return Summary(context, *db, query);
        }
        const auto jobs = db->Find(query, context.display.json() || csv_->count() > 0);
        if (!jobs) {
            return Refused(context, db->name(), jobs.reason());
        }
        if (csv_->count() > 0) {
            std::fputs(bom_ ? kCsvByteOrderMark : "", stdout);
            std::fputs(CsvLine(kCsvHeader).c_str(), stdout);
            for (const store::JobRow& job : *jobs) {
                std::fputs(CsvLine(CsvFields(job)).c_str(), stdout);
            }
            return kExitCompleted;
        }
        if (!context.display.json()) {
            char header[256];
            std::snprintf(header, sizeof header, kTableFormat, "STARTED (UTC)", "STATION", "BOARD",
                          "JOB", "RESULT", "SERIAL", "MAC", "IDENTITY", "SERIAL AT END",
                          "MAC AT END", "SECONDS");
            context.display.Output({}, header);
        }
        for (const store::JobRow& job : *jobs) {
            context.display.Output(JobJson(job), TableLine(job));
        }
        return kExitCompleted;
    }

  private:
    // The common end for a store that opened but then refused a request: it reports the reason
    // once, in the display's form, and gives the exit status to return.
    static int Refused(CommandContext& context, const std::string& name,
                       const std::string& reason) {
        context.display.Report({{"type", "error"}, {"store", name}, {"text", reason}},
                               "veldmark-cli: the record store " + name + ": " + reason);
        return kExitFailed;
    }

    int Summary(CommandContext& context, store::RecordStore& db, store::HistoryQuery query) {
        query.limit = 0;
        const auto summary = db.Summarize(query);
        if (!summary) {
            return Refused(context, db.name(), summary.reason());
        }
        nlohmann::ordered_json results = nlohmann::ordered_json::object();
        nlohmann::ordered_json stations = nlohmann::ordered_json::object();
        std::string text = "jobs " + std::to_string(summary->jobs) + "\nby result:";
        for (const auto& count : summary->byResult) {
            results[count.key] = count.jobs;
            text += "\n  " + count.key + " " + std::to_string(count.jobs);
        }
        text += "\nby station:";
        for (const auto& count : summary->byStation) {
            stations[count.key] = count.jobs;
            text += "\n  " + platform::TerminalSafe(count.key) + " " + std::to_string(count.jobs);
        }
        context.display.Output({{"type", "summary"},
                                {"jobs", summary->jobs},
                                {"results", results},
                                {"stations", stations}},
                               text);
        return kExitCompleted;
    }

    // Goes through the file line by line. A line that cannot be used is reported and passed over,
    // while a refusal by the store ends the import there, without the closing totals.
    int Import(CommandContext& context, store::RecordStore& db) {
        // Binary mode leaves the line ends alone on every platform, which is why a carriage return
        // is taken off by hand below.
        std::ifstream in(platform::PathFromUtf8(importFile_), std::ios::binary);
        if (!in) {
            context.display.Complain("cannot read " + importFile_);
            return kExitFailed;
        }
        int imported = 0, already = 0, skipped = 0, number = 0;
        for (std::string line; std::getline(in, line);) {
            // Counted before blank lines are passed over, so the number in a message is the line's
            // true place in the file.
            ++number;
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (line.find_first_not_of(" \t") == std::string::npos) {
                continue;
            }
            const auto skip = [&](const std::string& why) {
                ++skipped;
                context.display.Report(
                    {{"type", "skipped"}, {"line", number}, {"text", why}},
                    importFile_ + ":" + std::to_string(number) + ": skipped: " + why);
            };
            // With exceptions turned off, a broken line gives a discarded value instead of a throw
            // that would end the whole import.
            const auto json = nlohmann::json::parse(line, nullptr, false);
            if (json.is_discarded()) {
                skip("not a line of JSON (cut short?)");
                continue;
            }
            auto row = JobRowFromRecord(json);
            if (!row) {
                skip(row.reason());
                continue;
            }
            // A record without an id gets one from its own text. The carriage return is already
            // gone, so a copy of the file with other line ends gives the same id and the job is
            // recognized as already there.
            if (row->jobId.empty()) {
                row->jobId = JobIdOfLine(line);
            }
            // Station and host are those of the settings in use now, whatever the record's
            // conversion left in the row.
            row->station = context.store->settings.station;
            row->host = context.store->settings.host;
            const auto added = db.Import(*row);
            if (!added) {
                return Refused(context, db.name(), added.reason());
            }
            // The store's answer is true for a job it took in and false for one it already had;
            // the conditional picks which counter goes up.
            ++(*added ? imported : already);
        }
        context.display.Report({{"type", "import"},
                                {"file", importFile_},
                                {"imported", imported},
                                {"already", already},
                                {"skipped", skipped}},
                               importFile_ + ": " + std::to_string(imported) +
                                   " jobs brought in, " + std::to_string(already) +
                                   " already there, " + std::to_string(skipped) + " lines skipped");
        // One skipped line is enough for a failing status, even though the other lines were
        // brought in. Jobs already there do not count against the run, so the same file can be
        // imported again.
        return skipped > 0 ? kExitFailed : kExitCompleted;
    }

    const ProgramOptions* options_ = nullptr;
    std::optional<std::string> serial_;
    std::optional<std::string> mac_;
    std::optional<std::int32_t> board_;
    std::optional<std::string> station_;
    std::optional<std::string> since_;
    std::optional<std::string> until_;
    std::optional<std::string> result_;
    std::optional<std::string> limitText_;
    std::int64_t limit_ = 50;
    bool csvWanted_ = false;
    bool bom_ = false;
    bool summaryWanted_ = false;
    // These three belong to the parser, are null until Define has run, and serve to ask how often
    // an option was given.
    CLI::Option* csv_ = nullptr;
    CLI::Option* summary_ = nullptr;
    CLI::Option* import_ = nullptr;
    std::string importFile_;
};

}  // namespace

std::unique_ptr<Command> MakeHistoryCommand() {
    return std::make_unique<HistoryCommand>();
}

}  // namespace veldmark::cli
