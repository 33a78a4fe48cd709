#pragma once

#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_types.h"

namespace ritmora::gtk {

// Registers the application under `identifier` on the session bus. When another process
// holds that name already, it is asked to bring its window to the front and the answer is
// empty; where it does not answer within seconds, throws StartupError. Without `unique`
// (tests that run apps side by side), or without a bus that answers in time, this process
// always runs; the data-directory lock then keeps the store to one host.
GObjectPtr<GtkApplication> claimApplication(const std::string& identifier, bool unique);

}  // namespace ritmora::gtk
