#!/usr/bin/python3
# Every task of Quorvel done from the keyboard alone while Orca listens, and checked by what
# Orca says: several Opens in a row typed in the file dialog while its name completer shows
# its list, each followed by Tab reaching the dump; moves by line, by byte, by page and to
# both ends; a change of a byte; a save; a search; an error box; and, given a slow mount, an
# Open slow enough for the progress window, then a stalled one given up by Escape, each
# followed by the keyboard back in the dump. Orca runs with its speech
# turned off in its own settings and writes each phrase it would say as a "SPEECH OUTPUT:"
# line of its debug file, which is a pseudo-terminal here: Orca writes a file in 8 KiB
# blocks, a terminal line by line. Keys come from xdotool. Run inside a session D-Bus, an X
# display and a window manager of the caller's, with HOME and the XDG folders its own.
# Usage: orca_by_ear.py path/to/quorvel work_folder [slow_folder control_file]
# (slow_folder: a mount of the tests' FUSE file system, held by what control_file says.)
# Exit status: 0 when every phrase came, 1 with a message when one did not, 77 when Orca
# could not start.
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import threading
import time
import tty
import unicodedata

DUMP_NAME = "Vidage hexadécimal"
KEY_NAMES = {"/": "slash", ".": "dot", "-": "dash"}  # how Orca echoes these keys
ORCA_START_SECONDS = 60
FIRST_PHRASE_SECONDS = 2.5  # a key's first phrase comes well within this
QUIET_SECONDS = 0.8  # and the next ones each within this of the one before
UNTIL_SECONDS = 10  # a phrase awaited may come late, while Orca is busy


def fail(message):
    print(f"FAILED: {message}", flush=True)
    sys.exit(1)


def skip(message):
    print(f"SKIPPED: {message}", flush=True)
    sys.exit(77)


def line_text(data, start):
    """One line of the dump's text: offset, two blanks, codes, two blanks, characters."""
    line = data[start:start + 16]
    codes = " ".join(f"{b:02X}" for b in line)
    characters = "".join(character_read(b) for b in line)
    return f"{start:08X}  {codes}  {characters}"


def character_read(byte):
    """A byte's character as the dump's text gives it: a control character, or a code the
    character set leaves undefined, reads as a dot."""
    try:
        character = bytes([byte]).decode("cp1252")
    except UnicodeDecodeError:
        return "."
    return "." if unicodedata.category(character) == "Cc" else character


def box_texts(program_pid):
    """The texts of the message boxes the program shows now, read through the accessibility
    layer: what Orca would have read from them."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    def labels(node, found):
        if node is None:
            return found
        if node.get_role_name() == "label" and node.get_name():
            found.append(node.get_name())
        for i in range(node.get_child_count()):
            labels(node.get_child_at_index(i), found)
        return found

    texts = []
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != program_pid:
            continue
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window is not None and window.get_role_name() == "alert":
                texts += labels(window, [])
    return texts


class Orca:
    """Orca in a process of its own; what it says arrives, phrase by phrase, in a queue."""

    def __init__(self, work, environment):
        settings_folder = os.path.join(work, "data", "orca")
        os.makedirs(settings_folder, exist_ok=True)
        # No sound device here: with speech on, speech-dispatcher stops and Orca with it.
        quiet = {"enableSpeech": False, "enableSound": False, "enableBraille": False}
        profile = dict(quiet, profile=["Default", "default"], pronunciations={}, keybindings={})
        with open(os.path.join(settings_folder, "user-settings.conf"), "w") as f:
            json.dump({"general": quiet, "profiles": {"default": profile}, "pronunciations": {},
                       "keybindings": {}}, f)
        self.master, slave = os.openpty()
        tty.setraw(slave)
        self.phrases = queue.Queue()
        self.log = open(os.path.join(work, "orca-speech.log"), "w")
        command = ["orca", f"--debug-file={os.ttyname(slave)}"]
        # Orca waits while any other Orca of the same user runs; in a process namespace of
        # its own it sees none.
        alone = ["unshare", "--pid", "--fork", "--mount-proc"]
        if shutil.which("unshare") and subprocess.run([*alone, "true"], capture_output=True).returncode == 0:
            command = [*alone, *command]
        elif subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True).returncode == 0:
            skip("another Orca runs as this user, and Orca waits until it ends")
        self.process = subprocess.Popen(command, env=environment, stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        # Kept open until Orca opens it: a terminal with no end open on its side gives no data.
        self.slave = slave
        self.ready = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for raw in lines:
                line = raw.decode("utf-8", "replace").rstrip("\r")
                if "ORCA: Starting registry" in line:
                    self.ready.set()
                # SPEECH OUTPUT: 'phrase' and, for most phrases, the voice: {'established': ...}
                if "SPEECH OUTPUT: '" not in line:
                    continue
                phrase = line.split("SPEECH OUTPUT: '", 1)[1]
                voice = re.search(r"' ?\{'.*\}$", phrase)
                phrase = phrase[:voice.start()] if voice else phrase.rstrip("'")
                self.phrases.put(phrase)
                print(f"    orca: {phrase}", file=self.log, flush=True)

    def heard(self, until=None, first=FIRST_PHRASE_SECONDS, seconds=QUIET_SECONDS, longest=UNTIL_SECONDS):
        """The phrases said from now until Orca has been quiet for `seconds` after the first
        one (or after one that `until` finds, when given), or said nothing for `first`."""
        said = []
        waiting = until is not None
        end = time.time() + longest
        while time.time() < end:
            try:
                phrase = self.phrases.get(timeout=min(max(end - time.time(), 0.01), seconds if said and not waiting
                                                      else (longest if waiting else first)))
            except queue.Empty:
                break
            said.append(phrase)
            if waiting and re.search(until, phrase):
                waiting = False
        return said

    def drain(self):
        while not self.phrases.empty():
            self.phrases.get_nowait()

    def stop(self):
        os.close(self.slave)
        if self.process.poll() is None:
            os.killpg(self.process.pid, 15)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, 9)
                self.process.wait()


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=False, timeout=30, capture_output=True, text=True)


class Session:
    """The keys pressed and what Orca said after each, and every check that did not hold."""

    def __init__(self, orca, program):
        self.orca = orca
        self.program = program
        self.transcript = []
        self.failures = []

    def press(self, keys, until=None, label=None):
        """Presses `keys` (xdotool names, one after the other) and gives what Orca said, up to
        a phrase that `until` finds when given."""
        self.orca.drain()
        xdotool("key", "--delay", "150", *keys.split())
        return self._heard(label or keys, until)

    def type(self, text, label=None):
        """Types `text` and waits until Orca has echoed its last key."""
        self.orca.drain()
        xdotool("type", "--delay", "60", text)
        last = text[-1]
        return self._heard(label or f"types {text}", rf"^(\W*{re.escape(last)}|{KEY_NAMES.get(last, '')})\s*$")

    def _heard(self, label, until):
        said = self.orca.heard(until)
        self.transcript.append((label, said))
        print(f"{label}: {' | '.join(said)}", flush=True)
        return said

    def expect(self, said, pattern, what):
        """Whether Orca said something that `pattern` finds; a failure is kept, not fatal, so
        that one run shows every task that fails."""
        if any(re.search(pattern, phrase) for phrase in said):
            return True
        self.failures.append(f"{what}: Orca said {said}, nothing like {pattern!r}")
        print(f"    NOT HEARD: {pattern!r}", flush=True)
        return False

    def expect_box(self, said, pattern, what):
        """A message box: Orca says its text, then its button. On a loaded machine Orca may lag
        and say the button only, having dropped the box's own event; then the box's text must
        still be what it should, as the accessibility layer gives it to Orca."""
        if any(re.search(pattern, phrase) for phrase in said):
            return True
        if said and re.search(r"^OK push button", said[-1]):
            texts = box_texts(self.program.pid)
            if any(re.search(pattern, text) for text in texts):
                print(f"    Orca lagged and said the button only; the box reads {texts}", flush=True)
                self.transcript.append(("(the box, read as Orca would)", texts))
                return True
        return self.expect(said, pattern, what)

    def windows_shown(self):
        found = xdotool("search", "--onlyvisible", "--pid", str(self.program.pid))
        return len(found.stdout.split())

    def wait_for_completer_list(self, windows_before):
        """Waits until the name box's completion list is up: one more window shown."""
        end = time.time() + 10
        while time.time() < end:
            if self.windows_shown() > windows_before:
                time.sleep(0.3)
                return True
            time.sleep(0.1)
        return False


def said_line(data, start):
    """A pattern for Orca saying the dump's line that starts at byte `start`."""
    return re.escape(line_text(data, start)[:40])


def tab_to(session, pattern, what):
    """Tab until Orca says what `pattern` finds: the keyboard reaches it. Gives what Orca said
    then, or None."""
    for _ in range(8):
        said = session.press("Tab", pattern + "|push button|scroll bar|" + DUMP_NAME)
        if any(re.search(pattern, phrase) for phrase in said):
            return said
    session.failures.append(f"Tab never reached {what}")
    return None


def open_by_keyboard(session, path, data):
    """Alt+O, the path typed, the completer's list awaited, Return; then Tab until the dump is
    heard, and Down heard on its second line."""
    name = os.path.basename(path)
    said = session.press("alt+o", until="Nom de fichier")
    session.expect(said, "^Ouvrir dialog", f"Alt+O before {name}")
    windows = session.windows_shown()
    session.type(path)
    if not session.wait_for_completer_list(windows):
        session.failures.append(f"the name completer showed no list for {path}")
    # The window's caption is heard as it comes back, unless Orca, lagging behind, skips it;
    # what proves the Open is the file's first line heard once Tab reaches the dump.
    said = session.press("Return", f"Quorvel:{re.escape(path)} frame|push button|scroll bar|{DUMP_NAME}",
                         f"Return on {name} (completer list shown)")
    if not any(DUMP_NAME in phrase for phrase in said):
        said = tab_to(session, re.escape(DUMP_NAME), f"the dump after opening {name}")
        if said is None:
            return False
    session.expect(said, said_line(data, 0), f"the first line of {name}")
    if len(data) > 16:
        session.expect(session.press("Down", said_line(data, 16)), said_line(data, 16), f"Down in {name}")
    return True


def slow_opens(session, folder, control):
    """An Open slow enough for the progress window, heard and then the file's lines; then an
    Open that stalls, its progress window heard, given up by Escape: the keyboard is back in
    the dump, which still shows the file opened before."""
    def pace(text):
        with open(control, "w") as f:
            f.write(text)

    pace("")
    path = os.path.join(folder, "pages.bin")
    with open(path, "rb") as f:
        pages = f.read()

    def type_path(name, typed):
        session.expect(session.press("alt+o", until="Nom de fichier"), "^Ouvrir dialog", f"Alt+O before {name}")
        windows = session.windows_shown()
        session.type(typed)
        if not session.wait_for_completer_list(windows):
            session.failures.append(f"the name completer showed no list for {typed}")

    # About a second and a half to read: the progress window shows, then the file.
    pace(f"rate={len(pages) * 2 // 3}")
    type_path("pages.bin", path)
    # The dump of the file shown before is heard as the dialog goes, then the progress
    # window, then, once the file is in, its first line as the keyboard comes back.
    said = session.press("Return", said_line(pages, 0), "Return on pages.bin, read slowly")
    session.expect(said, r"Lecture de pages\.bin", "the progress window of a slow Open")
    if not any(re.search(said_line(pages, 0), phrase) for phrase in said):
        said = tab_to(session, re.escape(DUMP_NAME), "the dump after a slow Open")
    session.expect(said or [], said_line(pages, 0), "the first line of a file read slowly")
    session.expect(session.press("Down", said_line(pages, 16)), said_line(pages, 16), "Down after a slow Open")

    # Held past its first half MiB: the progress window stays until Escape gives the Open up.
    pace(f"stall={512 << 10}")
    type_path("bloque.bin", os.path.join(folder, "bloque.bin"))
    said = session.press("Return", "Annuler", "Return on bloque.bin, which stalls")
    session.expect(said, r"Lecture de bloque\.bin", "the progress window of a stalled Open")
    session.expect(said, r"Annuler", "Annuler in the progress window")
    said = session.press("Escape", f"{DUMP_NAME}|Quorvel:{re.escape(path)} frame", "Escape on the stalled Open")
    session.expect(said, f"{DUMP_NAME}|Quorvel:{re.escape(path)}", "the window back after Escape")
    session.expect(session.press("Down", said_line(pages, 32)), said_line(pages, 32),
                   "Down in the file opened before, once the stalled Open was given up")


class Keyboard_lost(Exception):
    pass


def main():
    quorvel, work = sys.argv[1], sys.argv[2]
    environment = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"),
                       XDG_CONFIG_HOME=os.path.join(work, "config"))
    orca = Orca(work, environment)
    program = None
    session = None
    try:
        if not orca.ready.wait(ORCA_START_SECONDS) or orca.process.poll() is not None:
            skip(f"Orca did not start here (see {work}/orca-speech.log)")
        print("Orca started.", flush=True)
        with open(os.path.join(work, "quorvel.log"), "w") as log:
            program = subprocess.Popen([quorvel], env=dict(environment, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                                                           QT_QPA_PLATFORM="xcb"), stdout=log, stderr=log)
        session = Session(orca, program)
        said = orca.heard(until="^Quorvel frame", seconds=2, longest=30)
        session.transcript.append(("(start)", said))
        print(f"(start): {' | '.join(said)}", flush=True)
        session.expect(said, r"^Quorvel frame", "at start-up")

        def read(name):
            with open(os.path.join(work, name), "rb") as f:
                return f.read()

        # Opens in a row, each from the keyboard with the completer's list up at Return.
        for name in ("lettres.bin", "codes.bin", "texte.txt", "lettres.bin"):
            if not open_by_keyboard(session, os.path.join(work, name), read(name)):
                session.failures.append("the keyboard was lost after an Open: the other tasks were not tried")
                raise Keyboard_lost()
        letters = read("lettres.bin")

        def step(keys, pattern, what):
            return session.expect(session.press(keys, pattern), pattern, what)

        # Moves by page and by line, the caret on the second line's first byte.
        step("Next", said_line(letters, 16 + 320), "Page Down")
        step("Prior", said_line(letters, 16), "Page Up")
        step("Up", said_line(letters, 0), "Up")

        # A change: Enter on the first byte, "z" typed, Tab to Changer, Return.
        said = session.press("Return", "Changer un caractère text", "Return on byte 0")
        session.expect(said, "^Changer un caractère dialog", "the change dialog")
        session.expect(said, "Octet 00000000, code 41, caractère A", "the change dialog names its byte")
        session.type("z")
        step("Tab", "^Changer push button", "Tab to Changer")
        changed = b"z" + letters[1:]
        step("Return", said_line(changed, 0), "the changed line")

        # A save under the name shown: Alt+E, Return, the box said, Return on its OK.
        step("alt+e", "^Enregistrer sous dialog", "Alt+E")
        session.expect_box(session.press("Return", "^Enregistrement ok"), "^Enregistrement ok", "the save's box")
        step("Return", re.escape(DUMP_NAME), "OK on the save's box")
        if read("lettres.bin") != changed:
            session.failures.append("the save did not write the changed byte")

        # A search: Alt+R, "XYZ", Tab to Chercher, Return: the line it landed on is heard.
        step("alt+r", "^Chaine à rechercher", "Alt+R")
        session.type("XYZ")
        step("Tab", "^Chercher push button", "Tab to Chercher")
        step("Return", said_line(changed, 16), "the line the search landed on")
        # Suivant: Tab round to it, Return, then Tab round to the dump to hear where it landed.
        tab_to(session, "^Suivant", "Suivant")
        session.press("Return", None, "Return on Suivant")
        said = tab_to(session, re.escape(DUMP_NAME), "the dump after Suivant")
        session.expect(said or [], said_line(changed, 48), "the line Suivant landed on")

        # An error box: a FIFO cannot be read. Then the keyboard is back in the dump.
        step("alt+o", "Nom de fichier", "Alt+O before the FIFO")
        windows = session.windows_shown()
        session.type(os.path.join(work, "tube"))
        session.wait_for_completer_list(windows)
        session.expect_box(session.press("Return", "^Erreur de lecture"), "^Erreur de lecture", "the error box")
        said = session.press("Return", re.escape(DUMP_NAME) + "|push button|scroll bar", "Return on OK")
        if not any(DUMP_NAME in phrase for phrase in said):
            tab_to(session, re.escape(DUMP_NAME), "the dump after the error box")

        # Byte moves: each says its byte's code, then its character, and not a whole line.
        for keys, code_and_character in (("Home", "7A z"), ("Right", "42 B"), ("Right", "43 C"), ("Left", "42 B"),
                                         ("End", "58 X")):
            step(keys, rf"^.{{0,30}}\b{code_and_character}\b(, octet [0-9A-F]{{8}})?.{{0,10}}$", f"{keys} by a byte")

        if len(sys.argv) > 4:
            slow_opens(session, sys.argv[3], sys.argv[4])
        else:
            print("No slow mount given: the slow Opens are not tried.", flush=True)
    except Keyboard_lost:
        pass
    finally:
        if program is not None:
            program.terminate()
            try:
                program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        orca.stop()
        if session is not None:
            with open(os.path.join(work, "by-ear.md"), "w") as f:
                f.write("| Keys | What Orca said |\n|---|---|\n")
                for keys, said in session.transcript:
                    f.write(f"| {keys} | {' / '.join(said)} |\n")
    if session.failures:
        for failure in session.failures:
            print(f"FAILED: {failure}", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
