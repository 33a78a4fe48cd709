#include "store/arrival_text.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace ritmora {

namespace {

using Json = nlohmann::json;

// Habit ids to the days of their logs; the first habit of an id counts, as in the page.
std::unordered_map<std::string, std::unordered_set<std::string>> daysById(const Json& habits) {
    std::unordered_map<std::string, std::unordered_set<std::string>> days;
    for (const Json& habit : habits) {
        if (!habit.is_object()) continue;
        const auto id = habit.find("id");
        const auto log = habit.find("log");
        if (id == habit.end() || !id->is_string() || log == habit.end() || !log->is_array()) continue;
        auto [entry, added] = days.try_emplace(id->get<std::string>());
        if (!added) continue;
        for (const Json& day : *log)
            if (day.is_string()) entry->second.insert(day.get<std::string>());
    }
    return days;
}

}  // namespace

std::string newDaysOnly(const CanonicalValue& theirs, const CanonicalValue* own) {
    if (!own || theirs.text.empty() || theirs.text.front() != '[') return theirs.text;
    Json list = Json::parse(theirs.text, nullptr, false);
    const Json ownList = Json::parse(own->text, nullptr, false);
    if (!list.is_array() || !ownList.is_array()) return theirs.text;
    const auto known = daysById(ownList);
    for (Json& habit : list) {
        if (!habit.is_object()) continue;
        const auto id = habit.find("id");
        const auto log = habit.find("log");
        if (id == habit.end() || !id->is_string() || log == habit.end() || !log->is_array()) continue;
        const auto seen = known.find(id->get<std::string>());
        if (seen == known.end()) continue;
        Json fresh = Json::array();
        for (Json& day : *log)
            if (!day.is_string() || !seen->second.contains(day.get_ref<const std::string&>()))
                fresh.push_back(std::move(day));
        *log = std::move(fresh);
    }
    return list.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace ritmora
