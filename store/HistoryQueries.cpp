// The history's queries: which jobs a filter matches, newest first, with their identities and
// files; and how many, by result and by station.
#include <algorithm>
#include <map>

#include "platform/TextUtil.h"
#include "store/JobColumns.h"
#include "store/RecordStore.h"

namespace veldmark::store {

namespace {

bool IsHex(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

bool IsPrintable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), platform::IsPrintableAscii);
}

// The WHERE of a history query, with its values.
std::string Filter(const HistoryQuery& query, std::vector<SqlValue>& params) {
    std::string where = " WHERE 1 = 1";
    if (query.serial) {
        // Its bytes; its hex digits; or its text, '.' for a byte that is not printable.
        const std::string& serial = *query.serial;
        where += " AND job_id IN (SELECT job_id FROM job_identities WHERE serial_key = ?";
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
        where += " AND started_at >= ?";
        params.emplace_back(*query.since);
    }
    if (query.until) {
        where += " AND started_at < ?";
        params.emplace_back(*query.until);
    }
    if (query.result) {
        where += " AND result = ?";
        params.emplace_back(*query.result);
    }
    return where;
}

// Jobs' ids as the values of an IN list, so many at a time: each batch of rows is one round trip,
// however many jobs a query finds.
constexpr std::size_t kJobsPerBatch = 500;

std::string InList(std::size_t count) {
    std::string list = "(";
    for (std::size_t i = 0; i < count; ++i) {
        list += i == 0 ? "?" : ", ?";
    }
    return list + ")";
}

}  // namespace

Result<std::vector<JobRow>> RecordStore::Find(const HistoryQuery& query, bool withFiles) {
    return Opened([&]() -> Result<std::vector<JobRow>> {
        std::vector<SqlValue> params;
        std::string sql = "SELECT " + JobColumnNames() + " FROM jobs" + Filter(query, params) +
                          " ORDER BY started_at DESC, job_id";
        if (query.limit > 0) {
            sql += " LIMIT ?";
            params.emplace_back(query.limit);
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
        for (JobRow& job : jobs) {
            byId.emplace(job.jobId, &job);
        }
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
                JobRow& job = *byId.at(AsText(seen[0]));
                const IdentitySeen identity{AsText(seen[2]), AsText(seen[3]), AsInt(seen[4]) != 0,
                                            AsText(seen[5]), AsInt(seen[6]) != 0};
                (AsText(seen[1]) == "start" ? job.identityAtStart : job.identityAtEnd) = identity;
            }
            if (!withFiles) {
                continue;
            }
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
        HistorySummary summary;
        const std::pair<const char*, std::vector<HistoryCount>*> groups[] = {
            {"result", &summary.byResult}, {"station", &summary.byStation}};
        for (const auto& [column, counts] : groups) {
            std::vector<SqlValue> params;
            const std::string where = Filter(query, params);
            const auto rows =
                connection_->Run(std::string("SELECT ") + column + ", COUNT(*) FROM jobs" + where +
                                     " GROUP BY " + column + " ORDER BY " + column,
                                 params);
            if (!rows) {
                return rows.failure();
            }
            for (const SqlRow& row : *rows) {
                counts->push_back({AsText(row[0]), AsInt(row[1])});
            }
        }
        for (const HistoryCount& count : summary.byResult) {
            summary.jobs += count.jobs;
        }
        return summary;
    });
}

}  // namespace veldmark::store
