#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace ritmora::reliability {

// The habit collection after `change` changes, the same in the helper that writes it and the
// driver that checks what survived. Its size varies, so a file cut short or mixed from two
// saves never matches any change.
inline nlohmann::json collectionAfter(int change) {
    nlohmann::json habits = nlohmann::json::array();
    const int count = 3 + change % 5;
    for (int i = 0; i < count; ++i) {
        nlohmann::json log = nlohmann::json::array();
        const int days = 2000 + (change * 7 + i * 131) % 3000;
        for (int day = 0; day < days; ++day) log.push_back("2025-" + std::to_string(day % 12 + 10) + "-17");
        habits.push_back({{"description", "change " + std::to_string(change)},
                          {"id", "habit-" + std::to_string(i)},
                          {"isImportant", i % 2 == 0},
                          {"log", std::move(log)},
                          {"name", "Habit " + std::to_string(i)}});
    }
    return habits;
}

// The change a collection says it holds, or -1 when it holds none.
inline int changeOf(const nlohmann::json& habits) {
    if (!habits.is_array() || habits.empty() || !habits[0].contains("description")) return -1;
    const std::string description = habits[0]["description"].get<std::string>();
    if (!description.starts_with("change ")) return -1;
    return std::stoi(description.substr(7));
}

}  // namespace ritmora::reliability
