#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ritmora {

// Hands a URL to the user's default application for its scheme.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // Callable from any thread; `done` runs once, with an error text when the launch failed.
    virtual void launch(std::string url, std::function<void(std::optional<std::string> error)> done) = 0;
};

}  // namespace ritmora
