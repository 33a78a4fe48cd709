#pragma once

#include <string>
#include <string_view>

namespace ritmora {

// A habit list's canonical text with each record's log of plain calendar days written as one
// string of base64url digits, entry by entry in the log's order: a day one to 63 days after the
// entry before it is the one digit of that step less one; any other is "_" and its number
// counted from 1900-01-01 in three digits, big end first. Years of history then reach the page
// as a tenth of the bytes or less, and the page can make one string per distinct day rather
// than one per entry.
//
// A log holding anything else (a malformed entry, a day before 1900 or after 2617) is left as
// its list. Appends the packed list to `out`; false, with `out` as it was, when the text is no
// list, or a record's `log` is no list: a string there would read as packed.
bool appendPackedLogs(std::string_view list, std::string& out);

}  // namespace ritmora
