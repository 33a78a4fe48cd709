#pragma once

// The GTK, WebKit and GIO types the backend's headers name, declared as those libraries declare
// them, so that a header needs none of their includes. The names are theirs, reserved spelling
// and typedef included.
// NOLINTBEGIN(bugprone-reserved-identifier,modernize-use-using)
typedef struct _GCancellable GCancellable;
typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
// NOLINTEND(bugprone-reserved-identifier,modernize-use-using)
