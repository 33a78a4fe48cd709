#pragma once

#include <string>
#include <string_view>

namespace ritmora {

struct SemanticVersion {
    unsigned major = 0, minor = 0, patch = 0;
    std::string preRelease;  // after "-", empty when absent
    std::string build;       // after "+", empty when absent
    std::string text() const;
};

// Parses "MAJOR.MINOR.PATCH[-pre.release][+build]" by the Semantic Versioning 2.0 grammar;
// throws std::runtime_error for anything else.
SemanticVersion parseSemanticVersion(std::string_view text);

}  // namespace ritmora
