/*
 * Times the store calls that its user brackets with Began and Ended, and asks the server about a
 * slow one. The watch thread wakes four times a second and shares the current call's start and its
 * stalled mark with the caller under one mutex. A call is reported only once the server itself has
 * answered that it is stalled, not for being slow.
 */
#include "station/StoreWatch.h"

#include "platform/UtcTime.h"
#include "store/StoreLocation.h"

namespace veldmark::station {

namespace {

// A call that takes longer than this is looked into: a commit of a healthy line takes
// milliseconds, one that waits for a standby far longer.
constexpr std::chrono::seconds kLookAfter{5};
// While it waits on, it is said again this often, with how long.
constexpr std::chrono::seconds kSayEvery{30};

std::string Seconds(std::chrono::steady_clock::duration waited) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waited).count()) + " s";
}

}  // namespace

StoreWatch::StoreWatch(std::optional<std::string> url, std::function<void(const std::string&)> say)
    : url_(std::move(url)), say_(std::move(say)) {
    // Without a thread Began and Ended still work, but nothing sets stalled_, so Ended gives an
    // empty text.
    if (url_ && url_->rfind("sqlite:", 0) != 0) {
        thread_ = std::jthread([this](std::stop_token stop) { Watch(stop); });
    }
}

StoreWatch::~StoreWatch() {
    if (thread_.joinable()) {
        thread_.request_stop();
        changed_.notify_all();
        thread_.join();
    }
}

void StoreWatch::Began() {
    const std::lock_guard lock(mutex_);
    began_ = std::chrono::steady_clock::now();
    beganAt_ = platform::NowUtc();
    stalled_ = false;
    changed_.notify_all();
}

std::string StoreWatch::Ended() {
    const std::lock_guard lock(mutex_);
    std::string said;
    if (stalled_ && began_) {
        said = "the record store's commits waited " +
               Seconds(std::chrono::steady_clock::now() - *began_) +
               " for a synchronous standby that was not there, from " + beganAt_ + " to " +
               platform::NowUtc();
        // Said with mutex_ held, as in Watch: say_ must not call Began or Ended, which would lock
        // it again.
        say_(said);
    }
    began_.reset();
    stalled_ = false;
    return said;
}

std::optional<store::ServerReplication> StoreWatch::LookIntoServer() {
    if (!store_) {
        const auto location = store::ParseStoreUrl(*url_);
        if (!location) {
            return std::nullopt;
        }
        store_ = store::MakeStore(*location, store::StoreAccess::Existing);
    }
    auto server = store_->ReplicationOfServer();
    if (!server) {
        // The store object is kept for the next look; only its connection is dropped.
        store_->Disconnect();
        return std::nullopt;
    }
    return *server;
}

void StoreWatch::Watch(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        // The predicate is always false, so a round ends after 250 ms or on a stop request.
        changed_.wait_for(lock, stop, std::chrono::milliseconds(250), [] { return false; });
        const auto now = std::chrono::steady_clock::now();
        // A call begun at 0 s is first looked into at about 5 s; if stalled then, next at about 35
        // s, otherwise every 5 s.
        if (!began_ || now - *began_ < kLookAfter || now - lastLook_ < kLookAfter ||
            (stalled_ && now - lastSaid_ < kSayEvery)) {
            continue;
        }
        lastLook_ = now;
        const auto began = *began_;
        // Released so that Began and Ended never wait for the server's answer.
        lock.unlock();
        const auto server = LookIntoServer();
        lock.lock();
        // The call may have ended meanwhile, or another begun: its start time tells whether the
        // answer still belongs to it.
        if (!began_ || *began_ != began || !server ||
            server->replication != store::Replication::Stalled) {
            continue;
        }
        stalled_ = true;
        lastSaid_ = std::chrono::steady_clock::now();
        say_("the record store's commits have waited " + Seconds(lastSaid_ - began) +
             " for a synchronous standby: " + store::ReplicationMeaning(*server));
    }
}

}  // namespace veldmark::station
