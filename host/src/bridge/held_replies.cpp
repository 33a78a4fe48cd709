#include "bridge/held_replies.h"

#include <array>
#include <cstdint>
#include <stdexcept>

#include "bridge/run_key.h"

namespace ritmora {

HeldReplies::HeldReplies(std::function<std::string()> newToken)
    : newToken_(newToken ? std::move(newToken) : randomToken) {}

std::string HeldReplies::hold(std::string text, Clock::time_point now) {
    std::string token = newToken_();
    const std::lock_guard lock(mutex_);
    if (!held_.try_emplace(token, Held{std::move(text), now + kLifetime}).second)
        throw std::logic_error("a reply token came up twice");
    return token;
}

std::optional<std::string> HeldReplies::take(std::string_view token, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    const auto it = held_.find(token);
    if (it == held_.end()) return std::nullopt;
    auto held = std::move(it->second);
    held_.erase(it);
    if (now >= held.expires) return std::nullopt;
    return std::move(held.text);
}

void HeldReplies::dropExpired(Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    std::erase_if(held_, [now](const auto& entry) { return now >= entry.second.expires; });
}

std::string randomToken() {
    std::array<std::uint8_t, 16> bytes{};
    fillRandom(bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    token.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) token.append({kHex[byte >> 4], kHex[byte & 0xf]});
    return token;
}

}  // namespace ritmora
