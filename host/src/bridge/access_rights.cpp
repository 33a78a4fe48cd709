#include "bridge/access_rights.h"

#include <algorithm>
#include <initializer_list>

#include "bridge/glob.h"

namespace ritmora {

// Takes both containers by value and moves them in. Granted names are added to the catalogue, so a
// caller need only pass the refused ones and every granted operation is still recognised as a
// service operation.
AccessRights::AccessRights(std::map<std::string, std::vector<Grant>, std::less<>> grants,
                           std::set<std::string, std::less<>> catalogue)
    : grants_(std::move(grants)), catalogue_(std::move(catalogue)) {
    // Reads the member, because the parameter has been moved from. Names already in the set are
    // left as they are.
    for (const auto& [name, _] : grants_) catalogue_.insert(name);
}

bool AccessRights::isServiceOperation(std::string_view operation) const { return catalogue_.contains(operation); }

// Grants are alternatives: one that fits is enough, and an operation without grants is refused,
// whether it is in the catalogue or unknown.
bool AccessRights::admits(std::string_view operation, const CallerInfo& caller) const {
    const auto* grants = grantsFor(operation);
    if (!grants) return false;
    const auto matchesAny = [](const std::vector<std::string>& patterns, std::string_view label) {
        return std::ranges::any_of(patterns, [&](const auto& p) { return globMatches(p, label); });
    };
    return std::ranges::any_of(*grants, [&](const Grant& grant) {
        // The kind of page must agree exactly: a local grant never covers a remote page, nor the
        // other way round.
        if (grant.local != caller.isLocalPage) return false;
        // Either label may match. An empty pattern list matches nothing, so a grant with no
        // webview patterns depends on the window label alone.
        return matchesAny(grant.windowPatterns, caller.windowLabel) ||
               matchesAny(grant.webviewPatterns, caller.webviewLabel);
    });
}

// The pointer refers into grants_, so it must not outlive this object. Null means the operation
// has no entry.
const std::vector<AccessRights::Grant>* AccessRights::grantsFor(std::string_view operation) const {
    const auto it = grants_.find(operation);
    return it == grants_.end() ? nullptr : &it->second;
}

std::vector<std::string> AccessRights::grantedOperations() const {
    std::vector<std::string> names;
    for (const auto& [name, _] : grants_) names.push_back(name);
    return names;
}

std::vector<std::string> AccessRights::refusedOperations() const {
    std::vector<std::string> names;
    // Since the catalogue includes the granted names, what this filter leaves is the known but
    // ungranted ones, in sorted order.
    for (const auto& name : catalogue_)
        if (!grants_.contains(name)) names.push_back(name);
    return names;
}

namespace {

using Names = std::initializer_list<const char*>;

// Allowed by the "default" rights set only.
constexpr Names kServiceOperations = {
    "storeOpen",
    "storeGetStore",
    "storeSet",
    "storeGet",
    "storeHas",
    "storeDelete",
    "storeClear",
    "storeReset",
    "storeKeys",
    "storeValues",
    "storeEntries",
    "storeLength",
    "storeReload",
    "storeSave",
    "storeNextChange",
    "storeMerged",
    "notificationPermissionQuery",
    "notificationPermissionRequest",
    "notificationPermissionState",
    "notificationCheckPermissions",
    "notificationNotify",
    "notificationShow",
    "notificationBatch",
    "notificationCancel",
    "notificationPending",
    "notificationActive",
    "notificationRemoveActive",
    "notificationRegisterActionTypes",
    "notificationRegisterListener",
    "notificationRemoveListener",
    "notificationCreateChannel",
    "notificationDeleteChannel",
    "notificationListChannels",
    "linkOpen",
    "linkRevealItemInDir",
};

// Allowed by both the "default" and the "migrated" rights sets.
constexpr Names kCoreOperations = {
    "shellOpen",
    "appName",
    "appVersion",
    "appFrameworkVersion",
    "appIdentifier",
    "appBundleType",
    "appSupportsMultipleWindows",
    "appRegisterListener",
    "appRemoveListener",
    "eventListen",
    "eventUnlisten",
    "eventEmit",
    "eventEmitTo",
    "imageNew",
    "imageFromBytes",
    "imageFromPath",
    "imageRgba",
    "imageSize",
    "menuNew",
    "menuAppend",
    "menuPrepend",
    "menuInsert",
    "menuRemove",
    "menuRemoveAt",
    "menuItems",
    "menuGet",
    "menuPopup",
    "menuCreateDefault",
    "menuSetAsAppMenu",
    "menuSetAsWindowMenu",
    "menuSetAsWindowListMenu",
    "menuSetAsHelpMenu",
    "menuText",
    "menuSetText",
    "menuIsEnabled",
    "menuSetEnabled",
    "menuSetAccelerator",
    "menuIsChecked",
    "menuSetChecked",
    "menuSetIcon",
    "pathResolveDirectory",
    "pathResolveExecutable",
    "pathResolve",
    "pathNormalize",
    "pathJoin",
    "pathDirname",
    "pathExtname",
    "pathBasename",
    "pathIsAbsolute",
    "resourceClose",
    "trayNew",
    "trayGetById",
    "trayRemoveById",
    "traySetIcon",
    "traySetMenu",
    "traySetTooltip",
    "traySetTitle",
    "traySetVisible",
    "traySetTempDirPath",
    "traySetIconAsTemplate",
    "traySetIconWithAsTemplate",
    "traySetNativeIcon",
    "traySetNativeIconAsTemplate",
    "traySetShowMenuOnLeftClick",
    "traySetShowMenuOnRightClick",
    "trayShowMenu",
    "windowList",
    "windowScaleFactor",
    "windowInnerPosition",
    "windowOuterPosition",
    "windowInnerSize",
    "windowOuterSize",
    "windowIsFullscreen",
    "windowIsMinimized",
    "windowIsMaximized",
    "windowIsFocused",
    "windowIsDecorated",
    "windowIsResizable",
    "windowIsMaximizable",
    "windowIsMinimizable",
    "windowIsClosable",
    "windowIsVisible",
    "windowIsEnabled",
    "windowTitle",
    "windowCurrentMonitor",
    "windowPrimaryMonitor",
    "windowAvailableMonitors",
    "windowMonitorFromPoint",
    "windowCursorPosition",
    "windowTheme",
    "windowIsAlwaysOnTop",
    "windowActivityName",
    "windowSceneIdentifier",
    "windowInternalToggleMaximize",
};

// Operations of the same services that no rights set allows: they must be refused, not
// mistaken for unknown program commands.
constexpr Names kRefusedOperations = {
    "appShow",
    "appHide",
    "appExit",
    "appRestart",
    "appSetTheme",
    "appDefaultWindowIcon",
    "appSetDockVisibility",
    "linkOpenPath",
    "shellExecute",
    "shellSpawn",
    "shellKill",
    "shellStdinWrite",
    "windowCreate",
    "windowSetTitle",
    "windowSetSize",
    "windowSetMinSize",
    "windowSetMaxSize",
    "windowSetPosition",
    "windowCenter",
    "windowShow",
    "windowHide",
    "windowClose",
    "windowDestroy",
    "windowSetFocus",
    "windowMinimize",
    "windowUnminimize",
    "windowMaximize",
    "windowUnmaximize",
    "windowToggleMaximize",
    "windowSetFullscreen",
    "windowSetDecorations",
    "windowSetResizable",
    "windowSetAlwaysOnTop",
    "windowSetEnabled",
    "windowSetIcon",
    "windowSetCursorIcon",
    "windowSetCursorPosition",
    "windowStartDragging",
    "windowSetTheme",
    "windowRequestUserAttention",
    "windowSetSkipTaskbar",
    "webviewCreate",
    "webviewClose",
    "webviewNavigate",
    "webviewReload",
    "webviewPrint",
    "webviewSetSize",
    "webviewSetPosition",
    "webviewSetFocus",
    "webviewSetZoom",
    "webviewHide",
    "webviewShow",
    "webviewReparent",
    "webviewClearAllBrowsingData",
    "webviewList",
    "webviewPosition",
    "webviewSize",
    "webviewSetBackgroundColor",
    "webviewInternalToggleDevtools",
};

// Covers local pages by the window pattern "main" only; rightsSet records which set the grant
// belongs to and plays no part in admits.
AccessRights::Grant mainWindowGrant(const char* rightsSet) {
    return {.rightsSet = rightsSet, .local = true, .windowPatterns = {"main"}, .webviewPatterns = {}};
}

AccessRights buildResolvedRights() {
    std::map<std::string, std::vector<AccessRights::Grant>, std::less<>> grants;
    // Assignment replaces the whole list, so a name put in both lists would keep only the grants
    // from the second loop.
    for (const char* name : kServiceOperations) grants[name] = {mainWindowGrant("default")};
    // The two grants differ only in rightsSet, so the second lets in no caller that the first
    // would refuse.
    for (const char* name : kCoreOperations) grants[name] = {mainWindowGrant("default"), mainWindowGrant("migrated")};
    // Only refused names are needed here, as the constructor adds the rest. A name left out of all
    // three lists counts as a program command, not as a refused service operation.
    std::set<std::string, std::less<>> catalogue(kRefusedOperations.begin(), kRefusedOperations.end());
    return {std::move(grants), std::move(catalogue)};
}

}  // namespace

const AccessRights& resolvedAccessRights() {
    // Built on the first call, and initialised once even if several threads arrive together.
    static const AccessRights rights = buildResolvedRights();
    return rights;
}

}  // namespace ritmora
