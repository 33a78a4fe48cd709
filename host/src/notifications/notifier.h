#pragma once

#include <string>

namespace ritmora {

struct Notice {
    std::string title, body;
};

// Puts a notice on the desktop. May block (a D-Bus round trip), so it is called from the
// delivery thread only.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void deliver(const Notice& notice) = 0;
};

}  // namespace ritmora
