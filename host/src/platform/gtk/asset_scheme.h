#pragma once

#include "platform/gtk/gtk_types.h"

namespace ritmora {
class AssetTable;
class HeldReplies;
class WorkerPool;
}  // namespace ritmora

namespace ritmora::gtk {

// Registers the host's URL scheme: every request is answered from `assets` on the worker
// pool, but for the answers `held` keeps for the host's own page, each given once. All three
// must outlive the web context.
void registerAssetScheme(WebKitWebContext* context, const AssetTable& assets, WorkerPool& pool, HeldReplies& held);

}  // namespace ritmora::gtk
