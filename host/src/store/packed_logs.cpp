#include "store/packed_logs.h"

#include <array>
#include <cstdint>

#include "store/record_texts.h"

namespace ritmora {
namespace {

constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::int64_t kDays = std::int64_t{64} * 64 * 64;
constexpr std::string_view kLogName = R"("log")";
// The digit that starts a day written whole; any other steps that many days and one on.
constexpr std::size_t kAbsolute = 63;
constexpr std::int64_t kLongestStep = 63;
// "YYYY-MM-DD" with its quotes.
constexpr std::size_t kQuotedDay = 12;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int number(std::string_view digits) {
    int value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> kLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kLengths[static_cast<std::size_t>(month - 1)];
}

// Days from 0000-03-01 of the proleptic Gregorian calendar.
std::int64_t civilDays(int year, int month, int day) {
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra;
}

const std::int64_t kFirstDay = civilDays(1900, 1, 1);

// Reads day keys to their numbers. A log runs through a month's days in turn, so the month of
// the key before is kept and a key of the same month costs its last two digits.
class DayNumbers {
public:
    // The number of the day `key` names (its ten characters), or -1 when it names none in range.
    std::int64_t of(std::string_view key) {
        if (!isDigit(key[8]) || !isDigit(key[9])) return -1;
        const int day = number(key.substr(8, 2));
        if (key.substr(0, kMonthPrefix) != month_ && !readMonth(key)) return -1;
        if (day < 1 || day > monthLength_) return -1;
        const std::int64_t number = monthStart_ + day - 1;
        return number >= 0 && number < kDays ? number : -1;
    }

private:
    static constexpr std::size_t kMonthPrefix = 8;  // "YYYY-MM-"

    bool readMonth(std::string_view key) {
        month_ = {};
        for (const std::size_t at : {0, 1, 2, 3, 5, 6})
            if (!isDigit(key[at])) return false;
        if (key[4] != '-' || key[7] != '-') return false;
        const int year = number(key.substr(0, 4));
        const int month = number(key.substr(5, 2));
        if (month < 1 || month > 12) return false;
        month_ = key.substr(0, kMonthPrefix);
        monthStart_ = civilDays(year, month, 1) - kFirstDay;
        monthLength_ = daysInMonth(year, month);
        return true;
    }

    std::string_view month_;
    std::int64_t monthStart_ = 0;
    int monthLength_ = 0;
};

// Appends the log at the start of `text`, a canonical list, as its packed string: the length
// of the list, or 0, with nothing appended, when an entry is not a day in range.
std::size_t appendPacked(std::string_view text, std::string& out) {
    if (text.starts_with("[]")) {
        out += R"("")";
        return 2;
    }
    const std::size_t start = out.size();
    out += '"';
    std::int64_t previous = -1;
    DayNumbers days;
    // Each entry is its quoted day and the comma or bracket after it.
    for (std::size_t at = 1;; at += kQuotedDay + 1) {
        const bool quoted = text.size() - at > kQuotedDay && text[at] == '"' && text[at + kQuotedDay - 1] == '"';
        const std::int64_t day = quoted ? days.of(text.substr(at + 1, kQuotedDay - 2)) : -1;
        const char after = day < 0 ? '\0' : text[at + kQuotedDay];
        if (after != ',' && after != ']') {
            out.resize(start);
            return 0;
        }
        if (previous >= 0 && day > previous && day - previous <= kLongestStep) {
            out += kDigits[static_cast<std::size_t>(day - previous - 1)];
        } else {
            out += kDigits[kAbsolute];
            out += kDigits[static_cast<std::size_t>(day >> 12)];
            out += kDigits[static_cast<std::size_t>((day >> 6) & 63)];
            out += kDigits[static_cast<std::size_t>(day & 63)];
        }
        previous = day;
        if (after == ']') {
            out += '"';
            return at + kQuotedDay + 1;
        }
    }
}

// Copies the record (a canonical object) at the start of `text`, its log packed; the length
// read, or 0 when its log is no list or the text does not hold a record.
std::size_t appendRecord(std::string_view text, std::string& out) {
    out += '{';
    std::size_t at = 1;
    if (text.size() > 1 && text[1] == '}') {
        out += '}';
        return 2;
    }
    for (;;) {
        const std::size_t nameLength = jsonValueLength(text.substr(at));
        if (nameLength == 0 || at + nameLength >= text.size() || text[at + nameLength] != ':') return 0;
        const std::string_view name = text.substr(at, nameLength);
        at += nameLength + 1;
        out.append(name).append(":");
        const std::string_view rest = text.substr(at);
        const bool isLog = name == kLogName;
        if (isLog && !rest.starts_with('[')) return 0;
        std::size_t valueLength = isLog ? appendPacked(rest, out) : 0;
        if (valueLength == 0) {
            valueLength = jsonValueLength(rest);
            out.append(rest.substr(0, valueLength));
        }
        if (valueLength == 0 || at + valueLength >= text.size()) return 0;
        at += valueLength;
        const char next = text[at++];
        out += next;
        if (next == '}') return at;
        if (next != ',') return 0;
    }
}

}  // namespace

bool appendPackedLogs(std::string_view list, std::string& out) {
    if (list.size() < 2 || list.front() != '[') return false;
    const std::size_t start = out.size();
    const auto fail = [&] {
        out.resize(start);
        return false;
    };
    // A day's 13 bytes become one, or four at most.
    out.reserve(start + list.size() / 4 + 64);
    out += '[';
    if (list == "[]") {
        out += ']';
        return true;
    }
    for (std::size_t at = 1;;) {
        const std::string_view rest = list.substr(at);
        const std::size_t length = rest.front() == '{' ? appendRecord(rest, out) : jsonValueLength(rest);
        if (length == 0 || at + length >= list.size()) return fail();
        if (rest.front() != '{') out.append(rest.substr(0, length));
        at += length;
        const char next = list[at++];
        out += next;
        if (next == ']') return at == list.size() ? true : fail();
        if (next != ',') return fail();
    }
}

}  // namespace ritmora
