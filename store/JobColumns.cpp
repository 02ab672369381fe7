/*
 * Maps a job row to and from SQL values through one table, kJobColumns, which pairs a column's
 * name with a function that writes it and one that reads it. JobColumnNames, JobColumnValues and
 * JobOfColumns walk that table from the front, so a value's position is what ties it to its
 * column. Two more columns, db_user and stored_at, are read back behind the table's own and are
 * not among the values written from a row. Identities and files are no part of the table: a row
 * from JobOfColumns has both identities unset and no files.
 */
#include "store/JobColumns.h"

#include <cstdint>

namespace veldmark::store {

namespace {

// Plain function pointers, so the lambdas given here must capture nothing; that also lets the
// whole table be constexpr.
struct JobColumn {
    const char* name;
    SqlValue (*write)(const JobRow& row);
    void (*read)(JobRow& row, const SqlValue& value);
};

// A text column, written NULL where its field is empty.
template <std::string JobRow::*Field>
constexpr JobColumn TextOrNull(const char* name) {
    // Field is a template argument and not a parameter, so the lambdas can use it without a
    // capture and still turn into function pointers.
    return {name, [](const JobRow& row) { return OrNull(row.*Field); },
            [](JobRow& row, const SqlValue& value) { row.*Field = AsText(value); }};
}

// A new entry changes the INSERT and the SELECT together, but CompleteJob's UPDATE names its
// columns itself: a column whose value is known only at the job's end must be added there too.
constexpr JobColumn kJobColumns[] = {
    {"job_id", [](const JobRow& row) -> SqlValue { return row.jobId; },
     [](JobRow& row, const SqlValue& value) { row.jobId = AsText(value); }},
    {"station", [](const JobRow& row) -> SqlValue { return Blob{row.station}; },
     [](JobRow& row, const SqlValue& value) { row.station = AsText(value); }},
    {"host", [](const JobRow& row) -> SqlValue { return Blob{row.host}; },
     [](JobRow& row, const SqlValue& value) { row.host = AsText(value); }},
    {"program", [](const JobRow& row) -> SqlValue { return row.program; },
     [](JobRow& row, const SqlValue& value) { row.program = AsText(value); }},
    {"version", [](const JobRow& row) -> SqlValue { return row.version; },
     [](JobRow& row, const SqlValue& value) { row.version = AsText(value); }},
    {"process_id", [](const JobRow& row) -> SqlValue { return row.process.id; },
     [](JobRow& row, const SqlValue& value) { row.process.id = AsInt(value); }},
    {"process_start", [](const JobRow& row) -> SqlValue { return row.process.start; },
     [](JobRow& row, const SqlValue& value) { row.process.start = AsText(value); }},
    {"board", [](const JobRow& row) -> SqlValue { return std::int64_t{row.board}; },
     [](JobRow& row, const SqlValue& value) {
         row.board = static_cast<std::int32_t>(AsInt(value));
     }},
    {"kind", [](const JobRow& row) -> SqlValue { return row.kind; },
     [](JobRow& row, const SqlValue& value) { row.kind = AsText(value); }},
    {"options",
     [](const JobRow& row) -> SqlValue {
         // An empty text becomes an empty JSON object, so a row written with no options reads back
         // as "{}", not as "".
         return row.options.empty() ? std::string("{}") : row.options;
     },
     [](JobRow& row, const SqlValue& value) { row.options = AsText(value); }},
    {"started_at", [](const JobRow& row) -> SqlValue { return row.startedAt; },
     [](JobRow& row, const SqlValue& value) { row.startedAt = AsText(value); }},
    TextOrNull<&JobRow::endedAt>("ended_at"),
    // A running job has no figure yet.
    {"seconds",
     [](const JobRow& row) { return row.endedAt.empty() ? SqlValue{} : SqlValue{row.seconds}; },
     [](JobRow& row, const SqlValue& value) { row.seconds = AsDouble(value); }},
    {"result", [](const JobRow& row) -> SqlValue { return row.result; },
     [](JobRow& row, const SqlValue& value) { row.result = AsText(value); }},
    {"status", [](const JobRow& row) -> SqlValue { return Blob{row.status}; },
     [](JobRow& row, const SqlValue& value) { row.status = AsText(value); }},
    TextOrNull<&JobRow::messages>("messages"),
    {"bytes_written",
     [](const JobRow& row) -> SqlValue { return static_cast<std::int64_t>(row.bytesWritten); },
     [](JobRow& row, const SqlValue& value) {
         row.bytesWritten = static_cast<std::uint64_t>(AsInt(value));
     }},
    {"sectors_erased",
     [](const JobRow& row) -> SqlValue { return std::int64_t{row.sectorsErased}; },
     [](JobRow& row, const SqlValue& value) {
         row.sectorsErased = static_cast<std::uint32_t>(AsInt(value));
     }},
    {"sectors_skipped",
     [](const JobRow& row) -> SqlValue { return std::int64_t{row.sectorsSkipped}; },
     [](JobRow& row, const SqlValue& value) {
         row.sectorsSkipped = static_cast<std::uint32_t>(AsInt(value));
     }},
    {"verified", [](const JobRow& row) -> SqlValue { return std::int64_t{row.verified}; },
     [](JobRow& row, const SqlValue& value) { row.verified = AsInt(value) != 0; }},
    TextOrNull<&JobRow::firstDifference>("first_difference"),
    TextOrNull<&JobRow::identityAction>("identity_action"),
    TextOrNull<&JobRow::identityPool>("identity_pool"),
    TextOrNull<&JobRow::recipe>("recipe"),
    {"recipe_version",
     [](const JobRow& row) {
         return row.recipeVersion > 0 ? SqlValue{row.recipeVersion} : SqlValue{};
     },
     [](JobRow& row, const SqlValue& value) { row.recipeVersion = AsInt(value); }},
    TextOrNull<&JobRow::label>("label"),
};

}  // namespace

SqlValue OrNull(const std::string& text) {
    return text.empty() ? SqlValue{} : SqlValue{text};
}

const std::string& JobColumnNames() {
    // Built once, on the first call; later calls share the same string, which is why a reference
    // can be returned.
    static const std::string names = [] {
        std::string joined;
        for (const JobColumn& column : kJobColumns) {
            joined += joined.empty() ? "" : ", ";
            joined += column.name;
        }
        return joined;
    }();
    return names;
}

const std::string& JobColumnNamesRead() {
    // JobOfColumns finds these two by position, so their order here must match its last two reads.
    static const std::string names = JobColumnNames() + ", db_user, stored_at";
    return names;
}

std::vector<SqlValue> JobColumnValues(const JobRow& row) {
    std::vector<SqlValue> values;
    values.reserve(std::size(kJobColumns));
    for (const JobColumn& column : kJobColumns) {
        values.push_back(column.write(row));
    }
    return values;
}

JobRow JobOfColumns(const SqlRow& values) {
    JobRow row;
    // Stops at the shorter of the two, so a row with fewer values leaves the later fields at their
    // defaults.
    for (std::size_t i = 0; i < std::size(kJobColumns) && i < values.size(); ++i) {
        kJobColumns[i].read(row, values[i]);
    }
    // With the 26 columns above, db_user is at index 26 and stored_at at 27, so 28 values are
    // needed; with fewer, neither is read. Values selected by JobColumnNames alone thus leave
    // login and storedAt empty.
    if (values.size() > std::size(kJobColumns) + 1) {
        row.login = AsText(values[std::size(kJobColumns)]);
        row.storedAt = AsText(values[std::size(kJobColumns) + 1]);
    }
    return row;
}

}  // namespace veldmark::store
