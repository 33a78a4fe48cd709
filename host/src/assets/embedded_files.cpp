/*
 * Looks up a script's text by exact name, scanning in order, so the first of any duplicates is
 * returned.
 */
#include "assets/embedded_files.h"

#include <stdexcept>
#include <string>

namespace ritmora {

std::string_view pageScript(std::span<const EmbeddedFile> files, std::string_view name) {
    for (const EmbeddedFile& file : files)
        if (file.name == name) return file.text;
    throw std::out_of_range("no embedded page script named " + std::string(name));
}

}  // namespace ritmora
