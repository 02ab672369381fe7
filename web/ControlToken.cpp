/*
 * Checks the form of a control token, compares tokens, and keeps count of each address's wrong
 * tries under one mutex. Nothing here ties the steps together: a caller asks AnsweredWait before
 * it looks at a token, compares with SameToken, then reports the outcome to Failed or Succeeded.
 * If the outcome is not reported, no wait ever builds up.
 */
#include "web/ControlToken.h"

#include <httplib.h>

#include <algorithm>

#include "web/HttpServer.h"

namespace veldmark::web {

Result<void> CheckControlToken(const std::string& token) {
    const std::string make = " (for example: head -c 18 /dev/urandom | base64 > FILE)";
    if (token.size() < kShortestToken) {
        return Failure{"the control token is " + std::to_string(token.size()) +
                       " bytes: at least " + std::to_string(kShortestToken) + " are needed" + make};
    }
    // The cast matters where char is signed: a UTF-8 byte above 0x7F would be negative there and
    // count as a control character.
    if (std::any_of(token.begin(), token.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        return Failure{"the control token is one line of text, with no control characters" + make};
    }
    return {};
}

std::chrono::seconds TokenTries::Wait(const std::string& address) {
    const std::lock_guard lock(mutex_);
    const auto found = tries_.find(address);
    if (found == tries_.end()) {
        return std::chrono::seconds(0);
    }
    const auto left = found->second.until - std::chrono::steady_clock::now();
    // Rounded up: with 0.2 s left, rounding down would give 0, which AnsweredWait takes as no
    // wait.
    return left <= std::chrono::steady_clock::duration::zero()
               ? std::chrono::seconds(0)
               : std::chrono::ceil<std::chrono::seconds>(left);
}

void TokenTries::Failed(const std::string& address) {
    const std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // The sweep walks the whole map, so it runs only when the map is full and the address is new.
    if (tries_.size() >= kMostAddresses && !tries_.contains(address)) {
        std::erase_if(tries_, [now](const auto& entry) { return entry.second.until <= now; });
    }
    if (tries_.size() >= kMostAddresses && !tries_.contains(address)) {
        return;  // a flood of addresses each slowed already: this one joins once they are done
    }
    Tries& tries = tries_[address];
    ++tries.failed;
    if (tries.failed > kFreeTries) {
        // The sixth wrong try gives 1 << 0, 1 s; the eleventh 32 s; from the twelfth on, 64 s cut
        // to 60. The cap of 6 also keeps the shift in range.
        const int doublings = std::min(tries.failed - kFreeTries - 1, 6);
        tries.until = now + std::min(std::chrono::seconds(1 << doublings), kLongestWait);
    }
}

void TokenTries::Succeeded(const std::string& address) {
    const std::lock_guard lock(mutex_);
    tries_.erase(address);
}

std::string BearerToken(const httplib::Request& request) {
    constexpr std::string_view kBearer = "Bearer ";
    const std::string header = request.get_header_value("Authorization");
    return header.starts_with(kBearer) ? header.substr(kBearer.size()) : std::string();
}

bool AnsweredWait(TokenTries& tries, const httplib::Request& request, httplib::Response& response,
                  const std::string& what) {
    const auto wait = tries.Wait(request.remote_addr);
    if (wait.count() <= 0) {
        return false;
    }
    response.set_header("Retry-After", std::to_string(wait.count()));
    AnswerError(response, 429,
                "too many wrong " + what + " from this address: try again in " +
                    std::to_string(wait.count()) + " s");
    return true;
}

bool SameToken(const std::string& given, const std::string& token) {
    if (given.size() != token.size()) {
        return false;
    }
    // Gathers the differing bits of all bytes, with no early exit.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    }
    return difference == 0;
}

}  // namespace veldmark::web
