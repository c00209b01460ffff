#!/usr/bin/python3
# How long the window takes to answer while an Open and a Save run on a slow mount, as a
# person and the desktop see it. Started by answer_during_work.sh (beside this file), which
# gives it an X display, a session D-Bus and the slowed mount.
#
# The window's answer is timed as a screen reader's question and the desktop's "is it still
# there" are: a request that only the window's own thread can answer (the main window's
# extents, asked through AT-SPI, which keeps no copy of them), asked every 100 ms from the
# Return that starts the work. Then Escape is pressed in the progress window (Annuler) and
# timed until that window is gone and the window answers again.
# Usage: answer_during_work.py QUORVEL FILE_ON_THE_MOUNT LOCAL_FILE SAVED_ON_THE_MOUNT SECONDS SHOT
import os
import statistics
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

program, slow_file, local_file, saved, seconds, shot = sys.argv[1:7]
seconds = float(seconds)


def fail(message):
    if shot:
        subprocess.run(["import", "-window", "root", f"{shot}-failed.png"], check=False)
    print(f"FAILED: {message}", flush=True)
    sys.exit(1)


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True).stdout.split()


environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
quorvel = subprocess.Popen([program], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def windows(name):
    return xdotool("search", "--all", "--onlyvisible", "--pid", str(quorvel.pid), "--name", name)


def wait_for(what, test, longest=20.0):
    end = time.monotonic() + longest
    while time.monotonic() < end:
        found = test()
        if found:
            return found
        time.sleep(0.02)
    fail(f"no {what} after {longest} s")


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == quorvel.pid:
            return app
    return None


def progress_window(app):
    """The progress window while it shows: a dialog of the program's named by its work."""
    for i in range(app.get_child_count()):
        child = app.get_child_at_index(i)
        if child is not None and child.get_role() == Atspi.Role.DIALOG and child.get_name().endswith("…"):
            states = child.get_state_set()
            if states.contains(Atspi.StateType.SHOWING):
                return child
    return None


def answer_ms(frame):
    start = time.monotonic()
    frame.get_extents(Atspi.CoordType.SCREEN)
    return (time.monotonic() - start) * 1000


def choose(keys, path):
    """Presses the command's keys in the main window and types `path` into its file dialog."""
    window = windows("^Quorvel")[0]
    xdotool("windowactivate", "--sync", window)
    xdotool("key", keys)
    wait_for("file dialog", lambda: windows("^(Ouvrir|Enregistrer)"))
    time.sleep(0.5)
    xdotool("type", "--delay", "0", path)
    time.sleep(0.3)
    xdotool("key", "Return")


def run_work(app, frame, keys, path, what):
    """Starts an Open or a Save of `path` through its dialog, times the answers, then Annuler."""
    choose(keys, path)
    started = time.monotonic()
    answers = []
    dialog = None
    while time.monotonic() - started < seconds:
        answers.append(answer_ms(frame))
        if dialog is None:
            Atspi.Accessible.clear_cache(app)
            dialog = progress_window(app)
            if dialog is not None:
                shown_after = time.monotonic() - started
        time.sleep(0.1)
    if dialog is None:
        fail(f"no progress window during the {what}")
    if shot:
        subprocess.run(["import", "-window", "root", f"{shot}-{what}.png"], check=False)
    xdotool("key", "Escape")
    pressed = time.monotonic()
    wait_for("end of the progress window", lambda: progress_window(app) is None or None)
    gone = time.monotonic()
    answers_after = answer_ms(frame)
    print(f"{what}: answer median {statistics.median(answers):.1f} ms, max {max(answers):.1f} ms "
          f"over {len(answers)} questions in {seconds:.0f} s; progress window after {shown_after * 1000:.0f} ms; "
          f"Escape to Annuler done {(gone - pressed) * 1000:.0f} ms (then answered in {answers_after:.1f} ms)",
          flush=True)


try:
    wait_for("main window", lambda: windows("^Quorvel$"))
    app = wait_for("program on the accessibility bus", application)
    frame = app.get_child_at_index(0)
    time.sleep(2)
    run_work(app, frame, "alt+o", slow_file, "Open")
    title = xdotool("getwindowname", windows("^Quorvel")[0])
    if "Quorvel:" in " ".join(title):
        fail("the Open given up still changed the caption")
    # A document of the same size opened at full speed, then saved onto the slow mount.
    choose("alt+o", local_file)
    wait_for("local file opened", lambda: windows("^Quorvel:"), longest=120)
    time.sleep(1)
    # Enregistrer waits for a change: the first byte's code clicked, Z typed, Changer.
    window = windows("^Quorvel:")[0]
    xdotool("mousemove", "--window", window, "65", "5", "click", "1")
    wait_for("change dialog", lambda: len(windows(".")) > 1 or None)
    time.sleep(0.5)
    xdotool("type", "Z")
    xdotool("key", "alt+c")
    wait_for("change dialog closed", lambda: len(windows(".")) == 1 or None)
    run_work(app, frame, "alt+e", saved, "Save")
finally:
    quorvel.terminate()
    quorvel.wait()
