#pragma once

#include "links/url_launcher.h"

namespace ritmora::gtk {

// Opens URLs with the desktop's default handler through GIO: no shell and no process of ours.
class GioUrlLauncher final : public UrlLauncher {
public:
    void launch(std::string url, std::function<void(std::optional<std::string> error)> done) override;
};

}  // namespace ritmora::gtk
