/*
 * Answers the read-only API of the line from the record store: stations, jobs, pools, recipes, the
 * audit trail and a summary. A handler first reads its query through Parameters, which keeps the
 * first fault, and answers 400 before the store is asked anything. A store call that fails ends
 * the request with a 503, so a half-filled list is never sent. Rows then leave as JSON or CSV
 * through the shared Answer functions. Handlers run on the server's pool threads, several at once,
 * and share the one store; queries and parameters belong to a single request.
 */
#include "web/LineRoutes.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/MacAddress.h"
#include "platform/UtcTime.h"
#include "session/StoreForms.h"
#include "station/StationForms.h"
#include "store/StoreTime.h"
#include "web/ShownPaths.h"

namespace veldmark::web {

namespace {

using Json = nlohmann::ordered_json;

// A page of jobs holds at most so many; a CSV download of them as many.
constexpr std::int64_t kDefaultJobs = 50;
constexpr std::int64_t kMostJobs = 1000;
constexpr std::int64_t kMostCsvJobs = 100000;
// The summary's range when none is given, and the use a pool's run-out is reckoned from.
constexpr std::chrono::hours kDefaultRange{24};

// A query parameter that is not right: its name and why, for a 400.
struct BadParameter {
    std::string name;
    std::string why;
};

// Json is the ordered kind, so fields reach the client in the order the handlers set them; CsvOf
// takes its columns from the same order.
void Answer(httplib::Response& response, const Json& json) {
    response.status = 200;
    response.set_content(json.dump(), "application/json");
}

// Like AnswerError, with the parameter's name as a field of its own, so a client can mark the
// wrong input without reading the message.
void AnswerBad(httplib::Response& response, const BadParameter& bad) {
    response.status = 400;
    response.set_content(Json{{"error", "query parameter '" + bad.name + "': " + bad.why},
                              {"status", 400},
                              {"parameter", bad.name}}
                             .dump(),
                         "application/json");
}

// Store failures go through here and not straight to AnswerError: the reason may name the store's
// host or URL, which WithoutStoreAddress takes out before a viewer sees it.
void AnswerStoreError(httplib::Response& response, const std::string& reason) {
    AnswerError(response, 503,
                "the record store cannot answer now: " + WithoutStoreAddress(reason));
}

// A request's parameters, each read once and checked; the first that is wrong is kept.
class Parameters {
  public:
    // Unknown names are refused because a misspelt filter would otherwise be ignored and the
    // answer would cover far more jobs than were meant. A name given twice is refused since only
    // one of its values would be used. The request is held by reference, so it must outlive this
    // object.
    Parameters(const httplib::Request& request, std::set<std::string> known) : request_(request) {
        for (const auto& [name, value] : request.params) {
            if (!known.contains(name)) {
                Fail(name, "not a parameter of this route");
            } else if (request.get_param_value_count(name) > 1) {
                Fail(name, "given more than once");
            }
        }
    }

    // To be checked after the last parameter is read and before a value is used: the readers
    // return nothing both for a parameter left out and for one that is wrong, and only this tells
    // the two apart.
    const std::optional<BadParameter>& bad() const { return bad_; }

    // The base of the other readers: they take their text from here, so the empty and length
    // checks hold for them too.
    std::optional<std::string> Text(const std::string& name) {
        if (!request_.has_param(name)) {
            return std::nullopt;
        }
        std::string value = request_.get_param_value(name);
        // An empty filter would match every job, where the one who asked meant some: the pages
        // leave out what was not filled in.
        if (value.empty()) {
            Fail(name, "is empty: give a value, or leave the parameter out");
            return std::nullopt;
        }
        if (value.size() > 256) {
            Fail(name, "longer than 256 characters");
            return std::nullopt;
        }
        return value;
    }

    std::optional<std::int64_t> Number(const std::string& name, std::int64_t least,
                                       std::int64_t most) {
        const auto text = Text(name);
        if (!text) {
            return std::nullopt;
        }
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        // Comparing end with the text's end refuses a number with something after it, such as
        // "12x", which from_chars would read as 12. A value too large for 64 bits comes back as an
        // error, not as a wrapped number.
        if (error != std::errc() || end != text->data() + text->size() || value < least ||
            value > most) {
            Fail(name, "a whole number from " + std::to_string(least) + " to " +
                           std::to_string(most) + " is needed, not '" + *text + "'");
            return std::nullopt;
        }
        return value;
    }

    // A time as history's --since takes it, in the store's form; until: the end of a date given
    // alone is the next day's start.
    std::optional<std::string> Time(const std::string& name, bool until = false) {
        const auto text = Text(name);
        if (!text) {
            return std::nullopt;
        }
        const auto time = until ? store::StoreTimeUntil(*text) : store::StoreTime(*text);
        if (!time) {
            Fail(name, time.reason());
            return std::nullopt;
        }
        return *time;
    }

    std::optional<std::string> OneOf(const std::string& name,
                                     const std::vector<std::string>& allowed) {
        const auto text = Text(name);
        // A parameter left out passes: only a text that was given is held against the list, and
        // the message names the allowed values.
        if (text && std::find(allowed.begin(), allowed.end(), *text) == allowed.end()) {
            std::string list;
            for (const std::string& one : allowed) {
                list += (list.empty() ? "" : ", ") + one;
            }
            Fail(name, "one of " + list + " is needed, not '" + *text + "'");
            return std::nullopt;
        }
        return text;
    }

    // Parsing only checks the form; the text goes on as it was given.
    std::optional<std::string> Mac(const std::string& name) {
        const auto text = Text(name);
        if (text && !platform::ParseMac(*text)) {
            Fail(name, "a MAC address is needed (xx:xx:xx:xx:xx:xx), not '" + *text + "'");
            return std::nullopt;
        }
        return text;
    }

    // A wrong format reads as JSON here, but the fault is kept, so the request still ends in a 400
    // once bad() is checked.
    bool csv() { return OneOf("format", {"json", "csv"}).value_or("json") == "csv"; }

    // The first fault found is the one answered.
    void Fail(const std::string& name, const std::string& why) {
        if (!bad_) {
            bad_ = BadParameter{name, why};
        }
    }

  private:
    const httplib::Request& request_;
    std::optional<BadParameter> bad_;
};

// Built from the store's own list of results, so the filter accepts the same words as the store's
// texts, and the message for a wrong one lists them.
std::vector<std::string> ResultTexts() {
    std::vector<std::string> texts;
    for (const store::JobResult result : store::kJobResults) {
        texts.emplace_back(store::JobResultText(result));
    }
    return texts;
}

// The filters every history route shares: serial, mac, station, result, recipe, board, since
// and until.
store::HistoryQuery HistoryFilters(Parameters& parameters) {
    // Every filter is read even after one has failed, so the query may be incomplete when this
    // returns: the caller must look at bad() before it passes the query to the store.
    store::HistoryQuery query;
    query.serial = parameters.Text("serial");
    query.mac = parameters.Mac("mac");
    query.station = parameters.Text("station");
    query.result = parameters.OneOf("result", ResultTexts());
    query.recipe = parameters.Text("recipe");
    // The upper bound of 1000 makes the cast to 32 bits lossless.
    if (const auto board = parameters.Number("board", 1, 1000)) {
        query.board = static_cast<std::int32_t>(*board);
    }
    query.since = parameters.Time("since");
    query.until = parameters.Time("until", true);
    // The times are compared as text, which relies on the store's form sorting in time order. The
    // same date for both is a whole day, since until becomes the next day's start; an until one
    // day before since becomes equal to since and is refused.
    if (query.since && query.until && *query.until <= *query.since) {
        parameters.Fail("until", *query.until + " is not after since (" + *query.since +
                                     "): the range holds nothing");
    }
    return query;
}

// Must name what HistoryFilters reads: a filter read there but missing here is refused as unknown
// by the constructor of Parameters.
const std::set<std::string> kHistoryParameters = {"serial", "mac",   "station", "result",
                                                  "recipe", "board", "since",   "until"};

// Takes the set by value, so adding a route's own names leaves kHistoryParameters as it was.
std::set<std::string> With(std::set<std::string> names, std::initializer_list<const char*> more) {
    for (const char* name : more) {
        names.insert(name);
    }
    return names;
}

// A list as CSV (RFC 4180, a header line first): each object's fields in the first one's order,
// one that is an object or a list as its JSON text.
std::string CsvOf(const Json& list) {
    // Only the first object is asked for its keys. A key that appears only in a later object gets
    // no column, which is why the handlers set a field to null rather than leave it out.
    std::vector<std::string> header;
    if (!list.empty()) {
        for (const auto& [key, value] : list.front().items()) {
            header.push_back(key);
        }
    }
    std::string text = CsvLine(header);
    for (const Json& item : list) {
        std::vector<std::string> fields;
        for (const std::string& key : header) {
            // The contains check is needed: operator[] on a const object must not be given a key
            // it lacks. The reference keeps the temporary alive until the field is written.
            const Json& value = item.contains(key) ? item[key] : Json();
            // A string is taken as it is because dump() would put JSON quotes around it; null
            // becomes an empty field, and a number or a nested list its JSON text.
            fields.push_back(value.is_string() ? value.get<std::string>()
                             : value.is_null() ? ""
                                               : value.dump());
        }
        text += CsvLine(fields);
    }
    return text;
}

// The name goes into the header unescaped, so it must stay a plain word: callers pass fixed names,
// or a list name that OneOf has matched. The byte order mark lets spreadsheet programs see that
// the text is UTF-8.
void AnswerCsv(httplib::Response& response, const std::string& name, const std::string& csv) {
    response.status = 200;
    response.set_header("Content-Disposition", "attachment; filename=\"" + name + ".csv\"");
    response.set_content(kCsvByteOrderMark + csv, "text/csv; charset=utf-8");
}

// A list as JSON ({key: list}) or as CSV, as the request's format asks.
void AnswerList(httplib::Response& response, bool csv, const std::string& key, const Json& list,
                Json object = Json::object()) {
    if (csv) {
        AnswerCsv(response, key, CsvOf(list));
        return;
    }
    object[key] = list;
    Answer(response, object);
}

// A route's handler that says how long it took (Server-Timing), so a client can tell the
// store's time from the network's.
template <typename Handler>
auto Timed(Handler handler) {
    // A return inside the wrapped handler ends only that handler, so refusals and store failures
    // carry the timing too. The header can still be added afterwards because the library sends the
    // response once the route has returned. If the handler throws, the header is not set.
    return [handler](const httplib::Request& request, httplib::Response& response) {
        const auto start = std::chrono::steady_clock::now();
        handler(request, response);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        char timing[64];
        std::snprintf(timing, sizeof timing, "app;dur=%.1f", took.count());
        response.set_header("Server-Timing", timing);
    };
}

// A list route's one parameter, format: whether CSV is asked; none when the request is not
// right, answered 400.
std::optional<bool> ListFormat(const httplib::Request& request, httplib::Response& response) {
    // Shared by the routes that take no filters. On an empty result the response is already filled
    // in, so the caller just returns.
    Parameters parameters(request, {"format"});
    const bool csv = parameters.csv();
    if (parameters.bad()) {
        AnswerBad(response, *parameters.bad());
        return std::nullopt;
    }
    return csv;
}

// So long before the line's now: the store's clock, which the jobs' times are ranged by.
std::string HoursAgo(store::RecordStore& store, std::chrono::hours hours) {
    // Using this machine's clock instead would shift the range by as much as the two clocks
    // differ.
    return platform::UtcText(station::LineNow(store) - hours, platform::kStoreTime);
}

// A page's size and start, as limit and offset ask (a CSV may be longer), one more row asked of
// the store than the page holds: whether a next page has any.
struct Page {
    // The rows the page may hold, not the rows read: the routes set the query's limit to asked +
    // 1.
    std::int64_t asked = 0;
    std::int64_t offset = 0;
};
// With format=csv a limit of 5000 is accepted, while JSON refuses it as above 1000. Without a
// limit both give 50 rows. The braces fix the order of reading, so a wrong limit is reported
// before a wrong offset.
Page PageOf(Parameters& parameters, bool csv) {
    return {parameters.Number("limit", 1, csv ? kMostCsvJobs : kMostJobs).value_or(kDefaultJobs),
            parameters.Number("offset", 0, 1'000'000'000).value_or(0)};
}

// The page's rows, read one more than it holds, as CSV or as JSON ({key: [...], offset, limit,
// more}).
template <typename Row, typename CsvFieldsOf, typename JsonOf>
void AnswerPage(httplib::Response& response, bool csv, const std::string& key, const Page& page,
                std::vector<Row> rows, const std::vector<std::string>& header,
                CsvFieldsOf csvFields, JsonOf json) {
    // With a limit of 50 the store is asked for 51 rows. If 51 come, there is a next page and the
    // extra row is dropped; if 50 or fewer come, this is the last one. Dropping a single row is
    // enough because the query never asks for more than one extra.
    const bool more = static_cast<std::int64_t>(rows.size()) > page.asked;
    if (more) {
        rows.pop_back();
    }
    if (csv) {
        // The header is the caller's and not taken from the rows, so an empty page still names its
        // columns.
        std::string text = CsvLine(header);
        for (const Row& row : rows) {
            text += CsvLine(csvFields(row));
        }
        return AnswerCsv(response, key, text);
    }
    Json list = Json::array();
    for (const Row& row : rows) {
        list.push_back(json(row));
    }
    Answer(response, {{key, list}, {"offset", page.offset}, {"limit", page.asked}, {"more", more}});
}

}  // namespace

// Each handler holds its own copy of the shared pointer, so the store lives at least as long as
// the routes do. No lock is taken here: requests on different threads call the store at the same
// time.
void AddLineRoutes(HttpServer& server, std::shared_ptr<store::RecordStore> store) {
    httplib::Server& routes = server.routes();

    routes.Get("/api/v1/stations",
               Timed([store](const httplib::Request& request, httplib::Response& response) {
                   const auto csv = ListFormat(request, response);
                   if (!csv) {
                       return;
                   }
                   const auto beats = store->Stations();
                   if (!beats) {
                       return AnswerStoreError(response, beats.reason());
                   }
                   // Read once, so that all stations are judged against the same moment.
                   const auto now = station::LineNow(*store);
                   // Started as an array: with no stations the answer is then an empty list, where
                   // a default Json would be written as null.
                   Json list = Json::array();
                   for (const store::StationBeat& beat : *beats) {
                       Json json = station::StationJson(beat, station::StateOf(beat, now));
                       // Its newest pass: the newest jobs are read first, so this finds it at once.
                       store::HistoryQuery lastPass;
                       // One query per station. Only jobs of the two kinds named here count as a
                       // pass, so a good result of another kind does not change last_pass.
                       lastPass.station = beat.station;
                       lastPass.result = "ok";
                       lastPass.kinds = {"image", "sdk-restore"};
                       lastPass.limit = 1;
                       const auto passed = store->Find(lastPass);
                       if (!passed) {
                           return AnswerStoreError(response, passed.reason());
                       }
                       // Null when the station has no pass yet: the field must be there for the
                       // CSV, whose columns come from the first station.
                       json["last_pass"] = passed->empty() ? Json() : Json(passed->front().endedAt);
                       list.push_back(std::move(json));
                   }
                   AnswerList(response, *csv, "stations", list);
               }));

    routes.Get(
        "/api/v1/jobs",
        Timed([store](const httplib::Request& request, httplib::Response& response) {
            Parameters parameters(request, With(kHistoryParameters, {"limit", "offset", "format"}));
            store::HistoryQuery query = HistoryFilters(parameters);
            const bool csv = parameters.csv();
            const Page page = PageOf(parameters, csv);
            if (parameters.bad()) {
                return AnswerBad(response, *parameters.bad());
            }
            query.limit = page.asked + 1;
            query.offset = page.offset;
            auto jobs = store->Find(query, csv);
            if (!jobs) {
                return AnswerStoreError(response, jobs.reason());
            }
            for (store::JobRow& job : *jobs) {
                // Done before the form is chosen, so that CSV and JSON show the same paths.
                job = WithFileNames(std::move(job));
            }
            AnswerPage(response, csv, "jobs", page, std::move(*jobs), kCsvHeader, CsvFields,
                       JobJson);
        }));

    // The pattern limits an id to 64 letters, digits and dashes. A path with anything else does
    // not match this route, so the store is not asked for it.
    routes.Get(R"(/api/v1/jobs/([0-9A-Za-z-]{1,64}))",
               Timed([store](const httplib::Request& request, httplib::Response& response) {
                   // No names are known here, so any query parameter is refused, format included:
                   // a single job comes only as JSON.
                   Parameters parameters(request, {});
                   if (parameters.bad()) {
                       return AnswerBad(response, *parameters.bad());
                   }
                   store::HistoryQuery query;
                   query.jobId = request.matches[1].str();
                   query.limit = 1;
                   const auto jobs = store->Find(query, true);
                   if (!jobs) {
                       return AnswerStoreError(response, jobs.reason());
                   }
                   if (jobs->empty()) {
                       return AnswerError(response, 404,
                                          "no job " + *query.jobId + " in the record store");
                   }
                   Answer(response, JobJson(WithFileNames(jobs->front())));
               }));

    routes.Get("/api/v1/pools",
               Timed([store](const httplib::Request& request, httplib::Response& response) {
                   const auto csv = ListFormat(request, response);
                   if (!csv) {
                       return;
                   }
                   const auto pools = store->PoolStatuses();
                   if (!pools) {
                       return AnswerStoreError(response, pools.reason());
                   }
                   // The pace of the last day: each pool's identities given to boards in it.
                   store::HistoryQuery lastDay;
                   lastDay.since = HoursAgo(*store, kDefaultRange);
                   const auto issued = store->IssuedByPool(lastDay);
                   if (!issued) {
                       return AnswerStoreError(response, issued.reason());
                   }
                   const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now());
                   Json list = Json::array();
                   for (const store::PoolStatus& pool : *pools) {
                       Json json = PoolJson(pool);
                       // A pool that gave out nothing in the range may have no entry, which counts
                       // as 0.
                       const auto found = issued->find(pool.spec.name);
                       const std::int64_t perDay = found == issued->end() ? 0 : found->second;
                       json["issued_last_day"] = perDay;
                       // At the last day's pace: when the free identities are gone, and whether
                       // that is within a day (a warning for the line).
                       if (perDay > 0) {
                           // With 50 free and 200 issued in the last day, 50 / 200 of 86,400,000
                           // ms is 21,600,000 ms, so the pool runs out in 6 hours. The cast to
                           // double keeps the fraction, which whole-number division would cut to
                           // 0, and the check above keeps the divisor from being 0.
                           const auto left = std::chrono::milliseconds(static_cast<std::int64_t>(
                               static_cast<double>(pool.free) / perDay * 86'400'000));
                           json["runs_out"] = platform::UtcText(now + left, platform::kStoreTime);
                       } else {
                           json["runs_out"] = nullptr;
                       }
                       // At 200 a day, 199 free is low and 200, exactly a day's worth, is not. The
                       // second half catches a used-up pool that issued nothing in the last day,
                       // where 0 < 0 is false; a pool of size 0 is left out of it.
                       json["low"] = pool.free < perDay || (pool.free == 0 && pool.size > 0);
                       list.push_back(std::move(json));
                   }
                   AnswerList(response, *csv, "pools", list);
               }));

    routes.Get("/api/v1/recipes",
               Timed([store](const httplib::Request& request, httplib::Response& response) {
                   const auto csv = ListFormat(request, response);
                   if (!csv) {
                       return;
                   }
                   const auto recipes = store->Recipes();
                   if (!recipes) {
                       return AnswerStoreError(response, recipes.reason());
                   }
                   Json list = Json::array();
                   for (const store::StoredRecipe& recipe : *recipes) {
                       list.push_back(StoredRecipeJson(WithRecipePaths(recipe)));
                   }
                   AnswerList(response, *csv, "recipes", list);
               }));

    // The audit trail, for an engineer: a login that may not read it is told which role it needs.
    routes.Get("/api/v1/audit",
               Timed([store](const httplib::Request& request, httplib::Response& response) {
                   Parameters parameters(request, {"since", "until", "limit", "offset", "format"});
                   store::AuditQuery query;
                   query.since = parameters.Time("since");
                   query.until = parameters.Time("until", true);
                   const bool csv = parameters.csv();
                   const Page page = PageOf(parameters, csv);
                   if (parameters.bad()) {
                       return AnswerBad(response, *parameters.bad());
                   }
                   // Asked before the trail is read, so a missing role gets a 403 that names it
                   // and not a general store failure. A failed question is a 503, which is not the
                   // same as the answer no. Nothing of the request goes into it: the role is that
                   // of the store's login.
                   const auto holds = store->Holds(store::StoreRole::Engineer);
                   if (!holds) {
                       return AnswerStoreError(response, holds.reason());
                   }
                   if (!*holds) {
                       return AnswerError(
                           response, 403,
                           store::RoleRefusal("the audit trail", store::StoreRole::Engineer));
                   }
                   query.limit = page.asked + 1;
                   query.offset = page.offset;
                   auto entries = store->Audit(query);
                   if (!entries) {
                       return AnswerStoreError(response, entries.reason());
                   }
                   AnswerPage(response, csv, "audit", page, std::move(*entries), kAuditCsvHeader,
                              AuditCsvFields, AuditJson);
               }));

    routes.Get("/api/v1/summary",
               Timed([store](const httplib::Request& request, httplib::Response& response) {
                   // There is no paging here, so limit and offset are refused as unknown.
                   Parameters parameters(request, With(kHistoryParameters, {"format", "list"}));
                   store::HistoryQuery query = HistoryFilters(parameters);
                   const bool csv = parameters.csv();
                   // A CSV holds one list: which.
                   const auto list =
                       parameters.OneOf("list", {"hours", "failures", "results", "stations"});
                   if (parameters.bad()) {
                       return AnswerBad(response, *parameters.bad());
                   }
                   // These two checks need format and list together, so they come after the single
                   // faults: a misspelt list is reported as such, not as a missing one.
                   if (csv && !list) {
                       return AnswerBad(response, {"list",
                                                   "a CSV holds one list: hours, failures, results "
                                                   "or stations"});
                   }
                   if (list && !csv) {
                       return AnswerBad(response, {"list",
                                                   "is given without format=csv: the JSON holds "
                                                   "every list"});
                   }
                   if (!query.since) {
                       // Written into the query itself, so that the three store calls below cover
                       // the same range and the answer can state where it starts.
                       query.since = HoursAgo(*store, kDefaultRange);
                   }
                   query.limit = 0;
                   const auto summary = store->Summarize(query);
                   if (!summary) {
                       return AnswerStoreError(response, summary.reason());
                   }
                   const auto hours = store->Hourly(query);
                   if (!hours) {
                       return AnswerStoreError(response, hours.reason());
                   }
                   const auto failures = store->Failures(query);
                   if (!failures) {
                       return AnswerStoreError(response, failures.reason());
                   }
                   // Turns a list of counts into objects whose first field is named by key, such
                   // as result or station.
                   const auto counts = [](const std::vector<store::HistoryCount>& counts,
                                          const char* key) {
                       Json json = Json::array();
                       for (const store::HistoryCount& count : counts) {
                           json.push_back({{key, count.key}, {"jobs", count.jobs}});
                       }
                       return json;
                   };
                   Json hourList = Json::array();
                   for (const store::HourCount& hour : *hours) {
                       // Refused jobs are left out of the yield: 45 passed, 5 failed and 10
                       // refused give 45 / 50 = 0.9. An hour with nothing but refusals has a null
                       // yield, which also avoids dividing by 0.
                       const std::int64_t ended = hour.passed + hour.failed;
                       hourList.push_back(
                           {{"hour", hour.hour + ":00:00Z"},
                            {"station", hour.station},
                            {"recipe", hour.recipe.empty() ? Json() : Json(hour.recipe)},
                            {"passed", hour.passed},
                            {"failed", hour.failed},
                            {"refused", hour.refused},
                            {"yield", ended > 0 ? Json(double(hour.passed) / ended) : Json()}});
                   }
                   Json failureList = Json::array();
                   for (const store::FailureCount& failure : *failures) {
                       failureList.push_back({{"message", failure.text},
                                              {"reason", failure.reason},
                                              {"refused", failure.refused},
                                              {"jobs", failure.jobs},
                                              {"last_job_id", failure.lastJobId}});
                   }
                   // The keys of the four lists must match the names OneOf allows for list,
                   // because the CSV is looked up by that name. One that is missing here would be
                   // added as null by operator[] and give a CSV without rows.
                   Json object = {
                       {"since", *query.since},
                       {"until", query.until ? Json(*query.until) : Json()},
                       {"jobs", summary->jobs},
                       {"results", counts(summary->byResult, "result")},
                       {"stations", counts(summary->byStation, "station")},
                       {"hours", hourList},
                       {"failures", failureList},
                   };
                   if (csv) {
                       return AnswerCsv(response, *list, CsvOf(object[*list]));
                   }
                   Answer(response, object);
               }));
}

// The first pattern covers the client library's connection message, by host and port or by socket:
// 'connection to server at "HOST", port 5432 failed' becomes 'connection to the server failed'.
// The space at its end is matched and put back by the replacement. Text that fits neither pattern
// passes unchanged.
std::string WithoutStoreAddress(const std::string& reason) {
    static const std::regex kServer(
        R"re(connection to server (at "[^"]*"( \([^)]*\))?, port [0-9]+|on socket "[^"]*") )re");
    static const std::regex kUrl(R"re(postgres(ql)?://\S*?(?=:?(\s|$)))re");
    return std::regex_replace(std::regex_replace(reason, kServer, "connection to the server "),
                              kUrl, "the store");
}

}  // namespace veldmark::web
