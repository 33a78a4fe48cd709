#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ritmora {

// Large answers wait here for the page to fetch them, once, by a random token: handed over as
// a response of the host's own scheme they skip the engine's string copies on both sides of
// a script-message reply. An answer not fetched within its lifetime is dropped.
class HeldReplies {
public:
    using Clock = std::chrono::steady_clock;

    // From this size on an answer is worth the second round trip.
    static constexpr std::size_t kMinBytes = std::size_t{64} << 10;
    static constexpr Clock::duration kLifetime = std::chrono::seconds(10);

    // `newToken` is for tests; by default a token is 16 bytes from getrandom, as hex.
    explicit HeldReplies(std::function<std::string()> newToken = {});

    // Keeps `text` until `take` or expiry; returns its token.
    std::string hold(std::string text, Clock::time_point now);
    // The text held under `token`, which is forgotten; none for an unknown or expired token.
    std::optional<std::string> take(std::string_view token, Clock::time_point now);
    // Frees every answer whose lifetime has ended by `now`.
    void dropExpired(Clock::time_point now);

private:
    struct Held {
        std::string text;
        Clock::time_point expires;
    };

    std::function<std::string()> newToken_;
    std::mutex mutex_;
    std::map<std::string, Held, std::less<>> held_;
};

// A fresh token: 16 random bytes as 32 hex digits, safe in a URL path.
std::string randomToken();

}  // namespace ritmora
