#!/usr/bin/env python3
"""Reads and presses what a running program shows, through the desktop's accessibility
bus (AT-SPI), as a screen reader would.

    drive-window.py APPLICATION STEP...

APPLICATION is the accessible name of the application (a Qt program's application
name). Each STEP is one of
    texts         print the name and text of every object of its windows, one per line
    press:NAME    run the first action of the showing object named NAME (a button, a
                  menu item); mnemonic ampersands do not count
    wait:TEXT     wait until an object whose name or text contains TEXT shows
    key:KEY       type KEY (F1, Up, Down, Return, Escape or one letter) into the window
                  that has the keyboard; a popup menu's items are reached this way, as
                  Qt does not show them on the bus
Every step waits up to 30 seconds for what it needs. Exits 1 with a message when a step
fails. Run it in the program's session bus with the accessibility bus started.
"""
import sys
import time

import pyatspi

TIMEOUT = 30.0
KEYSYMS = {"F1": 0xFFBE, "Up": 0xFF52, "Down": 0xFF54, "Return": 0xFF0D, "Escape": 0xFF1B}


def texts_of(node):
    texts = []
    try:
        if node.name:
            texts.append(node.name)
    except Exception:
        return texts
    try:
        text = node.queryText()
        content = text.getText(0, text.characterCount)
        if content and content not in texts:
            texts.append(content)
    except Exception:
        pass
    return texts


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for index in range(count):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        try:
            if app is not None and app.name == name and app.childCount > 0:
                return app
        except Exception:
            continue
    return None


def until(what, probe):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        result = probe()
        if result:
            return result
        time.sleep(0.3)
    raise SystemExit(f"drive-window.py: {what} did not show within {TIMEOUT:.0f} s")


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    name = sys.argv[1]
    app = until(f"a window of {name!r}", lambda: application(name))
    for step in sys.argv[2:]:
        if step == "texts":
            lines = until("any text", lambda: [t for node in walk(app) for t in texts_of(node)])
            print("\n".join(lines), flush=True)
        elif step.startswith("press:"):
            wanted = step[len("press:"):]

            def find():
                for node in walk(app):
                    if showing(node) and any(t.replace("&", "") == wanted for t in texts_of(node)):
                        try:
                            action = node.queryAction()
                        except NotImplementedError:
                            continue
                        if action.nActions > 0:
                            return action
                return None

            until(f"a control named {wanted!r}", find).doAction(0)
        elif step.startswith("wait:"):
            wanted = step[len("wait:"):]
            until(f"the text {wanted!r}",
                  lambda: any(wanted in t for node in walk(app) if showing(node) for t in texts_of(node)))
        elif step.startswith("key:"):
            key = step[len("key:"):]
            keysym = KEYSYMS.get(key, ord(key) if len(key) == 1 else None)
            if keysym is None:
                raise SystemExit(f"drive-window.py: unknown key {key!r}")
            time.sleep(0.5)   # let a menu that just opened take the keyboard
            pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
        else:
            raise SystemExit(f"drive-window.py: unknown step {step!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
