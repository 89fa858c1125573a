#!/usr/bin/python3
"""Reads the running Ambertrove window as a screen reader does, through the accessibility bus (AT-SPI):
presses sections, views and buttons by their names, finds the painted items by their labels and reads
their roles and values.

Usage: screen_reader_walk.py --parts screens[,explore][,menus][,plain] [--timeout SECONDS]

Each expectation belongs to a part; only the parts asked for are walked, so a part whose labels are not in
the program yet can be listed here and turned on later. Prints one line per step ("ok ...", "MISSING ...")
and ends with status 0 when every step of the asked parts passed, 1 when one failed, 2 when the program
never appeared on the bus.
"""

import argparse
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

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

    def listen(self, kind):
        """Starts keeping the sources of the events of `kind` ("object:state-changed:focused")."""
        heard = []

        def keep(event):
            if event.detail1:
                heard.append(event.source)

        pyatspi.Registry.registerEventListener(keep, kind)
        return heard

    @staticmethod
    def pump(seconds=0.0):
        """Lets the events that arrived reach their listeners."""
        deadline = time.monotonic() + seconds
        context = GLib.MainContext.default()
        while True:
            while context.pending():
                context.iteration(False)
            if time.monotonic() >= deadline:
                return
            time.sleep(0.05)

    def until(self, condition):
        """Lets the events that arrive reach their listeners until `condition()` holds; whether it did within
        the walk's timeout."""
        deadline = time.monotonic() + self.timeout
        while True:
            self.pump()
            if condition():
                return True
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)

    @staticmethod
    def key(combination):
        """A key as the keyboard gives it (XTEST), to the window that has the keyboard."""
        subprocess.run(["xdotool", "key", "--clearmodifiers", combination], check=True)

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

    def expect(self, pattern, what=None, role=None, checked=None, count=1, described=None):
        """At least `count` elements whose names match; with `role`, of that role; with `described`, whose
        descriptions match that pattern; with `checked`, exactly that many of them checked."""
        what = what or pattern
        found = self.wait_for(pattern)
        if role is not None:
            found = [node for node in found if node.getRoleName() == role]
        if described is not None:
            found = [node for node in found if re.search(described, node.description or "")]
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
    # birthday.jpg is in Pictures/Family and again as Downloads/birthday (1).jpg: one group, a list named
    # by it, whose copies are radio buttons named by their paths, the kept one checked.
    walk.expect(r"^2 copies of birthday( \(1\))?\.jpg, .+ each$", "the birthday pictures' group", role="list")
    keep = r"^/.*/(Pictures/Family/birthday\.jpg|Downloads/birthday \(1\)\.jpg)(, kept)?$"
    choices = walk.expect(keep, "the keep choices of the birthday pictures", role="radio button", count=2,
                          checked=1)
    kept = [node.name for node in choices if node.getState().contains(pyatspi.STATE_CHECKED)]
    walk.record(len(kept) == 1 and kept[0].endswith(", kept"),
                "the checked keep choice is named as the kept copy (%r)" % kept)
    walk.press(r"^Add extras to Cleanup$", "Add extras to Cleanup on the card")
    walk.press(r"^Cleanup$", "the Cleanup section")
    walk.expect(r"^Remove birthday( \(1\))?\.jpg from Cleanup$", "the queued copy's remove button",
                role="push button")
    # A row list, named: the saved scan's row described by what it shows, and its buttons named with the
    # scan they act on ("Browse — robin from 3/1/2024, 12:00 PM"); the Before's own button read as the
    # Before, selected.
    walk.press(r"^Snapshots$", "the Snapshots section")
    walk.press(r"^Save scan snapshots$", "Save scan snapshots (switched on)")
    walk.press(r"^Save current scan$", "Save current scan")
    scan = r" — .+ from .+$"
    walk.expect(r"^Saved scans$", "the saved scans' list", role="list")
    walk.expect(r"^Delete saved snapshot" + scan, "the saved scan's delete button", role="push button")
    walk.expect(r"^More" + scan, "the saved scan's menu button", role="push button")
    walk.expect(r".", "the saved scan's row, described by its time, size and files", role="list item",
                described=r"^Saved .+, .+, [\d,]+ files?, in .+$")
    walk.press(r"^Select Before" + scan, "the saved scan's Select Before", role="push button")
    walk.expect_value(r"^Before" + scan, "Selected", "the chosen Before's button")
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


def role_name(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def open_menus(walk):
    """The popup menus the application shows now, each with its items."""
    menus = []
    for index in range(walk.app.childCount):
        child = walk.app.getChildAtIndex(index)
        if child is not None and child.getRole() in (pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU):
            items = [child.getChildAtIndex(i) for i in range(child.childCount)]
            menus.append((child, [item for item in items if item is not None]))
    return menus


def item_menu(walk, heard, what, canvas_pattern, canvas_role, move_key, menu_key, expected_item):
    """Gives a painted canvas the keyboard, moves to an item, opens its menu with `menu_key` and reads it:
    a menu on the bus, its items named, the keyboard on its first item, and a reader told so (the sources
    of the focus events go into `heard`)."""
    canvases = [node for node in walk.wait_for(canvas_pattern) if role_name(node) == canvas_role]
    walk.record(bool(canvases), "%s, a %s named %s" % (what, canvas_role, canvas_pattern))
    if not canvases:
        return
    # Taking the keyboard is answered after the events it raised were sent: those are here once pumped.
    canvases[0].queryComponent().grabFocus()
    walk.pump()
    before = len(heard)
    walk.key(move_key)
    moved = walk.until(lambda: any(role_name(source) != canvas_role for source in heard[before:]))
    walk.record(moved, "%s: %s moves the keyboard onto an item, and a reader is told (heard %r)" %
                (what, move_key, [source.name for source in heard[before:]][:4]))
    del heard[:]
    walk.key(menu_key)
    deadline = time.monotonic() + walk.timeout
    menus = []
    while not menus and time.monotonic() < deadline:
        walk.pump(0.2)
        menus = [(menu, items) for menu, items in open_menus(walk)
                 if any(item.name == expected_item for item in items)]
    walk.record(bool(menus), "%s: the menu %s opens is on the bus with %r" % (what, menu_key, expected_item))
    if not menus:
        return
    menu, items = menus[0]
    chosen = [item for item in items if item.getRole() != pyatspi.ROLE_SEPARATOR]
    unnamed = [index for index, item in enumerate(chosen) if not (item.name or "").strip()]
    walk.record(not unnamed and len(chosen) >= 3,
                "%s: its %d items are named (%s)" % (what, len(chosen), " | ".join(item.name for item in chosen)))
    first = next((item for item in chosen if item.getState().contains(pyatspi.STATE_ENABLED)), None)
    focused = [item.name for item in chosen if item.getState().contains(pyatspi.STATE_FOCUSED)]
    walk.record(first is not None and focused == [first.name],
                "%s: the keyboard is on its first item %r (focused: %r)" %
                (what, first.name if first else None, focused))
    walk.until(lambda: first is not None and first.name in
               [source.name for source in heard if role_name(source) == "menu item"])
    told = [source.name for source in heard if role_name(source) == "menu item"]
    walk.record(first is not None and first.name in told,
                "%s: a reader was told the keyboard is on %r (heard %r)" %
                (what, first.name if first else None, told[:4]))
    walk.key("Escape")
    deadline = time.monotonic() + walk.timeout
    while open_menus(walk) and time.monotonic() < deadline:
        time.sleep(0.2)
    walk.record(not open_menus(walk), "%s: Escape closes the menu" % what)


def walk_menus(walk):
    """The menu that the Menu key or Shift+F10 opens on a painted item: a folder card and a mark of the chart."""
    # Listening from the start: the program learns of a new listener by a message of its own.
    heard = walk.listen("object:state-changed:focused")
    walk.press(r"^Explore$", "the Explore section")
    walk.press(r"^Folders$", "the Folders view")
    walk.expect(r"^Pictures, .+, 6 files$", "the Pictures folder card", role="push button")
    item_menu(walk, heard, "the folder grid", r"^Folders$", "list", "Right", "shift+F10", "Add to Cleanup")
    walk.press(r"^Sunburst$", "the Sunburst view")
    walk.expect(r"^Highlighted item: .+, .+$", "the chart's centre caption")
    item_menu(walk, heard, "the chart", r"^Sunburst — .+$", "chart", "Down", "Menu", "Add to Cleanup")


MARKUP = re.compile(r"<\s*/?\s*(p|br|b|i|u|span|div|qt|html|body|font|a)\b[^>]*>|&(amp|lt|gt|quot|nbsp|#\d+);",
                    re.IGNORECASE)


def shown(walk, pattern, role):
    """Whether an element of `role` whose name matches is shown, with what it holds when it is a list or a
    table."""
    for node in walk.matching(pattern):
        try:
            if node.getRoleName() == role and (role not in ("list", "table") or node.childCount > 0):
                return True
        except Exception:
            continue
    return False


def walk_plain(walk):
    """Every name and description a reader reads, on the explorer's views and the sections, is plain text."""
    # Each screen with its own element, which is there once the screen shows what it holds.
    screens = [(r"^Explore$", r"^Folders$", r"^Folders$", "list"),
               (None, r"^Table$", r"^Table$", "table"),
               (None, r"^Top Sizes$", r"^Top Sizes$", "list"),
               (None, r"^Age Map$", r"^Bytes by last-modified month$", "list"),
               (r"^Duplicates$", None, r"^Duplicates$", "label"),
               (r"^Cleanup$", None, r"^Cleanup$", "filler")]
    for section, view, element, role in screens:
        if section:
            walk.press(section, "the %s section" % section.strip("^$"))
        if view:
            walk.press(view, "the %s view" % view.strip("^$"))
        if not walk.until(lambda: shown(walk, element, role)):
            walk.record(False, "the screen's %s named %s" % (role, element))
            continue
        read = 0
        found = []
        for node in walk.nodes(walk.app):
            try:
                texts = [node.name or "", node.description or ""]
            except Exception:
                continue
            read += 1
            found.extend(text for text in texts if MARKUP.search(text))
        where = (view or section).strip("^$")
        walk.record(read > 50 and not found,
                    "%s: %d elements read, no name or description is markup (%r)" % (where, read, found[:3]))


PARTS = {"screens": walk_screens, "explore": walk_explore, "menus": walk_menus, "plain": walk_plain}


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
