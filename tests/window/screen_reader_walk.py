#!/usr/bin/python3
"""Reads the running Ambertrove window as a screen reader does, through the accessibility bus (AT-SPI):
presses sections, views and buttons by their names, finds the painted items by their labels and reads
their roles and values.

Usage: screen_reader_walk.py --parts screens[,explore] [--timeout SECONDS]

Each expectation belongs to a part; only the parts asked for are walked, so a part whose labels are not in
the program yet can be listed here and turned on later. Prints one line per step ("ok ...", "MISSING ...")
and ends with status 0 when every step of the asked parts passed, 1 when one failed, 2 when the program
never appeared on the bus.
"""

import argparse
import re
import sys
import time

import pyatspi

PRESS_NAMES = ("press", "click", "activate", "toggle")


class Walk:
    def __init__(self, timeout):
        self.timeout = timeout
        self.failures = []
        self.app = None

    # ---- the tree ----------------------------------------------------------------------------------------

    def find_app(self):
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                app = desktop.getChildAtIndex(index)
                if app is not None and (app.name or "").lower() == "ambertrove":
                    self.app = app
                    return True
            time.sleep(0.25)
        return False

    def nodes(self, root, limit=20000):
        """Every element under root, breadth first, skipping what is hidden."""
        queue = [root]
        seen = 0
        while queue and seen < limit:
            node = queue.pop(0)
            seen += 1
            yield node
            try:
                count = node.childCount
            except Exception:
                continue
            for index in range(count):
                try:
                    child = node.getChildAtIndex(index)
                except Exception:
                    continue
                if child is None:
                    continue
                try:
                    # Hidden pages are skipped; what is only scrolled out of view is read, as a reader does.
                    states = child.getState()
                    if not states.contains(pyatspi.STATE_VISIBLE) and child.getRole() != pyatspi.ROLE_FRAME:
                        continue
                except Exception:
                    continue
                queue.append(child)

    def matching(self, pattern):
        expression = re.compile(pattern)
        found = []
        for node in self.nodes(self.app):
            try:
                name = node.name or ""
            except Exception:
                continue
            if expression.search(name):
                found.append(node)
        return found

    def wait_for(self, pattern):
        deadline = time.monotonic() + self.timeout
        while True:
            found = self.matching(pattern)
            if found or time.monotonic() > deadline:
                return found
            time.sleep(0.3)

    # ---- steps -------------------------------------------------------------------------------------------

    def record(self, passed, text):
        print(("ok      " if passed else "MISSING ") + text, flush=True)
        if not passed:
            self.failures.append(text)

    def press(self, pattern, what=None, role=None):
        """Presses the first enabled element whose name matches (and, with `role`, of that role), through its
        press action, once there is one. Returns its name, or None."""
        what = what or pattern
        deadline = time.monotonic() + self.timeout
        while True:
            for node in self.matching(pattern):
                try:
                    if not node.getState().contains(pyatspi.STATE_ENABLED):
                        continue
                    if role is not None and node.getRoleName() != role:
                        continue
                    action = node.queryAction()
                    name = node.name
                except NotImplementedError:
                    continue
                for index in range(action.nActions):
                    if action.getName(index).lower() in PRESS_NAMES:
                        action.doAction(index)
                        self.record(True, "pressed " + what + ("" if role is None else " (a %s)" % role))
                        return name
            if time.monotonic() > deadline:
                self.record(False, "an enabled, pressable element named " + what +
                            ("" if role is None else " of role " + role))
                return None
            time.sleep(0.3)

    def expect_value(self, pattern, expected, what=None):
        """An element whose name matches and whose value (see value()) reads `expected`, once there is one."""
        what = what or pattern
        deadline = time.monotonic() + self.timeout
        while True:
            found = self.matching(pattern)
            values = [value(node) for node in found]
            if expected in values or time.monotonic() > deadline:
                self.record(expected in values, "%s reads the value %r (%d found, values %r)" %
                            (what, expected, len(found), values[:4]))
                return expected in values
            time.sleep(0.3)

    def expect(self, pattern, what=None, role=None, checked=None, count=1):
        """At least `count` elements whose names match; with `role`, of that role; with `checked`, exactly
        that many of them checked."""
        what = what or pattern
        found = self.wait_for(pattern)
        if role is not None:
            found = [node for node in found if node.getRoleName() == role]
        passed = len(found) >= count
        detail = "%d found" % len(found)
        if passed and checked is not None:
            marked = [node for node in found if node.getState().contains(pyatspi.STATE_CHECKED)]
            passed = len(marked) == checked
            detail += ", %d checked" % len(marked)
        self.record(passed, "%s (%s)" % (what, detail))
        return found


def value(node):
    """The value a reader hears, "Selected" on the chosen one of a set.

    Where the bridge passes a value's text (AT-SPI's Value interface has a Text property since 2.46) that is
    it. Qt 6.4's bridge does not: it exports QAccessible::Value through no interface at all (its Value
    interface carries the numbers of a QAccessibleValueInterface only, and an element with a value text
    has neither the Value nor the Text interface, nor an attribute for it). What it passes on, and what Orca
    speaks, is the state the application gives the same element: selected (or, for a check box, checked).
    That is read here as "Selected"."""
    try:
        text = getattr(node.queryValue(), "text", None)
        if text:
            return text
    except (NotImplementedError, AttributeError):
        pass
    try:
        states = node.getState()
    except Exception:
        return ""
    if states.contains(pyatspi.STATE_SELECTED) or states.contains(pyatspi.STATE_CHECKED):
        return "Selected"
    return ""


MONTHS = "(January|February|March|April|May|June|July|August|September|October|November|December)"
AGE_RANGES = "(Last 7 days|8\u201330 days|1\u20133 months|3\u201312 months|1\u20132 years|Over 2 years)"


def walk_screens(walk):
    """The painted lists of the screens: the duplicate cards' keep choices, the cleanup queue's remove
    buttons, the applications' rows."""
    walk.press(r"^Duplicates$", "the Duplicates section")
    walk.press(r"^Current scan$", "Current scan")
    # birthday.jpg is in Pictures/Family and again as Downloads/birthday (1).jpg: one group, one kept.
    keep = r"^Keep /.*/(Pictures/Family/birthday\.jpg|Downloads/birthday \(1\)\.jpg)$"
    choices = walk.expect(keep, "the keep choices of the birthday pictures", role="push button", count=2)
    kept = [node.name for node in choices if value(node) == "Selected"]
    walk.record(len(kept) == 1, "one keep choice reads the value 'Selected' (%r)" % kept)
    if kept:
        walk.expect_value("^" + re.escape(kept[0]) + "$", "Selected", "the kept copy")
    walk.press(r"^Add extras to Cleanup$", "Add extras to Cleanup on the card")
    walk.press(r"^Cleanup$", "the Cleanup section")
    walk.expect(r"^Remove birthday( \(1\))?\.jpg from Cleanup$", "the queued copy's remove button",
                role="push button")
    # A row list: the saved scan's row and its buttons, the menu button by its plain name.
    walk.press(r"^Snapshots$", "the Snapshots section")
    walk.press(r"^Save scan snapshots$", "Save scan snapshots (switched on)")
    walk.press(r"^Save current scan$", "Save current scan")
    walk.expect(r"^Delete saved snapshot$", "the saved scan's delete button", role="push button")
    walk.expect(r"^More$", "the saved scan's menu button", role="push button")
    # The applications in the home's Applications folder; the chosen row reads "Selected".
    walk.press(r"^Applications$", "the Applications section")
    walk.expect(r"^Notes$", "the Notes application's row", role="push button")
    walk.press(r"^Notes$", "the Notes application's row", role="push button")
    walk.expect_value(r"^Notes$", "Selected", "the chosen application's row")


def walk_explore(walk):
    """The explorer's painted views: folder cards, the chart's centre caption, the age map's month cells and
    the add buttons of the files it lists."""
    walk.press(r"^Explore$", "the Explore section")
    walk.press(r"^Folders$", "the Folders view")
    walk.expect(r"^Pictures, .+, 6 files$", "the Pictures folder card", role="push button")
    # Its default action opens the folder, as a click does.
    walk.press(r"^Pictures, .+, 6 files$", "the Pictures folder card", role="push button")
    walk.expect(r"^Holiday 2023, .+, 4 files$", "the opened folder's Holiday 2023 card", role="push button")
    walk.press(r"^Back$", "Back")
    walk.expect(r"^Documents, .+, 6 files$", "the home folder's cards again")
    # A real button inside a scrolling list: the ranked list's scope picker.
    walk.press(r"^Top Sizes$", "the Top Sizes view")
    walk.press(r"^Biggest files anywhere$", "the scope picker's Biggest files anywhere", role="push button")
    walk.expect_value(r"^Biggest files anywhere$", "Selected", "the chosen scope")
    walk.expect(r"^first-steps\.mp4, .+$", "the biggest file anywhere, in its row")
    walk.press(r"^Sunburst$", "the Sunburst view")
    walk.expect(r"^Highlighted item: .+, .+$", "the chart's centre caption")
    walk.press(r"^Age Map$", "the Age Map view")
    walk.expect("^" + AGE_RANGES + ", .+$", "the age bars", role="push button", count=6)
    walk.expect("^" + MONTHS + r" \d{4}, .+$", "a month cell")
    # The home folder holds nothing big and untouched: a month with files lists them instead.
    month = walk.press("^" + MONTHS + r" \d{4}, (?!0 bytes$).+$", "a month cell with files")
    if month:
        walk.expect_value("^" + re.escape(month) + "$", "Selected", "the chosen month cell")
    # Not the list's "Add all N matching files to Cleanup" (or its visible "Add N to Cleanup").
    walk.expect(r"^Add (?!all )(?![\d,]+ to Cleanup$).+ to Cleanup$", "a listed file's add button")


PARTS = {"screens": walk_screens, "explore": walk_explore}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--parts", default="screens")
    parser.add_argument("--timeout", type=float, default=20.0)
    arguments = parser.parse_args()
    walk = Walk(arguments.timeout)
    if not walk.find_app():
        print("MISSING the program on the accessibility bus", flush=True)
        return 2
    for part in [each for each in arguments.parts.split(",") if each]:
        if part not in PARTS:
            print("MISSING a part named " + part, flush=True)
            return 1
        PARTS[part](walk)
    return 1 if walk.failures else 0


if __name__ == "__main__":
    sys.exit(main())
