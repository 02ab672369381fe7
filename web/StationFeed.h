// What the station's web page and API see of it: each head's latest state and the events that
// changed it, numbered, for the event streams to wait on. Every event is passed on to the
// station's other front end (the console) as it comes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "station/Station.h"

namespace veldmark::web {

class StationFeed final : public station::StationEvents {
  public:
    explicit StationFeed(station::StationEvents& next) : next_(next) {}

    void HeadChanged(const station::HeadView& head) override;
    void Said(const std::string& text) override;

    // What a stream sends next: the events after the one it saw last, each written once as
    // server-sent event text.
    struct Batch {
        std::string text;        // empty: nothing came
        std::uint64_t last = 0;  // the newest event in it
        bool ended = false;      // a board passed or failed in it: the counts changed
    };
    // The events after the one numbered after, waiting up to wait for one to come, then linger
    // for those that follow it closely (a job's progress comes in bursts). A head's event that
    // only moved it on within its state (progress, status) is left out where a later one of the
    // batch moves it on again: it says nothing the later one does not. Every change of state is
    // sent. A number older than the events kept gets every head's state now.
    Batch After(std::uint64_t after, std::chrono::milliseconds wait,
                std::chrono::milliseconds linger = std::chrono::milliseconds(80));
    // Every head's state now, as events, numbered as the latest.
    Batch Now() const;
    // The number of the latest event.
    std::uint64_t latest() const;
    std::vector<station::HeadView> heads() const;
    // Wakes every stream for the last time: the server is stopping.
    void Close();
    bool closed() const;

  private:
    struct Event {
        std::uint64_t number = 0;
        std::int32_t board = 0;    // a head's event: its board; 0 for the station's words
        std::string state;         // a head's event: its state
        bool changesState = true;  // a head's event: its state is not the one before
        std::string text;          // as a stream sends it
    };
    Batch NowLocked() const;
    void Add(std::int32_t board, std::string state, bool changesState, const std::string& type,
             const nlohmann::ordered_json& json);

    station::StationEvents& next_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::int32_t, station::HeadView> heads_;
    std::deque<Event> events_;  // the latest, up to kKept
    std::uint64_t latest_ = 0;
    bool closed_ = false;
};

}  // namespace veldmark::web
