#!/usr/bin/python3
# Reads Quorvel's dump through the accessibility layer (AT-SPI) as a screen reader does: starts
# the program (with its accessibility bridge on), opens a file with Alt+O, the path and Return
# typed by xdotool, checks the dump's role, name and text, then tabs to it, presses Page Down
# twice and checks the text of the scrolled page and that text-changed and text-caret-moved
# events arrived. Run inside a session D-Bus and an X display of the caller's.
# Usage: read_dump.py path/to/quorvel file_to_open
# Exit status: 0 when all holds, 1 with a message when something does not.
import os
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

DUMP_NAME = "Vidage hexadécimal"
# Qt 6.4 answers only the older get_text_at_offset, which Orca uses too; libatspi calls it deprecated.
warnings.filterwarnings("ignore", category=DeprecationWarning)


def fail(message):
    print(f"FAILED: {message}", flush=True)
    sys.exit(1)


def expected_text(data, first, lines=24):
    """The dump's text by its rule: offset, two blanks, codes, two blanks, characters, line end."""
    text = ""
    for start in range(first, min(len(data), first + 16 * lines), 16):
        line = data[start:start + 16]
        codes = " ".join(f"{b:02X}" for b in line)
        characters = "".join("." if b < 32 or b == 127 else bytes([b]).decode("cp1252") for b in line)
        text += f"{start:08X}  {codes}  {characters}\n"
    return text


def find(acc, role, name):
    if acc is None:
        return None
    if acc.get_role_name() == role and acc.get_name() == name:
        return acc
    for i in range(acc.get_child_count()):
        found = find(acc.get_child_at_index(i), role, name)
        if found is not None:
            return found
    return None


def find_app(name, program):
    for _ in range(150):
        if program.poll() is not None:
            fail(f"the program ended at start-up (status {program.returncode})")
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == name:
                return app
        time.sleep(0.2)
    fail(f"{name} never appeared on the accessibility bus")


def focused(acc):
    """Role and name of the objects that have the focus."""
    found = []
    if acc is None:
        return found
    if acc.get_state_set().contains(Atspi.StateType.FOCUSED):
        found.append(f"{acc.get_role_name()} {acc.get_name()!r}")
    for i in range(acc.get_child_count()):
        found += focused(acc.get_child_at_index(i))
    return found


def text_of(acc):
    return Atspi.Text.get_text(acc, 0, -1)


def wait_until(condition, what, seconds=15):
    end = time.time() + seconds
    while time.time() < end:
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        if condition():
            return
        time.sleep(0.1)
    if not what:
        sys.exit(1)
    fail(what)


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "80", *keys], check=True)


def focus_window(title):
    # No window manager gives a window the keyboard: it is given it by hand.
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title, "windowfocus", "--sync"],
                   check=True, timeout=20)


def main():
    quorvel, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        data = f.read()
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    program = subprocess.Popen([quorvel], env=environment)
    try:
        app = find_app("quorvel", program)
        wait_until(lambda: find(app, "text", DUMP_NAME) is not None,
                   f"no object with the role text and the name {DUMP_NAME!r}")
        dump = find(app, "text", DUMP_NAME)
        states = dump.get_state_set()
        for state in (Atspi.StateType.READ_ONLY, Atspi.StateType.MULTI_LINE):
            if not states.contains(state):
                fail(f"the dump is not {state.value_nick}")
        if text_of(dump) != "":
            fail(f"before any file the dump reads {text_of(dump)!r}")
        print(f"Dump found: role text, name {DUMP_NAME!r}, read-only, multi-line, empty.", flush=True)

        events = []

        def on_event(event):
            if event.source is not None and event.source.get_name() == DUMP_NAME:
                events.append((event.type, event.detail1))

        listener = Atspi.EventListener.new(on_event)
        for kind in ("object:text-changed:insert", "object:text-changed:delete", "object:text-caret-moved"):
            listener.register(kind)

        focus_window("^Quorvel$")
        time.sleep(0.5)
        key("alt+o")
        wait_until(lambda: app.get_child_count() > 1, "Alt+O brought up no dialog")
        time.sleep(0.5)
        subprocess.run(["xdotool", "type", "--delay", "20", path], check=True)
        key("Return")
        first_page = expected_text(data, 0)
        wait_until(lambda: text_of(dump) == first_page,
                   f"after the Open the dump reads {text_of(dump)[:160]!r}... not the file's first page")
        print(f"After Alt+O and {path}: the dump reads the file's first 24 lines.", flush=True)

        focus_window("^Quorvel:")  # the dialog gone, the keyboard goes back to the main window
        time.sleep(0.5)
        # Tab until the dump has the focus, as a user does: it comes after the buttons.
        for _ in range(8):
            key("Tab")
            try:
                wait_until(lambda: dump.get_state_set().contains(Atspi.StateType.FOCUSED), "", seconds=1)
                break
            except SystemExit:
                pass
        wait_until(lambda: dump.get_state_set().contains(Atspi.StateType.FOCUSED),
                   f"Tab did not reach the dump; the focus is on {focused(app)}")
        caret = Atspi.Text.get_caret_offset(dump)
        line = Atspi.Text.get_text_at_offset(dump, caret, Atspi.TextBoundaryType.LINE_START).content
        if line != first_page.split("\n")[0] + "\n":
            fail(f"with the focus the caret's line is {line!r}")
        print(f"Tab: the dump has the focus, the caret at {caret} on {line!r}.", flush=True)

        events.clear()
        key("Next", "Next")  # Page Down: the caret 20 lines down, then 20 more, which scrolls
        scrolled = expected_text(data, 640 - 22 * 16)
        wait_until(lambda: text_of(dump) == scrolled,
                   f"after Page Down the dump reads {text_of(dump)[:160]!r}...")
        wait_until(lambda: {"object:text-changed:insert", "object:text-caret-moved"} <= {kind for kind, _ in events},
                   f"after Page Down the events were {events}")
        caret = Atspi.Text.get_caret_offset(dump)
        line = Atspi.Text.get_text_at_offset(dump, caret, Atspi.TextBoundaryType.LINE_START).content
        if not line.startswith("00000280  "):
            fail(f"after Page Down the caret's line is {line!r}")
        print(f"Page Down: text-changed and text-caret-moved arrived ({len(events)} events); "
              f"the caret's line is {line.strip()!r}.", flush=True)
        return 0
    finally:
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()


if __name__ == "__main__":
    sys.exit(main())
