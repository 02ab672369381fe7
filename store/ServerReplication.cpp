/*
 * Asks the store's own connection how its server replicates, sorts the answer into one Replication
 * value, and turns that value into a word or a sentence of advice. ReplicationOfServer fills a
 * ServerReplication through up to three steps: settings, history, standbys. The first one to fail
 * ends the call with its failure. The two text functions touch no connection, and
 * ReplicationMeaning relies on engine, standby and replication having been filled together.
 */
#include "store/ServerReplication.h"

#include "store/RecordStore.h"

namespace veldmark::store {

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when one is added. The empty string is left for a value outside the enum.
const char* ReplicationText(Replication replication) {
    switch (replication) {
        case Replication::None:
            return "none";
        case Replication::Asynchronous:
            return "asynchronous";
        case Replication::Synchronous:
            return "synchronous";
        case Replication::Stalled:
            return "stalled";
    }
    return "";
}

// The order of the tests matters. A SQLite store keeps replication at None, whose sentence speaks
// of a lost server, so the engine is tested first. A standby is answered next, whatever its own
// replication value, because stations must write elsewhere.
std::string ReplicationMeaning(const ServerReplication& server) {
    if (server.engine != "PostgreSQL") {
        return "a file on this computer: a disk lost is the store lost; keep it backed up";
    }
    if (server.standby) {
        return "this server is a standby: stations write to the primary (name both in the URL, "
               "with target_session_attrs=read-write)";
    }
    switch (server.replication) {
        case Replication::None:
            return "no standby: the server lost is the store lost; a restored backup is another "
                   "server history, past which each pool steps by its failover margin";
        case Replication::Asynchronous:
            return "a failover may lose what the primary confirmed in its last seconds: each "
                   "pool then steps past its failover margin, voided, and each station gives the "
                   "promoted server back its job record, so that no identity is issued twice";
        case Replication::Synchronous:
            return "every commit waits for a standby: a failover loses nothing confirmed; on the "
                   "promoted server, reset synchronous_standby_names until a new standby is "
                   "there, or its commits wait for ever";
        case Replication::Stalled:
            return "every commit waits for a synchronous standby (synchronous_standby_names = '" +
                   server.synchronousStandbyNames +
                   "') and none is there: the line stands still until one is attached, or the "
                   "setting is reset (ALTER SYSTEM RESET synchronous_standby_names; SELECT "
                   "pg_reload_conf())";
    }
    return "";
}

Result<ServerReplication> RecordStore::ReplicationOfServer() {
    return Opened([&]() -> Result<ServerReplication> {
        ServerReplication server;
        if (connection_->dialect() != Dialect::Postgres) {
            server.engine = "SQLite";
            return server;
        }
        server.engine = "PostgreSQL";
        // One row of three columns, read below by position: a change to the order here must be
        // made there too.
        const auto settings = connection_->Run(
            "SELECT pg_is_in_recovery(), current_setting('synchronous_standby_names'), "
            "current_setting('synchronous_commit')",
            {});
        if (!settings) {
            return settings.failure();
        }
        if (!settings->empty()) {
            const SqlRow& row = settings->front();
            // PostgreSQL writes a true boolean as "t"; "1" covers a value that arrives as an
            // integer, which AsText prints in digits.
            server.standby = AsText(row[0]) == "t" || AsText(row[0]) == "1";
            server.synchronousStandbyNames = AsText(row[1]);
            server.synchronousCommit = AsText(row[2]);
        }
        // On a standby the history is not asked for and stays empty.
        if (!server.standby) {
            const auto history = ServerHistoryHere();
            if (!history) {
                return history.failure();
            }
            server.history = *history;
        }
        const auto standbys = connection_->Run(
            "SELECT COALESCE(application_name, ''), COALESCE(state, ''), COALESCE(sync_state, '') "
            "FROM pg_stat_replication ORDER BY 1",
            {});
        if (!standbys) {
            return standbys.failure();
        }
        for (const SqlRow& row : *standbys) {
            server.standbys.push_back({AsText(row[0]), AsText(row[1]), AsText(row[2])});
        }
        // Commits wait only if standbys are named and synchronous_commit is neither "off" nor
        // "local", which do not wait for a standby.
        const bool waits = !server.synchronousStandbyNames.empty() &&
                           server.synchronousCommit != "off" && server.synchronousCommit != "local";
        bool streaming = false;
        for (const StandbyState& standby : server.standbys) {
            streaming = streaming || standby.state == "streaming";
        }
        // The first match wins, so Stalled must come before Synchronous. With names set, commit
        // "on" and one standby in "catchup", waits is true and streaming false: Stalled. With no
        // names set, that same standby gives Asynchronous.
        server.replication = waits && !streaming       ? Replication::Stalled
                             : waits                   ? Replication::Synchronous
                             : server.standbys.empty() ? Replication::None
                                                       : Replication::Asynchronous;
        return server;
    });
}

}  // namespace veldmark::store
