/*
 * Stands between the station and its other front end, recording each event as ready-made stream
 * text before passing it on. Events get rising numbers and go into a bounded ring, while a map
 * keeps each head's newest view for streams that cannot be served from the ring. Streams block in
 * After until a newer number or Close wakes them. One mutex guards all of this state.
 */
#include "web/StationFeed.h"

#include <algorithm>
#include <thread>

namespace veldmark::web {

namespace {

// A stream that fell further behind than this gets the heads' states instead of the events.
constexpr std::size_t kKept = 512;

std::string EventText(std::uint64_t number, const std::string& type,
                      const nlohmann::ordered_json& json) {
    return "id: " + std::to_string(number) + "\nevent: " + type + "\ndata: " + json.dump() + "\n\n";
}

}  // namespace

void StationFeed::HeadChanged(const station::HeadView& head) {
    {
        const std::lock_guard lock(mutex_);
        const auto before = heads_.find(head.board);
        // Judged before the map is overwritten, since the old state is gone after that. A board's
        // first event counts as a change.
        const bool changesState = before == heads_.end() || before->second.state != head.state;
        heads_[head.board] = head;
        Add(head.board, station::HeadStateText(head.state), changesState, "head",
            station::HeadViewJson(head));
    }
    // Passed on with the mutex released, so a slow front end does not hold up the streams.
    next_.HeadChanged(head);
}

void StationFeed::Said(const std::string& text) {
    {
        const std::lock_guard lock(mutex_);
        // Marked as a change of state so that After never leaves it out.
        Add(0, "", true, "said", {{"type", "said"}, {"text", text}});
    }
    next_.Said(text);
}

// The caller holds mutex_. The first event gets number 1, which leaves 0 to mean that nothing was
// seen yet.
void StationFeed::Add(std::int32_t board, std::string state, bool changesState,
                      const std::string& type, const nlohmann::ordered_json& json) {
    ++latest_;
    events_.push_back(
        {latest_, board, std::move(state), changesState, EventText(latest_, type, json)});
    if (events_.size() > kKept) {
        events_.pop_front();
    }
    changed_.notify_all();
}

StationFeed::Batch StationFeed::After(std::uint64_t after, std::chrono::milliseconds wait,
                                      std::chrono::milliseconds linger) {
    std::unique_lock lock(mutex_);
    // On a timeout or a close the batch's last is 0, so the caller must keep its own number.
    if (!changed_.wait_for(lock, wait, [&] { return closed_ || latest_ > after; }) || closed_) {
        return {};
    }
    // The burst's followers, this stream's lock given back meanwhile.
    lock.unlock();
    std::this_thread::sleep_for(linger);
    lock.lock();
    Batch batch;
    batch.last = latest_;
    // Close may have come while the lock was given back.
    if (closed_) {
        return {};
    }
    const auto ended = [](const std::string& state) {
        return state == "passed" || state == "failed";
    };
    // With 600 the latest, the ring holds 89 to 600: a stream that saw 88 gets all 512, one that
    // saw 87 has missed 88 and gets the states instead.
    if (events_.empty() || events_.front().number > after + 1) {
        return NowLocked();
    }
    // The events are numbered one after another: the batch's are the ring's last ones. Each
    // is sent unless it only moved a head on within its state and a later one of the batch
    // moves it on again.
    const auto first = events_.end() - static_cast<std::ptrdiff_t>(latest_ - after);
    for (auto event = first; event != events_.end(); ++event) {
        // Of three progress events for one board in one state, only the last is sent.
        const bool superseded =
            !event->changesState && std::any_of(event + 1, events_.end(), [&](const Event& later) {
                return later.board == event->board && later.state == event->state;
            });
        if (!superseded) {
            batch.text += event->text;
            batch.ended = batch.ended || ended(event->state);
        }
    }
    return batch;
}

StationFeed::Batch StationFeed::Now() const {
    const std::lock_guard lock(mutex_);
    return NowLocked();
}

StationFeed::Batch StationFeed::NowLocked() const {
    Batch batch;
    batch.last = latest_;
    // Passes or failures may be among the events missed, so the counts are taken as changed.
    batch.ended = true;
    for (const auto& [board, head] : heads_) {
        batch.text += EventText(latest_, "head", station::HeadViewJson(head));
    }
    return batch;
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
