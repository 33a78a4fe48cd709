#pragma once

#include <string>

namespace ritmora {

struct Notice {
    std::string title, body;
};

// Puts a notice on the desktop. `deliver` may block (a D-Bus round trip), so it is called from
// the delivery thread only; `cancel` may come from any thread.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void deliver(const Notice& notice) = 0;
    // Makes the delivery in flight, and every later one, give up at once.
    virtual void cancel() = 0;
};

}  // namespace ritmora
