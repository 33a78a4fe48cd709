// The store's own JSON reader against nlohmann on arbitrary text: both accept the same texts,
// the canonical text is what nlohmann writes for the parsed value, and the indented layout of
// a saved file reads back as the same value at the size the save reserved for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/json_canonical.h"
#include "store/json_pretty.h"
#include "util/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto canonical = ritmora::canonicalJson(text, ritmora::kMaxJsonDepth, error);
    const auto reference = ritmora::parseUntrustedJson(text);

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
