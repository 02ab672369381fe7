// The station's control token, which every POST must carry: what makes one hard enough to guess,
// and an address's wrong tries slowed, so that guessing it over the network takes years.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "platform/Result.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace veldmark::web {

inline constexpr std::size_t kShortestToken = 16;

// A token of at least kShortestToken bytes on one line, no control characters: refused with why
// and how to make one otherwise.
Result<void> CheckControlToken(const std::string& token);

// Compared in a time that does not depend on where the two first differ.
bool SameToken(const std::string& given, const std::string& token);

// The wrong tries of each address. The first few go as they come; from then on each one makes
// the address wait longer (1 s, doubling, at most a minute) before its next try is looked at,
// the right token included. A right token forgets the address's tries.
class TokenTries {
  public:
    static constexpr int kFreeTries = 5;
    static constexpr std::chrono::seconds kLongestWait{60};

    // How long the address must still wait; zero when its try may be looked at now.
    std::chrono::seconds Wait(const std::string& address);
    void Failed(const std::string& address);
    void Succeeded(const std::string& address);

  private:
    struct Tries {
        int failed = 0;
        std::chrono::steady_clock::time_point until;
    };
    // So many addresses at most are kept; beyond, those that need not wait are forgotten.
    static constexpr std::size_t kMostAddresses = 4096;

    std::mutex mutex_;
    std::map<std::string, Tries> tries_;
};

// The token a request gives as Authorization: Bearer TOKEN; "" for none.
std::string BearerToken(const httplib::Request& request);

// Where the request's address must still wait after its wrong tries of what (a token): answered
// 429 with Retry-After, and true.
bool AnsweredWait(TokenTries& tries, const httplib::Request& request, httplib::Response& response,
                  const std::string& what);

}  // namespace veldmark::web
