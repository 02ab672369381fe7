// What a line's server does with what it is given: whether a standby receives it, at once with
// every commit (synchronous) or after (asynchronous), and what that means for the ledger.
#pragma once

#include <string>
#include <vector>

namespace veldmark::store {

struct StandbyState {
    std::string name;       // its application_name
    std::string state;      // streaming, catchup, …
    std::string syncState;  // sync, async, potential, quorum (empty where not shown)
};

enum class Replication {
    None,          // no standby: the server lost, the store is lost
    Asynchronous,  // a failover may lose the last seconds of what the primary confirmed
    Synchronous,   // a commit waits for a standby: nothing confirmed is lost
    Stalled,       // synchronous, and no standby there to wait for: every commit hangs
};

struct ServerReplication {
    std::string engine;  // "SQLite" or "PostgreSQL"
    std::string history;
    bool standby = false;  // the server is itself a standby (in recovery)
    std::vector<StandbyState> standbys;
    std::string synchronousStandbyNames;
    std::string synchronousCommit;
    Replication replication = Replication::None;
};

// Its one word, as the command's output gives it.
const char* ReplicationText(Replication replication);
// What it means for a line, in a sentence.
std::string ReplicationMeaning(const ServerReplication& server);

}  // namespace veldmark::store
