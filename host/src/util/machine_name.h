#pragma once

#include <string>
#include <string_view>

namespace ritmora {

// This computer's host name made safe for a file name (letters, digits, "_" and "-"), so that
// files which each machine writes for itself keep apart in a data folder that a sync engine
// shares between machines.
const std::string& machineName();

// `hostName` reduced to those characters, never empty.
std::string safeMachineName(std::string_view hostName);

}  // namespace ritmora
