#pragma once

#include <string>

#include "notifications/notifier.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_types.h"

namespace ritmora::gtk {

// Desktop notices through org.freedesktop.Notifications on the session bus, under the app
// name. Spoken to with GDBus rather than libnotify, whose calls wait 25 s for a daemon that
// does not answer and cannot be cancelled.
class DbusNotifier final : public Notifier {
public:
    DbusNotifier(std::string appName, const std::string& identifier);

    void deliver(const Notice& notice) override;
    void cancel() override;

private:
    const std::string appName_;
    const std::string desktopEntry_;  // empty unless "<identifier>.desktop" is installed
    const GObjectPtr<GCancellable> cancellable_;
};

}  // namespace ritmora::gtk
