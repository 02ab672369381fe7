// The history's queries: which jobs a filter matches, newest first, with their identities and
// files; and how many, by result and by station.
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>

#include "platform/TextUtil.h"
#include "store/JobColumns.h"
#include "store/RecordStore.h"

namespace veldmark::store {

namespace {

// Digits of either case pass, an odd number of them too; empty text does not.
bool IsHex(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Empty text passes, since all_of holds on an empty range; an empty serial is therefore compared
// with serial_text too.
bool IsPrintable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), platform::IsPrintableAscii);
}

// Jobs' ids as the values of an IN list, so many at a time: each batch of rows is one round trip,
// however many jobs a query finds.
constexpr std::size_t kJobsPerBatch = 500;

// One placeholder for each value: 3 gives "(?, ?, ?)". A count of 0 would give "()", so callers
// ask only for lists that have something in them.
std::string InList(std::size_t count) {
    std::string list = "(";
    for (std::size_t i = 0; i < count; ++i) {
        list += i == 0 ? "?" : ", ?";
    }
    return list + ")";
}

// The WHERE of a history query, with its values.
std::string Filter(const HistoryQuery& query, std::vector<SqlValue>& params) {
    // A condition that is true for every row lets each filter, and each caller that adds
    // conditions of its own, begin with AND. Every '?' added below has its value appended in the
    // same order; a new condition must keep the two in step.
    std::string where = " WHERE 1 = 1";
    if (query.serial) {
        // Its bytes; its hex digits; or its text, '.' for a byte that is not printable.
        const std::string& serial = *query.serial;
        where += " AND job_id IN (SELECT job_id FROM job_identities WHERE serial_key = ?";
        // The readings of the serial are joined by OR inside the subquery's parentheses, so they
        // widen this condition alone and not the ones after it. "AB12" is looked up as its four
        // bytes, as the hex digits ab12, and as the text AB12.
        params.emplace_back(Blob{serial});
        if (IsHex(serial)) {
            where += " OR serial_hex = ?";
            params.emplace_back(platform::AsciiLower(serial));
        }
        if (IsPrintable(serial)) {
            where += " OR serial_text = ?";
            params.emplace_back(serial);
        }
        where += ")";
    }
    if (query.mac) {
        where += " AND job_id IN (SELECT job_id FROM job_identities WHERE mac = ?)";
        // A MAC that parses is compared in MacText's form, however it was typed. One that does not
        // parse is bound as given, so the query goes on and compares that text instead of failing.
        const auto mac = ParseMac(*query.mac);
        params.emplace_back(mac ? MacText(*mac) : *query.mac);
    }
    if (query.board) {
        where += " AND board = ?";
        params.emplace_back(std::int64_t{*query.board});
    }
    if (query.station) {
        where += " AND station = ?";
        params.emplace_back(Blob{*query.station});
    }
    if (query.since) {
        where += " AND stored_at >= ?";
        params.emplace_back(*query.since);
    }
    // The start is inclusive and the end exclusive, so of two windows that share a bound, a job
    // stored exactly at it falls in the later one alone.
    if (query.until) {
        where += " AND stored_at < ?";
        params.emplace_back(*query.until);
    }
    if (query.result) {
        where += " AND result = ?";
        params.emplace_back(*query.result);
    }
    if (query.recipe) {
        where += " AND recipe = ?";
        params.emplace_back(*query.recipe);
    }
    if (query.jobId) {
        where += " AND job_id = ?";
        params.emplace_back(*query.jobId);
    }
    // No kinds means no restriction, not no jobs.
    if (!query.kinds.empty()) {
        where += " AND kind IN " + InList(query.kinds.size());
        for (const std::string& kind : query.kinds) {
            params.emplace_back(kind);
        }
    }
    return where;
}

}  // namespace

// The jobs are read first, then their identities and, if asked for, their files, batch by batch. A
// failure in any of these reads fails the whole call; no partial list is returned.
Result<std::vector<JobRow>> RecordStore::Find(const HistoryQuery& query, bool withFiles) {
    return Opened([&]() -> Result<std::vector<JobRow>> {
        std::vector<SqlValue> params;
        // job_id settles the order of jobs stored at the same time, so that pages taken with LIMIT
        // and OFFSET neither repeat nor skip one while the table is unchanged. The filter's values
        // are in params before the limit and offset are added, as their placeholders come last.
        std::string sql = "SELECT " + JobColumnNamesRead() + " FROM jobs" + Filter(query, params) +
                          " ORDER BY stored_at DESC, job_id";
        // A limit of 0 returns every match, and the offset then has no effect.
        if (query.limit > 0) {
            sql += " LIMIT ?";
            params.emplace_back(query.limit);
            if (query.offset > 0) {
                sql += " OFFSET ?";
                params.emplace_back(query.offset);
            }
        }
        const auto rows = connection_->Run(sql, params);
        if (!rows) {
            return rows.failure();
        }
        std::vector<JobRow> jobs;
        jobs.reserve(rows->size());
        std::map<std::string, JobRow*> byId;
        for (const SqlRow& values : *rows) {
            jobs.push_back(JobOfColumns(values));
        }
        // The pointers are taken only once every job is in the vector: an append that made it grow
        // would leave them dangling. Nothing below may add, remove or reorder jobs while byId is
        // in use.
        for (JobRow& job : jobs) {
            byId.emplace(job.jobId, &job);
        }
        // 1200 jobs make batches of 500, 500 and 200. No jobs make no batch, so the IN list is
        // never empty.
        for (std::size_t first = 0; first < jobs.size(); first += kJobsPerBatch) {
            const std::size_t count = std::min(kJobsPerBatch, jobs.size() - first);
            std::vector<SqlValue> ids;
            for (std::size_t i = first; i < first + count; ++i) {
                ids.emplace_back(jobs[i].jobId);
            }
            const auto identities = connection_->Run(
                "SELECT job_id, moment, serial_hex, serial_text, serial_valid, mac, mac_valid FROM "
                "job_identities WHERE job_id IN " +
                    InList(count),
                ids);
            if (!identities) {
                return identities.failure();
            }
            for (const SqlRow& seen : *identities) {
                // The query asked only for ids of this batch, so at() finds each row's job.
                JobRow& job = *byId.at(AsText(seen[0]));
                // A moment other than "start" counts as the end.
                const IdentitySeen identity{AsText(seen[2]), AsText(seen[3]), AsInt(seen[4]) != 0,
                                            AsText(seen[5]), AsInt(seen[6]) != 0};
                (AsText(seen[1]) == "start" ? job.identityAtStart : job.identityAtEnd) = identity;
            }
            if (!withFiles) {
                continue;
            }
            // Ordered by position within each job, as the rows are appended to its files in the
            // order they arrive.
            const auto files = connection_->Run(
                "SELECT job_id, role, slot, path, address, size, sha256 FROM job_files WHERE "
                "job_id IN " +
                    InList(count) + " ORDER BY job_id, position",
                ids);
            if (!files) {
                return files.failure();
            }
            for (const SqlRow& file : *files) {
                byId.at(AsText(file[0]))
                    ->files.push_back({AsText(file[1]), static_cast<int>(AsInt(file[2])),
                                       AsText(file[3]), AsText(file[4]),
                                       static_cast<std::uint64_t>(AsInt(file[5])),
                                       AsText(file[6])});
            }
        }
        return jobs;
    });
}

Result<HistorySummary> RecordStore::Summarize(const HistoryQuery& query) {
    return Opened([&]() -> Result<HistorySummary> {
        // One pass, by result and station together; each count is then the sum of its groups.
        std::vector<SqlValue> params;
        const auto rows = connection_->Run("SELECT result, station, COUNT(*) FROM jobs" +
                                               Filter(query, params) + " GROUP BY result, station",
                                           params);
        if (!rows) {
            return rows.failure();
        }
        // With ok at station A 5, ok at B 3 and refused at A 2, the results are ok 8 and refused
        // 2, the stations A 7 and B 3, and the total 10. The maps also put both lists in order of
        // name.
        std::map<std::string, std::int64_t> byResult, byStation;
        HistorySummary summary;
        for (const SqlRow& row : *rows) {
            const std::int64_t jobs = AsInt(row[2]);
            byResult[AsText(row[0])] += jobs;
            byStation[AsText(row[1])] += jobs;
            summary.jobs += jobs;
        }
        for (const auto& [result, jobs] : byResult) {
            summary.byResult.push_back({result, jobs});
        }
        for (const auto& [station, jobs] : byStation) {
            summary.byStation.push_back({station, jobs});
        }
        return summary;
    });
}

namespace {

// The jobs that put a board through a line: image and SDK restore jobs that have ended.
constexpr const char* kBoardJobs = " AND kind IN ('image', 'sdk-restore') AND result <> 'running'";
// Every end but ok, each named: the index of results and times then reads those alone.
std::string FailedResults() {
    // Built from kJobResults, so a result added there counts as a failure unless it is excluded
    // here as well. Refusals stay in the list.
    std::string list;
    for (const JobResult result : kJobResults) {
        if (result != JobResult::Running && result != JobResult::Ok) {
            list += std::string(list.empty() ? "(" : ", ") + "'" + JobResultText(result) + "'";
        }
    }
    return list + ")";
}

}  // namespace

Result<std::vector<HourCount>> RecordStore::Hourly(const HistoryQuery& query) {
    return Opened([&]() -> Result<std::vector<HourCount>> {
        std::vector<SqlValue> params;
        // The first thirteen characters of the time are its date and hour. Each job adds to
        // exactly one of the three sums: ok, failed, or refused. An hour without jobs gives no
        // row, and jobs without a recipe are counted under an empty name. The filter's own kinds
        // still apply, so a query for 'provision' alone finds nothing here.
        const auto rows = connection_->Run(
            "SELECT substr(stored_at, 1, 13), station, COALESCE(recipe, ''), "
            "SUM(CASE WHEN result = 'ok' THEN 1 ELSE 0 END), "
            "SUM(CASE WHEN result IN ('ok', 'refused') THEN 0 ELSE 1 END), "
            "SUM(CASE WHEN result = 'refused' THEN 1 ELSE 0 END) FROM jobs" +
                Filter(query, params) + kBoardJobs + " GROUP BY 1, 2, 3 ORDER BY 1, 2, 3",
            params);
        if (!rows) {
            return rows.failure();
        }
        std::vector<HourCount> hours;
        for (const SqlRow& row : *rows) {
            hours.push_back({AsText(row[0]), AsText(row[1]), AsText(row[2]), AsInt(row[3]),
                             AsInt(row[4]), AsInt(row[5])});
        }
        return hours;
    });
}

Result<std::vector<FailureCount>> RecordStore::Failures(const HistoryQuery& query) {
    return Opened([&]() -> Result<std::vector<FailureCount>> {
        // Grouped by the messages' text first (few distinct ones however many jobs), then by the
        // last message of each.
        std::vector<SqlValue> params;
        // MAX over the time followed by the job's id carries the newest job's id out of the group;
        // at equal times the greater id wins.
        const auto rows = connection_->Run(
            "SELECT messages, CASE WHEN result = 'refused' THEN 1 ELSE 0 END, COUNT(*), "
            "MAX(stored_at || ' ' || job_id) "
            "FROM jobs" +
                Filter(query, params) + kBoardJobs + " AND result IN " + FailedResults() +
                " GROUP BY 1, 2",
            params);
        if (!rows) {
            return rows.failure();
        }
        using Key = std::tuple<bool, std::string, std::string>;
        std::map<Key, FailureCount> groups;
        std::map<Key, std::string> newest;
        for (const SqlRow& row : *rows) {
            // Parsing is told not to throw: text that is not JSON gives a value that is no array,
            // and its jobs are counted under an empty text and reason.
            const auto messages = nlohmann::json::parse(AsText(row[0]), nullptr, false);
            std::string text, reason;
            if (messages.is_array() && !messages.empty() && messages.back().is_object()) {
                text = messages.back().value("text", "");
                reason = messages.back().value("reason", "");
            }
            const bool refused = AsInt(row[1]) != 0;
            // Different message lists that end alike share a key: 3 jobs of one and 4 of another
            // become one group of 7. A refusal and a failure with the same words stay apart.
            const Key key{refused, text, reason};
            FailureCount& group = groups[key];
            group.text = text;
            group.reason = reason;
            group.refused = refused;
            group.jobs += AsInt(row[2]);
            const std::string last = AsText(row[3]);
            // The newest entry starts out empty, so the first row of a key sets it.
            if (last > newest[key]) {
                newest[key] = last;
                // The id is what follows the last space, so a space within the time does no harm;
                // it relies on ids having none.
                group.lastJobId = last.substr(last.rfind(' ') + 1);
            }
        }
        std::vector<FailureCount> failures;
        for (auto& [key, group] : groups) {
            failures.push_back(std::move(group));
        }
        // Most jobs first. The sort is stable, so equal counts keep the map's order: failures
        // before refusals, then by text and reason.
        std::stable_sort(
            failures.begin(), failures.end(),
            [](const FailureCount& a, const FailureCount& b) { return a.jobs > b.jobs; });
        return failures;
    });
}

Result<std::map<std::string, std::int64_t>> RecordStore::IssuedByPool(const HistoryQuery& query) {
    return Opened([&]() -> Result<std::map<std::string, std::int64_t>> {
        std::vector<SqlValue> params;
        // Counted from the jobs that ended ok, not from the ledger: an identity reserved for a job
        // that failed is not in these numbers.
        const auto rows =
            connection_->Run("SELECT identity_pool, COUNT(*) FROM jobs" + Filter(query, params) +
                                 " AND kind = 'provision' AND result = 'ok' AND identity_action IN "
                                 "('provisioned', 'replaced') "
                                 "AND identity_pool IS NOT NULL GROUP BY identity_pool",
                             params);
        if (!rows) {
            return rows.failure();
        }
        std::map<std::string, std::int64_t> issued;
        for (const SqlRow& row : *rows) {
            // Grouping gives one row a pool, so assigning is enough. A pool without a matching job
            // is absent from the map, not present with 0.
            issued[AsText(row[0])] = AsInt(row[1]);
        }
        return issued;
    });
}

}  // namespace veldmark::store
