#include "web/StationFeed.h"

namespace veldmark::web {

namespace {

// A stream that fell further behind than this gets the heads' states instead of the events.
constexpr std::size_t kKept = 512;

}  // namespace

void StationFeed::HeadChanged(const station::HeadView& head) {
    {
        const std::lock_guard lock(mutex_);
        heads_[head.board] = head;
        Add("head", station::HeadViewJson(head));
    }
    next_.HeadChanged(head);
}

void StationFeed::Said(const std::string& text) {
    {
        const std::lock_guard lock(mutex_);
        Add("said", {{"type", "said"}, {"text", text}});
    }
    next_.Said(text);
}

void StationFeed::Add(std::string type, nlohmann::ordered_json json) {
    events_.push_back({++latest_, std::move(type), std::move(json)});
    if (events_.size() > kKept) {
        events_.pop_front();
    }
    changed_.notify_all();
}

std::vector<StationFeed::Event> StationFeed::After(std::uint64_t after,
                                                   std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return closed_ || latest_ > after; });
    std::vector<Event> events;
    if (closed_ || latest_ <= after) {
        return events;
    }
    if (events_.empty() || events_.front().number > after + 1) {
        for (const auto& [board, head] : heads_) {
            events.push_back({latest_, "head", station::HeadViewJson(head)});
        }
        return events;
    }
    for (const Event& event : events_) {
        if (event.number > after) {
            events.push_back(event);
        }
    }
    return events;
}

std::uint64_t StationFeed::latest() const {
    const std::lock_guard lock(mutex_);
    return latest_;
}

std::vector<station::HeadView> StationFeed::heads() const {
    const std::lock_guard lock(mutex_);
    std::vector<station::HeadView> heads;
    for (const auto& [board, head] : heads_) {
        heads.push_back(head);
    }
    return heads;
}

void StationFeed::Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

bool StationFeed::closed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace veldmark::web
