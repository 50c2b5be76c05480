#!/usr/bin/env python3
"""The screen checker on small hand-made dumps: each fault it must find, and the layouts it must
leave alone."""
import contextlib
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "uicheck.py")
sys.path.insert(0, HERE)
import uicheck  # noqa: E402  (the checker's own folder, added above)
ENGLISH = "[Info]\nLanguage=English\n[String]\nQuadrix.Snapshot=Snapshot\nMain.Tour & Task=Tour & Task\n" \
          "Channel=Channel\nHint=Notice\n"


def rect(x, y, w, h):
    return {"x": x, "y": y, "w": w, "h": h}


def widget(id, parent, kind, r, text="", cls=None, **more):
    w = {"id": id, "parent": parent, "class": cls or kind, "name": "w%d" % id, "kind": kind, "rect": r,
         "visible": r, "text": text, "tooltip": "", "cut": False, "enabled": True}
    w.update(more)
    return w


def window(*widgets, title="Lumora"):
    root = widget(0, -1, "widget", rect(0, 0, 400, 300), cls="QDialog")
    return {"windows": [{"class": "QDialog", "name": "d", "title": title, "x": 0, "y": 0, "w": 400, "h": 300,
                         "widgets": [root] + list(widgets)}]}


def message_box(kind, icon):
    """A message box of that kind showing that icon."""
    dump = window(widget(1, 0, "label", rect(60, 20, 231, 81), "Done."), widget(2, 0, "button", rect(220, 100, 75, 23), "OK"))
    dump["windows"][0].update({"class": "CInformation", "messageKind": kind, "icon": icon})
    return dump


def with_main(dialog_class, x, y, w, h, *main_widgets):
    """A main window at 100,100 1024x768 (with those widgets) and another window at the given place."""
    main = {"class": "FatherTabWidget", "name": "FatherTabWidget", "title": "Lumora", "x": 100, "y": 100,
            "w": 1024, "h": 768,
            "widgets": [widget(0, -1, "widget", rect(100, 100, 1024, 768), cls="FatherTabWidget")] + list(main_widgets)}
    other = {"class": dialog_class, "name": "d", "title": "Lumora", "x": x, "y": y, "w": w, "h": h,
             "widgets": [widget(0, -1, "widget", rect(x, y, w, h), cls=dialog_class)]}
    return {"windows": [main, other]}


def on_screen(dump, x, y, w, h):
    """The same dump with the screen each of its windows lies on."""
    for window in dump["windows"]:
        window["screen"] = rect(x, y, w, h)
    return dump


def stacked(*windows, tips=()):
    """Windows given as (class, x, y, w, h, widgets, more) from the bottom up: each lies above
    those before it. The first is the main window."""
    out = []
    for i, (cls, x, y, w, h, widgets, more) in enumerate(windows):
        entry = {"class": cls, "name": cls, "title": "Lumora", "x": x, "y": y, "w": w, "h": h,
                 "above": list(range(i)), "widgets": [widget(0, -1, "widget", rect(x, y, w, h), cls=cls)] + list(widgets)}
        entry.update(more)
        out.append(entry)
    dump = {"windows": out}
    if tips:
        dump["tooltips"] = list(tips)
    return dump


MAIN = ("FatherTabWidget", 100, 100, 1024, 768, [], {})


def results_under(upper_class, **more):
    """The search results with their download buttons, and another window over their right end."""
    results = ("CSeachResultsDialog", 300, 200, 600, 400,
               [widget(1, 0, "button", rect(820, 300, 24, 24), "", icon=True),
                widget(2, 0, "button", rect(820, 340, 24, 24), "", icon=True)], {})
    return stacked(MAIN, results, (upper_class, 700, 250, 400, 300, [], more))


def tip(text, x, y, owner):
    return {"text": text, "x": x, "y": y, "w": 60, "h": 20, "owner": owner}


def header(sections):
    """A table with a header whose sections are given as (text, width, cut, elided, tip)."""
    parts, x = [], 10
    for text, width, cut, elided, tip_text in sections:
        parts.append({"text": text, "rect": rect(x, 10, width, 24), "visible": rect(x, 10, width, 24), "cut": cut,
                      "elided": elided, "tip": tip_text})
        x += width
    return window(widget(1, 0, "view", rect(10, 10, 380, 200), cls="QTableWidget"),
                  widget(2, 1, "header", rect(10, 10, 380, 24), cls="QHeaderView", sections=parts))


class UiCheck(unittest.TestCase):
    def run_check(self, dump):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "d.json")
            ini = os.path.join(tmp, "English.ini")
            with open(path, "w") as f:
                json.dump(dump, f)
            with open(ini, "w") as f:
                f.write(ENGLISH)
            # In this process: the cases are many, and a new interpreter for each is slow on a busy machine.
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                status = uicheck.main([CHECK, "check", path, ini])
            return status, out.getvalue()

    def test_faults_found(self):
        cases = [
            ("overlapping buttons", window(widget(1, 0, "button", rect(10, 10, 80, 24), "OK"),
                                           widget(2, 0, "button", rect(60, 10, 80, 24), "Cancel")), "overlaps"),
            ("clock over a deeper slider", window(widget(1, 0, "label", rect(300, 0, 60, 20), "12:00:00"),
                                                  widget(2, 0, "widget", rect(0, 10, 400, 200)),
                                                  widget(3, 2, "slider", rect(320, 12, 48, 16))), "overlaps"),
            ("cut label", window(widget(1, 0, "label", rect(10, 10, 30, 20), "Device Configuration", cut=True)), "cut"),
            ("blank button", window(widget(1, 0, "button", rect(10, 10, 20, 20), blank=True, icon=False)), "neither"),
            ("empty combo", window(widget(1, 0, "combo", rect(10, 10, 90, 22), count=0)), "empty combo"),
            ("spin box with blank step buttons", window(widget(1, 0, "spin", rect(10, 10, 120, 22), arrowsBlank=True)),
             "without step arrows"),
            ("raw tooltip", window(widget(1, 0, "button", rect(10, 10, 20, 20), icon=True, tooltip="Quadrix.Snapshot")), "raw key"),
            ("raw key of an unknown text", window(widget(1, 0, "label", rect(10, 10, 200, 20), "Quadrix.Not listed")), "raw key"),
            ("raw menu entry", window(widget(1, 0, "menu", rect(10, 10, 200, 80), items=["Main.Tour & Task"])), "raw key"),
            ("raw key without an area", window(widget(1, 0, "label", rect(10, 10, 200, 20), "Hint")), "raw key"),
            ("cut tab", window(widget(1, 0, "tabbar", rect(0, 0, 400, 30),
                                      tabs=[{"text": "Device Configuration", "rect": rect(0, 0, 92, 30), "cut": True}])), "tab title cut"),
            ("tab cut short without its tool tip", window(widget(1, 0, "tabbar", rect(0, 0, 400, 30), tabs=[
                {"text": "Device Setup", "tooltip": "", "elided": True, "cut": True, "rect": rect(0, 0, 100, 30)}])),
             "tab title cut"),
            ("tab under a drawn button", window(widget(1, 0, "tabbar", rect(0, 0, 400, 30),
                                                       tabs=[{"text": "Log", "rect": rect(300, 0, 92, 30)}]),
                                                widget(2, 0, "painted", rect(370, 5, 30, 22))), "overlaps"),
            ("raw window title", window(title="Main.Tour & Task"), "window title"),
            ("disabled field with the editable fill", window(
                widget(1, 0, "edit", rect(10, 10, 120, 22), cls="QLineEdit", fill="#1b1d21"),
                widget(2, 0, "edit", rect(10, 40, 120, 22), cls="QLineEdit", fill="#1b1d21", enabled=False)),
             "disabled field looks editable"),
            ("placeholder under the eye", window(
                widget(1, 0, "edit", rect(10, 10, 240, 40), placeholder="Remembered password", cut=True)),
             "placeholder cut or covered"),
            ("faint check boxes in a table's rows", window(
                widget(1, 0, "view", rect(10, 10, 300, 200), cls="CPortTable", indicatorContrast=1.08)),
             "check boxes of its rows hardly stand out"),
            ("faint unticked check box", window(
                widget(1, 0, "button", rect(10, 10, 200, 20), "Log in automatically", indicatorContrast=1.1)),
             "hardly stands out"),
            ("masked buttons sharing a quarter", window(
                widget(1, 0, "button", rect(10, 10, 100, 100), icon=True, mask=[rect(10, 10, 60, 100)]),
                widget(2, 0, "button", rect(10, 10, 100, 100), icon=True, mask=[rect(40, 10, 70, 100)])), "overlaps"),
            ("dialog past the main window's right edge", with_main("CSeachResultsDialog", 700, 300, 600, 400),
             "beyond the main window"),
            ("dialog above the main window", with_main("CTimeClipDialog", 300, 60, 200, 120), "beyond the main window"),
            ("download list past its screen's edge", on_screen(with_main("CDownloadDialog", 900, 300, 600, 400), 0, 0, 1280, 800),
             "beyond its screen"),
            ("dialog past the main window on a known screen", on_screen(with_main("CTimeClipDialog", 1000, 300, 200, 120),
                                                                         0, 0, 1280, 800), "beyond the main window"),
            ("floating window over the whole main window", with_main("CEMapDlg", 100, 100, 1024, 768),
             "covers the whole main window"),
            ("notice over a page's button", with_main("CHintDialog", 700, 560, 420, 300,
                                                      widget(1, 0, "button", rect(1010, 830, 100, 24), "Recover")),
             "notice covers"),
            ("buttons below the dialog's bottom edge", window(widget(1, 0, "button", rect(220, 281, 75, 23), "Back up",
                                                                     visible=rect(220, 281, 75, 19))),
             "cut off by the window's edge"),
            ("success shown with the warning triangle", message_box("success", "warning"), "shows the warning icon"),
            ("warning shown with the information icon", message_box("warning", "information"),
             "shows the information icon"),
            ("error without an icon", message_box("error", "other"), "shows the other icon"),
            ("question shown with the warning triangle", message_box("question", "warning"),
             "a question message shows the warning icon"),
            ("tree row cut at its end", window(widget(1, 0, "view", rect(10, 10, 230, 200), elide="end", entries=[
                {"text": "Car park level two, north-east ramp", "tip": "Car park level two, north-east ramp",
                 "cut": True, "rect": rect(10, 10, 230, 18)}])), "row text cut"),
            ("tree row cut in the middle without its tool tip", window(widget(1, 0, "view", rect(10, 10, 230, 200),
                                                                              elide="middle", entries=[
                {"text": "Car park level two, north-east ramp", "tip": "", "cut": True,
                 "rect": rect(10, 10, 230, 18)}])), "row text cut"),
            ("headings cut at both ends", header([("Window", 40, True, False, ""), ("Device name", 60, True, False, "")]),
             "heading cut: 'Window'"),
            ("heading cut short without its tool tip", header([("Device name", 60, True, True, "")]), "heading cut"),
            ("heading cut short, another text in its tool tip", header([("Duration", 40, True, True, "Stay")]),
             "heading cut"),
            ("cell cut without its tool tip", window(widget(1, 0, "view", rect(10, 10, 300, 200), cutCells=[
                {"text": "NVR-Main car park level two", "row": 0, "column": 1, "tip": False}])),
             "cell text cut without its tool tip"),
            ("faint unticked radio button", window(
                widget(1, 0, "button", rect(10, 10, 120, 20), "Record", radio=True, indicatorState="unticked",
                       indicatorContrast=1.15)), "unticked radio button hardly stands out"),
            ("faint ticked check box", window(
                widget(1, 0, "button", rect(10, 10, 120, 20), "Handle", indicatorState="ticked",
                       indicatorContrast=2.63)), "ticked check box hardly stands out"),
            ("download list over the results' buttons", results_under("CDownLoadDialog"),
             "window covers button#w1"),
            ("notice over a dialog's buttons", results_under("CHintDialog"), "notice covers"),
            ("notice over the playback time bar", with_main("CHintDialog", 722, 600, 402, 260,
                                                            widget(1, 0, "slider", rect(330, 780, 790, 40),
                                                                   cls="CQuadrixTimeBar")), "notice covers"),
            ("title row tool tip over the menu it opened", stacked(
                MAIN, ("QMenu", 900, 140, 160, 120, [], {"popup": True}), tips=[tip("User", 905, 150, 0)]),
             "tool tip 'User' lies over QMenu"),
            ("title row tool tip over the dialog it opened", stacked(
                MAIN, ("CSystemConfig", 324, 184, 800, 600, [widget(1, 0, "button", rect(1100, 190, 18, 18))],
                       {"modal": True}), tips=[tip("Settings", 1080, 186, 0)]), "lies over CSystemConfig"),
        ]
        for name, dump, expected in cases:
            with self.subTest(name):
                status, out = self.run_check(dump)
                self.assertEqual(status, 1, out)
                self.assertIn(expected, out)

    def test_finished_screens_pass(self):
        cases = [
            ("side by side", window(widget(1, 0, "button", rect(10, 10, 80, 24), "OK"),
                                    widget(2, 0, "button", rect(92, 10, 80, 24), "Cancel"))),
            ("child inside its parent", window(widget(1, 0, "combo", rect(10, 10, 120, 24), "One", count=2),
                                               widget(2, 1, "edit", rect(12, 12, 100, 20)))),
            ("touching by two pixels", window(widget(1, 0, "label", rect(10, 10, 80, 20), "Name"),
                                              widget(2, 0, "edit", rect(88, 10, 80, 20)))),
            ("empty label over a field", window(widget(1, 0, "edit", rect(10, 10, 200, 30)),
                                                widget(2, 0, "label", rect(10, 10, 30, 30)))),
            ("icon inside a field", window(widget(1, 0, "edit", rect(10, 10, 200, 30)),
                                           widget(2, 0, "button", rect(180, 15, 20, 20), icon=False, blank=False))),
            ("translated texts and a dotted address", window(widget(1, 0, "label", rect(10, 10, 200, 20), "Snapshot"),
                                                             widget(2, 0, "label", rect(10, 40, 200, 20), "127.0.10.3"),
                                                             widget(3, 0, "label", rect(10, 70, 200, 20), "NVR-Main CH10"))),
            ("sectors of a round pad", window(
                widget(1, 0, "button", rect(10, 10, 100, 100), icon=True, mask=[rect(10, 10, 50, 100), rect(60, 10, 1, 40)]),
                widget(2, 0, "button", rect(10, 10, 100, 100), icon=True, mask=[rect(60, 10, 50, 100)]))),
            ("hidden by its ancestors", window(widget(1, 0, "button", rect(10, 10, 80, 24), "OK"),
                                               widget(2, 0, "button", rect(10, 10, 80, 24), "Gone", visible=rect(0, 0, 0, 0)))),
            ("spin boxes with arrows, without buttons, from an older dump", window(
                widget(1, 0, "spin", rect(10, 10, 120, 22), arrowsBlank=False),
                widget(2, 0, "spin", rect(10, 40, 120, 22)))),
            ("blank spin box hidden by its ancestors", window(
                widget(1, 0, "spin", rect(10, 10, 120, 22), arrowsBlank=True, visible=rect(0, 0, 0, 0)))),
            ("disabled field greyed, another class alike", window(
                widget(1, 0, "edit", rect(10, 10, 120, 22), cls="QLineEdit", fill="#1b1d21"),
                widget(2, 0, "edit", rect(10, 40, 120, 22), cls="QLineEdit", fill="#2b2f35", enabled=False),
                widget(3, 0, "combo", rect(10, 70, 120, 22), "NVR", cls="QComboBox", count=1, fill="#1b1d21",
                       enabled=False))),
            ("typed text over a placeholder that would not fit", window(
                widget(1, 0, "edit", rect(10, 10, 240, 40), "admin", placeholder="Remembered password"))),
            ("clear check boxes in a tree's rows", window(
                widget(1, 0, "view", rect(10, 10, 300, 200), cls="CUsertreewidget", indicatorContrast=5.2))),
            ("clear unticked check box", window(
                widget(1, 0, "button", rect(10, 10, 200, 20), "Log in automatically", indicatorContrast=4.2))),
            ("dialog on the main window", with_main("CSeachResultsDialog", 400, 300, 600, 400)),
            ("download list beside the main window, on its screen", on_screen(
                with_main("CDownloadDialog", 600, 300, 600, 400), 0, 0, 1280, 800)),
            ("dialog filling the main window", with_main("CTaskEditDialog", 100, 100, 1024, 768)),
            ("menu past the main window's edge", with_main("QMenu", 1000, 700, 200, 300)),
            ("floating window over the middle of the main window", with_main("CEMapDlg", 202, 177, 819, 614)),
            ("notice over a page's picture, above its buttons", with_main(
                "CHintDialog", 700, 200, 420, 300, widget(1, 0, "widget", rect(330, 188, 790, 450)),
                widget(2, 0, "button", rect(1010, 830, 100, 24), "Recover"))),
            ("rows of a scrolled view beyond the edge", window(
                widget(1, 0, "widget", rect(10, 10, 380, 280), cls="QScrollArea"),
                widget(2, 1, "widget", rect(10, 10, 380, 280), cls="QWidget", name="qt_scrollarea_viewport"),
                widget(3, 2, "button", rect(20, 250, 80, 100), "Restore", visible=rect(20, 250, 80, 40)))),
            ("tree row cut in the middle, its whole text in its tool tip", window(
                widget(1, 0, "view", rect(10, 10, 230, 200), elide="middle", entries=[
                    {"text": "Car park level two, north-east ramp", "tip": "Car park level two, north-east ramp",
                     "cut": True, "rect": rect(10, 10, 230, 18)}]))),
            ("success with the information icon", message_box("success", "information")),
            ("information with the information icon", message_box("information", "information")),
            ("error with the warning triangle", message_box("error", "warning")),
            ("question with the question mark", message_box("question", "question")),
            ("a heading that is its own key's English text", window(
                widget(1, 0, "header", rect(10, 10, 300, 24), items=["Channel"], sections=[]))),
            ("tab title cut short with its tool tip", window(widget(1, 0, "tabbar", rect(0, 0, 400, 30), tabs=[
                {"text": "Device Setup", "tooltip": "Device Setup", "elided": True, "cut": True,
                 "rect": rect(0, 0, 100, 30)}]))),
            ("headings that fit, and one cut short with its tool tip", header(
                [("Window", 80, False, False, ""), ("Device name", 60, True, True, "Device name")])),
            ("cell cut short with its tool tip", window(widget(1, 0, "view", rect(10, 10, 300, 200), cutCells=[
                {"text": "NVR-Main car park level two", "row": 0, "column": 1, "tip": True}]))),
            ("clear radio buttons and check boxes, both states", window(
                widget(1, 0, "button", rect(10, 10, 120, 20), "Record", radio=True, indicatorState="unticked",
                       indicatorContrast=4.5),
                widget(2, 0, "button", rect(10, 40, 120, 20), "Handle", indicatorState="ticked",
                       indicatorContrast=3.2))),
            ("a message over the dialog that asked", results_under("CInformation", modal=True)),
            ("a list opened from a combo box over a dialog", results_under("QComboBoxPrivateContainer", popup=True)),
            ("a dialog under another's buttons", stacked(
                MAIN, ("CDownLoadDialog", 700, 250, 400, 300, [], {}),
                ("CSeachResultsDialog", 300, 200, 600, 400, [widget(1, 0, "button", rect(820, 300, 24, 24), icon=True)],
                 {}))),
            ("a dialog beside another's buttons", stacked(
                MAIN, ("CSeachResultsDialog", 300, 200, 600, 400,
                       [widget(1, 0, "button", rect(820, 300, 24, 24), icon=True)], {}),
                ("CDownLoadDialog", 300, 620, 600, 200, [], {}))),
            ("a disabled button under a dialog", stacked(
                MAIN, ("CSeachResultsDialog", 300, 200, 600, 400,
                       [widget(1, 0, "button", rect(820, 300, 24, 24), icon=True, enabled=False)], {}),
                ("CDownLoadDialog", 700, 250, 400, 300, [], {}))),
            ("a dialog over the main window's buttons", stacked(
                (MAIN[0], 100, 100, 1024, 768, [widget(1, 0, "button", rect(500, 400, 80, 24), "Search")], {}),
                ("CSeachResultsDialog", 300, 200, 600, 400, [], {}))),
            ("a tool tip over its own dialog and over the main window", stacked(
                MAIN, ("CSystemConfig", 324, 184, 800, 600, [], {"modal": True}),
                tips=[tip("Browse", 600, 400, 1), tip("Settings", 150, 120, 0)])),
        ]
        for name, dump in cases:
            with self.subTest(name):
                status, out = self.run_check(dump)
                self.assertEqual(status, 0, out)
                self.assertEqual(out, "")

    def test_message_kind_told(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "d.json")
            with open(path, "w") as f:
                json.dump(message_box("success", "information"), f)
            done = subprocess.run([sys.executable, CHECK, "kind", path], capture_output=True, text=True, timeout=60)
            self.assertEqual((done.returncode, done.stdout), (0, "success information\n"))
            with open(path, "w") as f:
                json.dump(window(), f)
            done = subprocess.run([sys.executable, CHECK, "kind", path], capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 1)

    def test_tab_found_by_text_or_picture_title(self):
        text_tab = {"text": "Devices", "data": "", "rect": rect(100, 0, 100, 30)}
        picture_tab = {"text": "", "data": "Devices", "rect": rect(200, 0, 100, 70)}
        other = {"text": "Device", "data": "", "rect": rect(0, 0, 100, 30)}
        cases = [
            ("text", [other, text_tab], 0, "150 15"),
            ("picture title", [other, picture_tab], 0, "250 35"),
            ("only a similar title", [other], 1, ""),
        ]
        for name, tabs, status, out in cases:
            with self.subTest(name):
                dump = window(widget(1, 0, "tabbar", rect(0, 0, 400, 70), tabs=tabs))
                with tempfile.TemporaryDirectory() as tmp:
                    path = os.path.join(tmp, "d.json")
                    with open(path, "w") as f:
                        json.dump(dump, f)
                    done = subprocess.run([sys.executable, CHECK, "tab", path, "Devices"], capture_output=True,
                                          text=True, timeout=60)
                self.assertEqual(done.returncode, status, done.stdout)
                self.assertEqual(done.stdout.strip(), out)

    def test_tab_beyond_the_shown_bar_is_told_apart(self):
        # A bar 200 wide shows two tabs; the third lies past its end, where the list button is drawn.
        tabs = [{"text": "", "data": "Events", "rect": rect(0, 0, 100, 70)},
                {"text": "Devices", "data": "", "rect": rect(100, 0, 100, 70)},
                {"text": "", "data": "Live View 1", "rect": rect(200, 0, 100, 70)},
                {"text": "Log", "data": "", "rect": rect(150, 0, 100, 70)}]
        cases = [
            ("shown picture tab", "Events", 0, "50 35"),
            ("shown text tab", "Devices", 0, "150 35"),
            ("beyond the bar", "Live View 1", 3, "QDialog"),
            ("centre past the end", "Log", 3, "QDialog"),
            ("not on any bar", "Playback", 1, ""),
        ]
        dump = window(widget(1, 0, "tabbar", rect(0, 0, 200, 68), tabs=tabs))
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "d.json")
            with open(path, "w") as f:
                json.dump(dump, f)
            for name, title, status, out in cases:
                with self.subTest(name):
                    done = subprocess.run([sys.executable, CHECK, "tabshown", path, title], capture_output=True,
                                          text=True, timeout=60)
                    self.assertEqual(done.returncode, status, done.stdout)
                    self.assertEqual(done.stdout.strip(), out)
                    # The plain search still finds every tab, shown or not.
                    found = subprocess.run([sys.executable, CHECK, "tab", path, title], capture_output=True,
                                           text=True, timeout=60)
                    self.assertEqual(found.returncode, 1 if status == 1 else 0)

    def run_query(self, dump, *args):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "d.json")
            with open(path, "w") as f:
                json.dump(dump, f)
            done = subprocess.run([sys.executable, CHECK, args[0], path] + list(args[1:]), capture_output=True,
                                  text=True, timeout=60)
        return done.returncode, done.stdout.strip()

    def test_tab_close_from_either_end(self):
        # Three tabs on a bar 250 wide: the third lies past the shown part, its close button unseen.
        tabs = [{"text": "Events", "data": "", "rect": rect(100, 100, 100, 30)},
                {"text": "Log", "data": "", "rect": rect(200, 100, 100, 30)},
                {"text": "Users", "data": "", "rect": rect(300, 100, 100, 30)}]
        main = {"class": "FatherTabWidget", "name": "FatherTabWidget", "title": "Lumora", "x": 100, "y": 100,
                "w": 1024, "h": 768,
                "widgets": [widget(0, -1, "widget", rect(100, 100, 1024, 768), cls="FatherTabWidget"),
                            widget(1, 0, "tabbar", rect(100, 100, 250, 30), tabs=tabs),
                            widget(2, 1, "button", rect(180, 108, 14, 14)),
                            widget(3, 1, "button", rect(280, 108, 14, 14)),
                            widget(4, 1, "button", rect(380, 108, 14, 14), visible=rect(0, 0, 0, 0))]}
        dump = {"windows": [main]}
        cases = [("first", "1", 0, "187 115"), ("second", "2", 0, "287 115"), ("last shown", "-1", 0, "287 115"),
                 ("one before", "-2", 0, "187 115"), ("more than shown", "-3", 1, "")]
        for name, n, status, out in cases:
            with self.subTest(name):
                self.assertEqual(self.run_query(dump, "tabclose", n), (status, out))

    def test_table_fit_and_alignment(self):
        def results(bar, heading_align):
            columns = [{"heading": "ID", "headingAlign": heading_align, "valueAlign": "left", "value": "1"},
                       {"heading": "Size", "headingAlign": "left", "valueAlign": "left", "value": "16.9 MB"}]
            return window(widget(1, 0, "view", rect(10, 10, 300, 200), cls="QTableWidget", name="tableWidget",
                                 horizontalBar=bar, columns=columns))
        cases = [("fits, aligned", results(False, "left"), ["aligned"], 0, []),
                 ("horizontal bar", results(True, "left"), ["aligned"], 1, ["horizontal scroll bar"]),
                 ("centred heading over left values", results(False, "center"), ["aligned"], 1,
                  ["heading 'ID' is center"]),
                 ("both", results(True, "center"), ["aligned"], 1, ["horizontal scroll bar", "heading 'ID'"]),
                 ("centred heading, alignment not asked", results(False, "center"), [], 0, []),
                 ("horizontal bar, alignment not asked", results(True, "left"), [], 1, ["horizontal scroll bar"])]
        for name, dump, more, status, said in cases:
            with self.subTest(name):
                code, out = self.run_query(dump, "table", "QDialog", "tableWidget", *more)
                self.assertEqual(code, status, out)
                for words in said:
                    self.assertIn(words, out)
        code, _ = self.run_query(results(False, "left"), "table", "QDialog", "otherTable")
        self.assertEqual(code, 1)

    def test_boxes_in_rows(self):
        def events(boxes, row_box=None):
            cell = {"boxes": boxes}
            if row_box:
                cell["rowBox"] = row_box
            return window(widget(1, 0, "view", rect(10, 10, 300, 200), cls="QTableView", name="tableEvent",
                                 cellBoxes=cell))

        def box(w, contrast, enabled=True):
            return {"name": "btndone", "enabled": enabled, "w": w, "h": w, "contrast": contrast}
        row = {"w": 14, "h": 14}
        cases = [("as the rows' boxes", events([box(14, 4.1)], row), 0, []),
                 ("a pixel of slack", events([box(15, 3.2)], row), 0, []),
                 # The handle box as it was: thin, blurred edges and two pixels short.
                 ("faint and small, dark", events([box(12, 2.76)], row), 1, ["12x12 beside 14x14", "contrast 2.76"]),
                 ("faint, light", events([box(14, 2.27)], row), 1, ["contrast 2.27"]),
                 ("greyed once handled", events([box(14, 1.4, enabled=False)], row), 0, []),
                 ("greyed and small", events([box(12, 1.4, enabled=False)], row), 1, ["12x12 beside 14x14"]),
                 ("no box shown", events([], row), 1, ["no box in its rows"]),
                 ("no row box to compare with", events([box(14, 4.1)]), 1, ["no check box of its own"])]
        for name, dump, status, said in cases:
            with self.subTest(name):
                code, out = self.run_query(dump, "boxes", "QDialog", "tableEvent")
                self.assertEqual(code, status, out)
                for words in said:
                    self.assertIn(words, out)
        self.assertEqual(self.run_query(events([box(14, 4.1)], row), "boxes", "QDialog", "other")[0], 1)

    def test_cell_beyond_the_first_column(self):
        table = widget(1, 0, "view", rect(0, 0, 300, 200), cells=[["1", "Alarm input", "Alarm input 1"],
                                                                    ["2", "Motion", "Channel 3"]])
        cases = [("input row", ("0", "2"), 0, "Alarm input 1"), ("camera row", ("1", "2"), 0, "Channel 3"),
                 ("past the rows", ("2", "0"), 1, ""), ("past the columns", ("0", "3"), 1, "")]
        for name, (row, column), status, out in cases:
            with self.subTest(name):
                self.assertEqual(self.run_query(window(table), "cell", "QDialog", "w1", row, column), (status, out))


if __name__ == "__main__":
    unittest.main()
