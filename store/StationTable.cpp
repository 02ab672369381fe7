// The stations' heartbeats: each station's row rewritten whole at every beat, and read back for
// whoever watches the line.
#include "store/JobColumns.h"
#include "store/RecordStore.h"
#include "store/SqlWords.h"

namespace veldmark::store {

namespace {

// Beat and BeatOf both depend on this order: a column added or moved here must be changed in the
// VALUES list, the bound values and the row indexes as well. There are 16 columns but 15
// placeholders, because seen_at, the fourteenth, is filled by {store now}.
constexpr const char* kStationColumns =
    "station, host, program, version, process_id, process_start, recipe, recipe_version, "
    "start_mode, heads, passed, failed, started_at, seen_at, stopped_at, note";

StationBeat BeatOf(const SqlRow& row) {
    StationBeat beat;
    beat.station = AsText(row[0]);
    beat.host = AsText(row[1]);
    beat.program = AsText(row[2]);
    beat.version = AsText(row[3]);
    beat.process = {AsInt(row[4]), AsText(row[5])};
    // Beat writes a recipe version of 0 or less as NULL, which comes back here as 0, the mark of a
    // recipe file.
    beat.recipe = {AsText(row[6]), AsInt(row[7])};
    beat.start = AsText(row[8]);
    beat.heads = AsText(row[9]);
    beat.passed = AsInt(row[10]);
    beat.failed = AsInt(row[11]);
    beat.startedAt = AsText(row[12]);
    beat.seenAt = AsText(row[13]);
    beat.stoppedAt = AsText(row[14]);
    beat.note = AsText(row[15]);
    return beat;
}

}  // namespace

// Runs on the connection as it is, without Opened, so the store must already be open. StoreClock
// is the same question for a caller that has not opened it.
Result<UtcMilliseconds> RecordStore::StoreNow() {
    const auto rows = connection_->Run(InDialect("SELECT {store now}", connection_->dialect()));
    if (!rows) {
        return rows.failure();
    }
    if (rows->empty()) {
        return Failure{"the store did not say its time"};
    }
    return ParseUtcTime(AsText(rows->front()[0]));
}

Result<UtcMilliseconds> RecordStore::StoreClock() {
    return Opened([&] { return StoreNow(); });
}

// An upsert on station and host: the first beat inserts the row, and later ones overwrite every
// other column from excluded, the row that was proposed. The caller's beat.seenAt is ignored.
// Empty texts for the recipe name, the stop time and the note go through OrNull, so a beat without
// a stop time also clears one left by an earlier run. db_user is not among the inserted columns,
// so its value comes from the database and not from the station.
Result<void> RecordStore::Beat(const StationBeat& beat) {
    return Opened([&]() -> Result<void> {
        // Seen by the store's clock: a station whose own clock is off is not taken for silent.
        const auto done = connection_->Run(
            InDialect(std::string("INSERT INTO stations (") + kStationColumns +
                          ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, {store now}, ?, ?)",
                      connection_->dialect()) +
                " ON CONFLICT (station, host) DO UPDATE SET program = excluded.program,"
                " version = excluded.version, process_id = excluded.process_id,"
                " process_start = excluded.process_start, recipe = excluded.recipe,"
                " recipe_version = excluded.recipe_version, start_mode = excluded.start_mode,"
                " heads = excluded.heads, passed = excluded.passed, failed = excluded.failed,"
                " started_at = excluded.started_at, seen_at = excluded.seen_at,"
                " stopped_at = excluded.stopped_at, note = excluded.note,"
                // A heartbeat of before, nobody's, becomes this login's.
                " db_user = excluded.db_user",
            {Blob{beat.station}, Blob{beat.host}, beat.program, beat.version, beat.process.id,
             beat.process.start, OrNull(beat.recipe.name),
             beat.recipe.version > 0 ? SqlValue{beat.recipe.version} : SqlValue{}, beat.start,
             beat.heads, beat.passed, beat.failed, beat.startedAt, OrNull(beat.stoppedAt),
             OrNull(beat.note)});
        if (!done) {
            return done.failure();
        }
        return {};
    });
}

// Gives the stopped stations too, as nothing filters on stopped_at; an empty table gives an empty
// list, not a failure.
Result<std::vector<StationBeat>> RecordStore::Stations() {
    return Opened([&]() -> Result<std::vector<StationBeat>> {
        const auto rows = connection_->Run(std::string("SELECT ") + kStationColumns +
                                           " FROM stations ORDER BY station, host");
        if (!rows) {
            return rows.failure();
        }
        std::vector<StationBeat> beats;
        for (const SqlRow& row : *rows) {
            beats.push_back(BeatOf(row));
        }
        return beats;
    });
}

}  // namespace veldmark::store
