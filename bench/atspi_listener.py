#!/usr/bin/python3
"""An accessibility client on the session's AT-SPI bus, as a screen reader is:
it listens to every object, window and focus event of every application and,
as a reader does, asks an added child or a focused object for its name. On
SIGTERM it prints how many events it heard. Needs python3-pyatspi (the
system's python3, where the package installs its bindings)."""
import signal

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

heard = 0


def on_event(event):
    global heard
    heard += 1
    if event.type.startswith("object:children-changed") or event.type.startswith("focus"):
        source = event.any_data if event.type.startswith("object:children-changed") else event.source
        try:
            if source is not None:
                source.get_name()
        except GLib.Error:
            pass


def stop():
    print(f"events heard: {heard}", flush=True)
    Atspi.event_quit()
    return False


listener = Atspi.EventListener.new(on_event)
for kind in ("object:", "window:", "focus:"):
    listener.register(kind)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, stop)
print("listening", flush=True)
Atspi.event_main()
