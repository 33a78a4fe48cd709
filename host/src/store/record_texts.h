#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/json_canonical.h"

namespace ritmora {

// The length of the JSON value at the start of `text` as its quotes and brackets delimit it
// (a number or literal runs to the next byte that cannot belong to one); 0 when it does not
// end. Nothing else is checked: the canonical reader does that.
std::size_t jsonValueLength(std::string_view text);

// The page writes its whole list of records after every change, and all but the changed ones
// come as the same bytes as last time. This keeps the canonical text of each record of the
// last list read beside the bytes it came from, so that the next list costs a comparison of
// the records that repeat and the canonical reader over only the ones that differ. Safe to
// use from any thread.
class RecordTexts {
public:
    struct Read {
        std::shared_ptr<const CanonicalValue> value;
        std::size_t length = 0;  // of the source text read
    };

    // Reads the JSON value at the start of `text`, which more may follow, as a member of the
    // store's top object nesting at most `maxDepth`: its canonical form is byte for byte what
    // canonicalJson gives for it. Nothing when it is no JSON value.
    std::optional<Read> read(std::string_view text, std::size_t maxDepth);

private:
    struct Record {
        std::size_t start, size;  // of its canonical text in the list's
        std::size_t extra;        // what the file's layout adds to it
        // Where its source bytes are kept when they differ from its canonical text.
        std::size_t sourceStart, sourceSize;
        bool sourceIsText;
    };
    std::optional<Read> readList(std::string_view text, std::size_t maxDepth);

    std::mutex mutex_;
    // The last list read, as long as something else (the store) still holds it.
    std::weak_ptr<const CanonicalValue> list_;
    std::size_t maxDepth_ = 0;  // that the kept records were read under
    std::vector<Record> records_;
    std::string sources_;
};

}  // namespace ritmora
