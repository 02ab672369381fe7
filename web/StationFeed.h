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

    struct Event {
        std::uint64_t number = 0;
        std::string type;  // "head", or "said": the station's own words
        nlohmann::ordered_json json;
    };
    // The events after the one numbered after, waiting up to wait for one to come; none when
    // none came or the feed is closed. A number older than the events kept gets every head's
    // state now, as events, first.
    std::vector<Event> After(std::uint64_t after, std::chrono::milliseconds wait);
    // The number of the latest event.
    std::uint64_t latest() const;
    std::vector<station::HeadView> heads() const;
    // Wakes every stream for the last time: the server is stopping.
    void Close();
    bool closed() const;

  private:
    void Add(std::string type, nlohmann::ordered_json json);

    station::StationEvents& next_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::int32_t, station::HeadView> heads_;
    std::deque<Event> events_;  // the latest, up to kKept
    std::uint64_t latest_ = 0;
    bool closed_ = false;
};

}  // namespace veldmark::web
