#include "platform/gtk/page_bridge.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

#include "app/local_origin.h"
#include "assets/embedded_files.h"
#include "bridge/dispatcher.h"
#include "bridge/message_parts.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_loop.h"
#include "store/serial_queue.h"
#include "store/store_limits.h"

namespace ritmora::gtk {
namespace {

constexpr const char* kBridgeWorld = "ritmora";
constexpr const char* kHandlerName = "ritmora";

struct BridgeTarget {
    const Dispatcher& dispatcher;
    SerialQueue& calls;
    WebKitWebView* view;  // the signal dies with the view's content manager
    std::string windowLabel;
    // A message as large as the store may be arrives in parts, joined here on the main loop.
    MessageParts parts{kMaxStoreFileBytes};
};

// One pending answer; it is created and destroyed on the main loop only.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(GObjectPtr<JSCContext>::retain(context)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { webkit_script_message_reply_unref(reply_); }

    void answer(bool ok, const std::string& text) {
        expectMainLoop("a page call's reply");
        if (!ok) return webkit_script_message_reply_return_error_message(reply_, text.c_str());
        auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context_.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply_, value.get());
    }

private:
    WebKitScriptMessageReply* reply_;
    GObjectPtr<JSCContext> context_;
};

std::string replaceOnce(std::string_view text, std::string_view placeholder, std::string_view value) {
    std::string out(text);
    if (const auto at = out.find(placeholder); at != std::string::npos) out.replace(at, placeholder.size(), value);
    return out;
}

// `world` is null for the page's own world.
void addScript(WebKitUserContentManager* scripts, const char* source, const char* world) {
    constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    constexpr auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    const GOwned<WebKitUserScript, webkit_user_script_unref> script(
        world ? webkit_user_script_new_for_world(source, frames, time, world, nullptr, nullptr)
              : webkit_user_script_new(source, frames, time, nullptr, nullptr));
    webkit_user_content_manager_add_script(scripts, script.get());
}

Reply replyFor(WebKitScriptMessageReply* reply, JSCContext* context) {
    // Raw in the reply, which may die on any thread; owned by the main-loop task, which dies
    // on the main thread whether it runs or comes too late and is dropped.
    auto* pending = new PendingReply(reply, context);
    // Values go back as JSON text; the relay hands it to the page unparsed.
    return Reply([pending](bool ok, std::string text) {
        onMainLoop(
            [owned = std::shared_ptr<PendingReply>(pending), ok, text = std::move(text)] { owned->answer(ok, text); });
    });
}

gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto& target = *static_cast<BridgeTarget*>(data);
    Reply answer = replyFor(reply, jsc_value_get_context(message));
    if (!jsc_value_is_string(message)) {
        answer.reject("invalid message: not a JSON string");
        return TRUE;
    }
    const char* uri = webkit_web_view_get_uri(target.view);
    CallerInfo caller{
        .isLocalPage = uri && isLocalPage(uri),
        .windowLabel = target.windowLabel,
        .webviewLabel = target.windowLabel,
    };
    // A habit list with years of history takes milliseconds to parse, which the main loop
    // must not spend; one queue keeps the calls in the order the page made them. The engine's
    // copy of a whole message goes to the queue as it is; a large one comes in parts, whose
    // joined text goes instead, so no single message holds up the main loop.
    auto text = std::make_shared<const GCharPtr>(jsc_value_to_string(message));
    const auto queue = [&](auto owner, std::string_view whole) {
        target.calls.post([&dispatcher = target.dispatcher, owner = std::move(owner), whole, caller = std::move(caller),
                           answer = std::move(answer)] { dispatcher.dispatch(whole, caller, answer); });
    };
    const std::string_view received(text->get());
    switch (target.parts.take(received)) {
        case MessageParts::Outcome::Whole:
            queue(std::move(text), received);
            break;
        case MessageParts::Outcome::Pending:
            answer.resolve();
            break;
        case MessageParts::Outcome::Complete: {
            auto joined = std::make_shared<const std::string>(target.parts.complete());
            const std::string_view whole(*joined);
            queue(std::move(joined), whole);
            break;
        }
        case MessageParts::Outcome::Refused:
            answer.reject("invalid message: a part that does not follow, or a call too large");
            break;
    }
    return TRUE;
}

}  // namespace

void addBridgeScripts(WebKitUserContentManager* scripts, const std::string& runKey, bool automation) {
    const std::string relay = replaceOnce(replaceOnce(pageScript("bridge-relay.js"), "@RUN_KEY@", runKey),
                                          "@AUTOMATION@", automation ? "true" : "false");
    addScript(scripts, relay.c_str(), kBridgeWorld);
    addScript(scripts, pageScript("bridge.js").data(), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(scripts, kHandlerName, kBridgeWorld);
}

void connectBridge(WebKitWebView* view, const Dispatcher& dispatcher, SerialQueue& calls, std::string windowLabel) {
    auto* target = new BridgeTarget{dispatcher, calls, view, std::move(windowLabel)};
    const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
    g_signal_connect_data(
        webkit_web_view_get_user_content_manager(view), signal.c_str(), G_CALLBACK(onMessage), target,
        [](gpointer data, GClosure*) { delete static_cast<BridgeTarget*>(data); }, GConnectFlags{});
}

void addPageScript(WebKitUserContentManager* scripts, const char* source) { addScript(scripts, source, nullptr); }

}  // namespace ritmora::gtk
