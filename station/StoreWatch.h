// A watch on a station's calls to its store, from a connection of its own: a call that has waited
// for more than a few seconds is looked into, and where the server waits at every commit for a
// synchronous standby that is not there (a promoted standby that inherited the setting), the
// station says what it waits for and since when, while it waits and once it is over.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "store/RecordStore.h"

namespace veldmark::station {

class StoreWatch {
  public:
    // url: the store's (a SQLite file's is never watched: it has no standby); say: the station's
    // words, called from the watch's thread.
    StoreWatch(std::optional<std::string> url, std::function<void(const std::string&)> say);
    ~StoreWatch();
    StoreWatch(const StoreWatch&) = delete;
    StoreWatch& operator=(const StoreWatch&) = delete;

    // A call to the store begins, and ends: what it waited on the standby, said in a sentence
    // for the heartbeat's note (empty where it did not).
    void Began();
    std::string Ended();

  private:
    void Watch(std::stop_token stop);
    // The server's replication, through the watch's own connection.
    std::optional<store::ServerReplication> LookIntoServer();

    std::optional<std::string> url_;
    std::function<void(const std::string&)> say_;
    std::unique_ptr<store::RecordStore> store_;  // the watch thread's alone
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<std::chrono::steady_clock::time_point> began_;
    std::string beganAt_;  // UTC, the store's form
    bool stalled_ = false;
    std::chrono::steady_clock::time_point lastSaid_{};
    std::chrono::steady_clock::time_point lastLook_{};
    std::jthread thread_;  // last: started once the rest is there
};

}  // namespace veldmark::station
