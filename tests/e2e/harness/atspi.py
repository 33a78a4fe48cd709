"""Reads the app's accessibility tree over AT-SPI, as a screen reader would.

One JSON request a line on stdin, one JSON answer a line on stdout:
  {"cmd": "tree"}      the web document as nested {role, name, text?, states?, children?}
  {"cmd": "focused"}   the object in the document that holds the focus, or null
  {"cmd": "events"}    the events seen since the last request of this kind, oldest first
  {"cmd": "dialogs"}   the app's open dialog and alert windows, as {role, name, description?}
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = [
    "object:text-changed",
    "object:children-changed",
    "object:state-changed:focused",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:announcement",
]
# What a screen reader would say of an object, not the layout boxes around it.
KEPT_STATES = {"focused", "checked", "expanded", "invalid-entry", "required"}

seen = []


def text_of(node):
    """The object's own text, without the U+FFFC that stands for each child object."""
    try:
        if "Text" not in node.get_interfaces():
            return None
        text = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    except GLib.Error:
        return None
    text = text.replace("\ufffc", "").strip()
    return text or None


def describe(node):
    out = {"role": node.get_role_name(), "name": node.get_name() or ""}
    description = node.get_description()
    if description:
        out["description"] = description
    text = text_of(node)
    if text:
        out["text"] = text
    return out


def states_of(node):
    states = node.get_state_set()
    kept = sorted(state.value_nick for state in states.get_states() if state.value_nick in KEPT_STATES)
    return kept + ([] if states.contains(Atspi.StateType.SENSITIVE) else ["insensitive"])


def attributes_of(node):
    try:
        return node.get_attributes() or {}
    except GLib.Error:
        return {}


def walk(node, depth=0):
    out = describe(node)
    states = states_of(node)
    if states:
        out["states"] = states
    attributes = attributes_of(node)
    for key in ("level", "live", "container-live", "xml-roles"):
        if key in attributes:
            out.setdefault("attributes", {})[key] = attributes[key]
    children = []
    if depth < 60:
        for index in range(node.get_child_count()):
            child = node.get_child_at_index(index)
            if child is not None:
                children.append(walk(child, depth + 1))
    if children:
        out["children"] = children
    return out


def find_focused(node, depth=0):
    # The document itself counts as focused while the view has the focus, so the deepest wins.
    if depth < 60:
        for index in range(node.get_child_count()):
            child = node.get_child_at_index(index)
            found = None if child is None else find_focused(child, depth + 1)
            if found is not None:
                return found
    return node if node.get_state_set().contains(Atspi.StateType.FOCUSED) else None


def find_document(node, depth=0):
    if node is None or depth > 40:
        return None
    if node.get_role() == Atspi.Role.DOCUMENT_WEB:
        return node
    for index in range(node.get_child_count()):
        found = find_document(node.get_child_at_index(index), depth + 1)
        if found is not None:
            return found
    return None


def applications():
    desktop = Atspi.get_desktop(0)
    return [desktop.get_child_at_index(index) for index in range(desktop.get_child_count())]


def document():
    for app in applications():
        found = find_document(app)
        if found is not None:
            return found
    return None


DIALOG_ROLES = {Atspi.Role.DIALOG, Atspi.Role.ALERT}


def dialogs():
    # Read while the page may be gone, so an application that cannot answer is passed over.
    found = []
    for app in applications():
        try:
            windows = [app.get_child_at_index(index) for index in range(app.get_child_count())]
            found += [describe(window) for window in windows if window is not None and window.get_role() in DIALOG_ROLES]
        except GLib.Error:
            continue
    return found


def described_or_gone(node):
    # An object removed from the page may be gone by the time its event is read.
    try:
        return describe(node)
    except GLib.Error:
        return {"role": "gone", "name": ""}


def on_event(event):
    source = described_or_gone(event.source)
    # Whether the change happened inside a live region, which is what a screen reader speaks.
    live = attributes_of(event.source).get("container-live") if source["role"] != "gone" else None
    if live:
        source["attributes"] = {"container-live": live}
    record = {"type": event.type, "detail1": event.detail1, "source": source}
    if isinstance(event.any_data, str):
        record["data"] = event.any_data
    elif isinstance(event.any_data, Atspi.Accessible):
        record["data"] = described_or_gone(event.any_data)
    seen.append(record)


def answer(request):
    global seen
    cmd = request.get("cmd")
    if cmd == "tree":
        doc = document()
        return walk(doc) if doc is not None else None
    if cmd == "focused":
        doc = document()
        found = None if doc is None else find_focused(doc)
        return None if found is None else describe(found)
    if cmd == "events":
        out, seen = seen, []
        return out
    if cmd == "dialogs":
        return dialogs()
    raise ValueError(f"unknown request {cmd!r}")


def on_input(channel, _condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    try:
        reply = {"ok": True, "value": answer(json.loads(line))}
    except Exception as error:  # the test reads the reason; the reader goes on
        reply = {"ok": False, "reason": f"{type(error).__name__}: {error}"}
    sys.stdout.write(json.dumps(reply) + "\n")
    sys.stdout.flush()
    return True


Atspi.init()
listener = Atspi.EventListener.new(on_event)
for kind in EVENTS:
    listener.register(kind)

loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
sys.stdout.write(json.dumps({"ok": True, "value": "ready"}) + "\n")
sys.stdout.flush()
loop.run()
