// The store's own JSON reader against nlohmann on arbitrary text: both accept the same texts,
// the canonical text is what nlohmann writes for the parsed value, and the indented layout of
// a saved file reads back as the same value at the size the save reserved for it. Read as a
// whole store file, in place, an object gives the same members; read as the next write of a
// list, the same canonical text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "store/json_canonical.h"
#include "store/json_pretty.h"
#include "store/record_texts.h"
#include "util/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto canonical = ritmora::canonicalJson(text, ritmora::kMaxJsonDepth, error);
    const auto reference = ritmora::parseUntrustedJson(text);

    std::string file(ritmora::kUncheckedWriteRoom, ' ');
    file += text;
    std::vector<std::pair<std::string, std::string>> members;
    const bool opened = ritmora::canonicalObjectMembers(
        file.data(), size, ritmora::kMaxJsonDepth,
        [&members](std::string name, ritmora::CanonicalValue value) {
            members.emplace_back(std::move(name), std::move(value.text));
        },
        error);
    if (opened != (reference.ok() && reference->is_object())) std::abort();
    if (opened) {
        if (members.size() != reference->size()) std::abort();
        for (const auto& [name, value] : members)
            if (value != reference->at(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
                std::abort();
    }

    // Read after the text before its first line break, held as the store holds the last
    // write, the rest gives the canonical text it gives alone, whatever records repeat.
    if (const auto cut = text.find('\n'); cut != std::string_view::npos) {
        ritmora::RecordTexts records;
        [[maybe_unused]] const auto held = records.read(text.substr(0, cut), ritmora::kMaxJsonDepth);
        const std::string_view next = text.substr(cut + 1);
        const auto read = records.read(next, ritmora::kMaxJsonDepth);
        const auto alone = ritmora::canonicalJson(next, ritmora::kMaxJsonDepth, error);
        const auto blank = [](std::string_view rest) { return rest.find_first_not_of(" \n\r\t") == rest.npos; };
        if (read && blank(next.substr(read->length))) {
            if (!alone || alone->text != read->value->text || alone->fileBytes != read->value->fileBytes) std::abort();
        } else if (alone && !next.empty() && !blank(next.substr(0, 1))) {
            std::abort();
        }
    }

    // nlohmann skips a leading byte-order mark; the store skips it only for a whole file.
    if (!text.starts_with("\xEF\xBB\xBF") && canonical.has_value() != reference.ok()) std::abort();
    if (!canonical || !reference) return 0;

    if (canonical->text != reference->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) std::abort();
    std::string indented;
    ritmora::writeIndented(canonical->text, 1, [&indented](std::string_view piece) { indented += piece; });
    if (indented.size() != canonical->fileBytes) std::abort();
    if (nlohmann::json::parse(indented) != *reference) std::abort();
    return 0;
}
