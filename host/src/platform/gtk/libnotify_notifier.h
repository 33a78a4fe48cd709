#pragma once

#include <string>

#include "notifications/notifier.h"

namespace ritmora::gtk {

// Desktop notices through libnotify (org.freedesktop.Notifications), under the app name.
class LibnotifyNotifier final : public Notifier {
public:
    LibnotifyNotifier(std::string appName, std::string identifier);
    ~LibnotifyNotifier() override;

    void deliver(const Notice& notice) override;

private:
    std::string desktopEntry_;  // empty unless "<identifier>.desktop" is installed
};

}  // namespace ritmora::gtk
