/*
 * Copies well-formed UTF-8 through and puts one U+FFFD in place of each broken stretch. classify
 * gives the sequence length and second-byte range for a lead byte, and the main loop consumes
 * input by that.
 */
#include "assets/utf8_repair.h"

#include <cstddef>

namespace ritmora {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadByte {
    std::size_t length;                 // total bytes of the sequence, 0 when invalid as a lead
    std::uint8_t secondMin, secondMax;  // narrower second-byte range excludes overlongs and surrogates
};

LeadByte classify(std::uint8_t lead) {
    if (lead < 0x80) return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    // Lone continuation bytes, C0, C1 and F5 upwards can't start a sequence.
    return {0, 0, 0};
}

}  // namespace

std::string repairUtf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const LeadByte lead = classify(bytes[i]);
        if (lead.length == 1) {
            out.push_back(static_cast<char>(bytes[i++]));
            continue;
        }
        if (lead.length == 0) {
            out.append(kReplacement);
            ++i;
            continue;
        }
        // Counts the bytes that fit. For E2 82 41 it stops at 2, so one replacement stands for E2
        // 82 and 41 is then read afresh as the letter A.
        std::size_t valid = 1;
        while (valid < lead.length && i + valid < bytes.size()) {
            const std::uint8_t byte = bytes[i + valid];
            const std::uint8_t min = valid == 1 ? lead.secondMin : 0x80;
            const std::uint8_t max = valid == 1 ? lead.secondMax : 0xBF;
            if (byte < min || byte > max) break;
            ++valid;
        }
        if (valid == lead.length)
            out.append(reinterpret_cast<const char*>(bytes.data() + i), valid);
        else
            out.append(kReplacement);
        // At least 1, so the loop always advances, and the byte that broke the sequence is not
        // swallowed.
        i += valid;
    }
    return out;
}

}  // namespace ritmora
