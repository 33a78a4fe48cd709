#pragma once

#include "platform/gtk/gtk_types.h"

namespace ritmora {
class AssetTable;
class WorkerPool;
}  // namespace ritmora

namespace ritmora::gtk {

// Registers the host's URL scheme: every request is answered from `assets` on the worker
// pool. Both must outlive the web context.
void registerAssetScheme(WebKitWebContext* context, const AssetTable& assets, WorkerPool& pool);

}  // namespace ritmora::gtk
