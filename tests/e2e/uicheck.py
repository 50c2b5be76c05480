#!/usr/bin/env python3
"""Reads the widget dumps the program writes for screen tests (LUMORA_WIDGET_DUMP).

uicheck.py check <dump.json> <English.ini> [window class ...]
    Fails (status 1, one line per fault) when in the named windows (default: all) two visible
    controls overlap, a visible text is cut by its widget, a button shows neither text nor icon,
    a combo box is empty, a spin box's step buttons show no arrows, a text, tool tip, item or window title is a raw translation key, a
    disabled field has the fill of an enabled one of its class (it looks editable), a field's placeholder is cut or runs under a
    control lying on the field, an unticked check box's edge hardly stands out (contrast under 3:1), a
    window other than a menu reaches beyond the main window shown with it (the playback results and
    download list: beyond their screen), a floating window
    (the e-map window) covers the whole main window, a corner notice covers a control of the
    main window, a control of a window other than the main window is cut off by that window's
    edge (outside scrolled views), or a message box shows the icon of another kind of message
    than its own; a heading or a table cell whose text is wider than its section and is cut, or
    cut short without its whole text in a tool tip; a radio button's or check box's indicator,
    ticked or unticked, under 3:1 against what lies around it; a window that is not modal lying
    over enabled controls of another dialog (they stay usable only after moving it); a corner
    notice over controls of any window below it; a tool tip over a menu or dialog other than the
    window it belongs to.
uicheck.py table <dump.json> <window class> <view name> [aligned]
    Fails (status 1, one line per fault) when that view shows a horizontal scroll bar, or (with
    "aligned") a column's heading is aligned otherwise than its values (first row).
uicheck.py boxes <dump.json> <window class> <view name>
    Fails (status 1, one line per fault) when the boxes that view's rows show in their cells
    (text-less buttons drawing a state, as the event list's handle box) are not as large as the
    rows' own check boxes (a pixel of slack), or an enabled one stands out less than 3:1 from its
    row; also when the view shows no such box or has no check box of its own in a shown row.
uicheck.py kind <dump.json>
    Prints the kind of the message box shown ("information", "success", "warning", "error",
    "question") and the icon it shows ("information", "warning", "question", "other").
uicheck.py find <dump.json> <window class> <object name> [class]
    Prints the global centre "x y" of the first visible widget with that name ("-": any) (and
    class) in a window of that class.
uicheck.py tab <dump.json> <text>
    Prints the global centre "x y" of the tab with that text (or, for a picture tab, title), also
    of one that lies beyond the part of its bar on screen.
uicheck.py tabshown <dump.json> <text>
    The same for a tab whose centre is on its bar's shown part; for a tab beyond it, status 3 and
    the class of its window (whose tab list reaches it); status 1 when no bar has it.
uicheck.py tabclose <dump.json> [n]
    Prints the global centre "x y" of the close button on the main window's n-th tab (from 1;
    -1 the last tab that shows its close button, -2 the one before, ...).
uicheck.py cell <dump.json> <window class> <view name> <row> <column>
    Prints the text of that cell (both from 0) of the view's top-level rows.
uicheck.py rect <dump.json> <window class> <object name> [class]
    Prints the visible "x y w h" of that widget; text: its text.
uicheck.py button <dump.json> <window class> <text>
    Prints the global centre "x y" of the first visible widget showing that text.
uicheck.py tipbutton <dump.json> <window class> <tool tip> <n>
    Prints the global centre "x y" of the n-th (from 0, top down) shown push button with that tool
    tip in a window of that class (the buttons of a list's rows).
uicheck.py item <dump.json> <text> [n]
    Prints the global centre "x y" of the shown menu entry or row with that text (the n-th such,
    from 1); itemrect: its "x y w h".
uicheck.py geometry <dump.json> <window class>
    Prints "x y w h" of the first visible window of that class.
uicheck.py rows <dump.json> <window class> <object name>
    Prints how many rows of that view are on screen.
uicheck.py count <dump.json> <class>
    Prints how many visible widgets of that class there are.
uicheck.py windows <dump.json>
    Prints the class of every visible window, one a line.
"""
import json
import re
import sys

MAIN_WINDOW = "FatherTabWidget"
# Menus open where they are asked for and the toolkit keeps them on the screen.
MAY_LEAVE_MAIN = {"QMenu"}
# Tool windows the operator keeps beside the main window (the playback search results and the
# download list take the whole screen between them): they may leave it, never their screen.
BESIDE_MAIN = {"CSeachResultsDialog", "CDownloadDialog"}
# Windows of their own beside the main window (not sheets on it): they leave some of it in sight.
FLOATING = {"CEMapDlg"}
# Corner notices: they may cover a page's picture, never one of its controls.
NOTICES = {"CHintDialog"}
CONTROLS = {"button", "label", "edit", "combo", "slider", "spin", "progress", "painted", "tab"}
# The icon each kind of message shows.
KIND_ICON = {"information": "information", "success": "information", "warning": "warning", "error": "warning",
             "question": "question"}


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def english_keys(path):
    """The language file's keys with their English texts."""
    keys = {}
    section = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                section = line.strip("[]")
            elif section == "String" and "=" in line:
                key, text = line.split("=", 1)
                keys[key] = text
    return keys


class RawKeys:
    def __init__(self, keys):
        self.keys = keys
        areas = sorted({k.split(".", 1)[0] for k in keys if "." in k and " " not in k.split(".", 1)[0]})
        self.pattern = re.compile(r"^(?:%s)\.\S" % "|".join(re.escape(a) for a in areas)) if areas else None

    def raw(self, text):
        if not text:
            return False
        text = text.strip()
        # A key whose English text is the key itself ("Channel") reads right either way.
        return (text in self.keys and self.keys[text] != text) or bool(self.pattern and self.pattern.match(text))


def area(r):
    return r["w"] > 0 and r["h"] > 0


def intersection(a, b):
    x = max(a["x"], b["x"])
    y = max(a["y"], b["y"])
    w = min(a["x"] + a["w"], b["x"] + b["w"]) - x
    h = min(a["y"] + a["h"], b["y"] + b["h"]) - y
    return (w, h) if w > 0 and h > 0 else (0, 0)


def clip(a, b):
    x = max(a["x"], b["x"])
    y = max(a["y"], b["y"])
    w = min(a["x"] + a["w"], b["x"] + b["w"]) - x
    h = min(a["y"] + a["h"], b["y"] + b["h"]) - y
    return {"x": x, "y": y, "w": max(w, 0), "h": max(h, 0)}


def describe(w):
    name = w["name"] or "?"
    text = (" '%s'" % w["text"]) if w.get("text") else ""
    return "%s#%s%s" % (w["class"], name, text)


def is_control(w):
    if w["kind"] not in CONTROLS or not area(w["visible"]):
        return False
    if w["kind"] == "label":
        return bool(w.get("text")) or bool(w.get("picture"))
    return True


def inside(a, b):
    return a["x"] >= b["x"] and a["y"] >= b["y"] and a["x"] + a["w"] <= b["x"] + b["w"] and a["y"] + a["h"] <= b["y"] + b["h"]


def adornment(a, b):
    """A control without text (an icon, a picture) lying wholly inside a field belongs to it."""
    for icon, field in ((a, b), (b, a)):
        if field["kind"] == "edit" and not icon.get("text") and icon["kind"] in ("label", "button") \
                and inside(icon["visible"], field["visible"]):
            return True
    return False


def covered(w):
    """The rectangles a widget covers on screen: its mask's, or its visible rectangle."""
    if w.get("mask"):
        return [clip(r, w["visible"]) for r in w["mask"]]
    return [w["visible"]]


def masks_overlap(a, b):
    """Masked widgets (the sectors of a round pad) overlap only where their masks share more
    than a twentieth of the smaller one; neighbouring sectors may share their edge pixels."""
    shared = 0
    for ra in covered(a):
        for rb in covered(b):
            w, h = intersection(ra, rb)
            shared += w * h
    smaller = min(sum(r["w"] * r["h"] for r in covered(a)), sum(r["w"] * r["h"] for r in covered(b)))
    return smaller > 0 and shared * 20 > smaller


def check_window(window, raw, faults):
    where = "%s#%s" % (window["class"], window["name"])
    widgets = list(window["widgets"])
    # Each tab of a tab bar is a control of its own; the bar itself is only their holder.
    next_id = max((w["id"] for w in widgets), default=0) + 1
    for bar in [w for w in widgets if w["kind"] == "tabbar"]:
        for tab in bar.get("tabs", []):
            widgets.append({"id": next_id, "parent": bar["id"], "class": "tab", "name": bar["name"], "kind": "tab",
                            "text": tab.get("text") or tab.get("data", ""), "rect": tab["rect"],
                            "visible": clip(tab["rect"], bar["visible"])})
            next_id += 1
    by_id = {w["id"]: w for w in widgets}

    def ancestors(w):
        seen = set()
        p = w["parent"]
        while p is not None and p >= 0 and p in by_id:
            seen.add(p)
            p = by_id[p]["parent"]
        return seen

    if raw.raw(window.get("title", "")):
        faults.append("%s: window title is a raw key: %s" % (where, window["title"]))
    controls = [w for w in widgets if is_control(w)]
    lineage = {w["id"]: ancestors(w) for w in controls}
    if window.get("messageKind"):
        wanted = KIND_ICON.get(window["messageKind"], "?")
        if window.get("icon") != wanted:
            faults.append("%s: a %s message shows the %s icon, not the %s icon" % (
                where, window["messageKind"], window.get("icon"), wanted))
    if window["class"] not in (MAIN_WINDOW,) and window["class"] not in MAY_LEAVE_MAIN:
        edge = {"x": window["x"], "y": window["y"], "w": window["w"], "h": window["h"]}
        scrolled = {w["id"] for w in widgets if w["kind"] == "view" or w["name"] == "qt_scrollarea_viewport"}
        for w in controls:
            if w["kind"] == "tab" or lineage[w["id"]] & scrolled:
                continue
            r = w["rect"]
            # A pixel of slack, as for overlaps.
            if not inside(r, {"x": edge["x"] - 1, "y": edge["y"] - 1, "w": edge["w"] + 2, "h": edge["h"] + 2}):
                faults.append("%s: %s at %d,%d %dx%d is cut off by the window's edge" % (
                    where, describe(w), r["x"], r["y"], r["w"], r["h"]))
    for i, a in enumerate(controls):
        for b in controls[i + 1:]:
            if a["id"] in lineage[b["id"]] or b["id"] in lineage[a["id"]]:
                continue
            # A tab's own buttons (close) are children of its bar and sit on the tab.
            if (a["kind"] == "tab" and a["parent"] in lineage[b["id"]]) or \
                    (b["kind"] == "tab" and b["parent"] in lineage[a["id"]]):
                continue
            w, h = intersection(a["visible"], b["visible"])
            if w > 2 and h > 2 and (a.get("mask") or b.get("mask")) and not masks_overlap(a, b):
                continue
            if w > 2 and h > 2 and not adornment(a, b):
                faults.append("%s: %s overlaps %s by %dx%d" % (where, describe(a), describe(b), w, h))
    # A field that cannot be changed must not look like one that can.
    fields = [w for w in widgets if w["kind"] in ("edit", "combo", "spin") and w.get("fill") and area(w["visible"])]
    editable = {}
    for w in fields:
        if w["enabled"]:
            editable.setdefault(w["class"], set()).add(w["fill"])
    for w in fields:
        if not w["enabled"] and w["fill"] in editable.get(w["class"], ()):
            faults.append("%s: disabled field looks editable (fill %s): %s" % (where, w["fill"], describe(w)))
    for w in widgets:
        if not area(w["visible"]):
            continue
        if w.get("cut") and w["kind"] == "edit" and not w.get("text") and w.get("placeholder"):
            faults.append("%s: placeholder cut or covered: '%s' in %s" % (where, w["placeholder"], describe(w)))
        elif w.get("cut"):
            faults.append("%s: text cut by its widget: %s (%dx%d)" % (where, describe(w), w["rect"]["w"], w["rect"]["h"]))
        if w.get("indicatorContrast") is not None and w["indicatorContrast"] < 3.0:
            if w["kind"] == "view":
                what = "check boxes of its rows hardly stand out"
            else:
                what = "%s %s hardly stands out" % (w.get("indicatorState", "unticked"),
                                                    "radio button" if w.get("radio") else "check box")
            faults.append("%s: %s (contrast %.2f): %s" % (where, what, w["indicatorContrast"], describe(w)))
        for section in w.get("sections", []):
            # Cut short with "..." is fine when the whole heading is in the section's tool tip.
            kept = section.get("elided") and section.get("tip") == section["text"]
            if section.get("cut") and not kept and area(section["visible"]):
                faults.append("%s: heading cut: '%s' (%d wide) in %s" % (
                    where, section["text"], section["rect"]["w"], describe(w)))
        for cell in w.get("cutCells", []):
            if not cell.get("tip"):
                faults.append("%s: cell text cut without its tool tip: '%s' (row %d, column %d) in %s" % (
                    where, cell["text"], cell["row"], cell["column"], describe(w)))
        if w.get("blank"):
            faults.append("%s: shows neither text nor icon: %s" % (where, describe(w)))
        if w["kind"] == "combo" and w.get("count", 0) == 0:
            faults.append("%s: empty combo box: %s" % (where, describe(w)))
        if w["kind"] == "spin" and w.get("arrowsBlank"):
            faults.append("%s: spin box without step arrows: %s" % (where, describe(w)))
        texts = [w.get("text"), w.get("tooltip"), w.get("placeholder")] + list(w.get("items", []))
        for entry in w.get("entries", []):
            # A row cut in the middle (both ends kept) with its whole text in its tool tip is fine.
            kept = w.get("elide") == "middle" and entry.get("tip") == entry["text"]
            if entry.get("cut") and not kept:
                faults.append("%s: row text cut: %s in %s" % (where, entry["text"], describe(w)))
        for tab in w.get("tabs", []):
            texts += [tab.get("text"), tab.get("data"), tab.get("tooltip")]
            # Cut short with "..." is fine when the tab's tool tip holds the whole title.
            if tab.get("cut") and not (tab.get("elided") and tab.get("tooltip") == tab["text"]):
                faults.append("%s: tab title cut: %s in %s" % (where, tab["text"], describe(w)))
        for t in texts:
            if raw.raw(t):
                faults.append("%s: raw key shown: %s in %s" % (where, t, describe(w)))


def window_rect(window):
    return {"x": window["x"], "y": window["y"], "w": window["w"], "h": window["h"]}


def where_of(window):
    return "%s#%s" % (window["class"], window["name"])


def lies_above(windows, upper, lower):
    """Whether the window upper lies above lower on screen: as the dump says, else (older dumps)
    a notice over the main window."""
    if "above" in upper:
        return windows.index(lower) in upper["above"]
    return upper["class"] in NOTICES and lower["class"] == MAIN_WINDOW


def covered_controls(window, upper):
    """The enabled controls of window that upper covers by more than a line of pixels."""
    found = []
    for w in window["widgets"]:
        if not is_control(w) or not w.get("enabled", True):
            continue
        cw, ch = intersection(w["visible"], window_rect(upper))
        if cw > 2 and ch > 2:
            found.append((w, cw, ch))
    return found


def stacking_faults(windows):
    """Windows over other windows' controls, and tool tips over what they do not belong to."""
    faults = []
    for upper in windows:
        for lower in windows:
            if upper is lower or lower["class"] in MAY_LEAVE_MAIN or lower["class"] in NOTICES \
                    or not lies_above(windows, upper, lower):
                continue
            if upper["class"] in NOTICES:
                # A corner notice may lie over a page's picture, never over a control.
                for w, cw, ch in covered_controls(lower, upper):
                    what = "of the main window" if lower["class"] == MAIN_WINDOW else "of %s" % where_of(lower)
                    faults.append("%s: notice covers %s %s by %dx%d" % (where_of(upper), describe(w), what, cw, ch))
                continue
            # Menus and modal windows are answered first; the main window lies under every
            # dialog; a dialog over another's controls leaves them in reach only once it is moved.
            if upper["class"] in MAY_LEAVE_MAIN or upper.get("modal") or upper.get("popup") \
                    or MAIN_WINDOW in (upper["class"], lower["class"]):
                continue
            for w, cw, ch in covered_controls(lower, upper):
                faults.append("%s: window covers %s of %s by %dx%d" % (
                    where_of(upper), describe(w), where_of(lower), cw, ch))
    return faults


def tooltip_faults(dump):
    """A tool tip stays over its own window; over a menu or a dialog it hides what was opened."""
    faults = []
    windows = dump["windows"]
    for tip in dump.get("tooltips", []):
        owner = tip.get("owner", -1)
        for i, window in enumerate(windows):
            if i == owner or window["class"] == MAIN_WINDOW:
                continue
            cw, ch = intersection(tip, window_rect(window))
            if cw > 2 and ch > 2:
                faults.append("tool tip '%s' lies over %s by %dx%d" % (tip["text"], where_of(window), cw, ch))
    return faults


def table_faults(view, aligned):
    """What is wrong with a table's fit (and its columns' alignment)."""
    faults = []
    if view.get("horizontalBar"):
        faults.append("%s: horizontal scroll bar shown" % describe(view))
    for column in view.get("columns", []) if aligned else []:
        if column["headingAlign"] != column["valueAlign"]:
            faults.append("%s: heading '%s' is %s, its values %s" % (
                describe(view), column["heading"], column["headingAlign"], column["valueAlign"]))
    return faults


def box_faults(view):
    """Boxes in a view's rows that are smaller or larger than its rows' own, or faint."""
    faults = []
    cell = view.get("cellBoxes", {})
    row = cell.get("rowBox")
    boxes = cell.get("boxes", [])
    if not row:
        faults.append("%s: no check box of its own in a shown row" % describe(view))
    if not boxes:
        faults.append("%s: no box in its rows' cells" % describe(view))
    for box in boxes:
        if row and (abs(box["w"] - row["w"]) > 1 or abs(box["h"] - row["h"]) > 1):
            faults.append("%s: box %s is %dx%d beside %dx%d row boxes" % (
                describe(view), box["name"] or "?", box["w"], box["h"], row["w"], row["h"]))
        if box.get("enabled", True) and box["contrast"] < 3.0:
            faults.append("%s: box %s hardly stands out from its row (contrast %.2f)" % (
                describe(view), box["name"] or "?", box["contrast"]))
    return faults


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    command, dump = argv[1], load(argv[2])
    windows = dump["windows"]
    if command == "check":
        raw = RawKeys(english_keys(argv[3]))
        wanted = set(argv[4:])
        faults = []
        checked = 0
        main_window = next((w for w in windows if w["class"] == MAIN_WINDOW), None)
        for window in windows:
            if wanted and window["class"] not in wanted:
                continue
            checked += 1
            check_window(window, raw, faults)
            if window["class"] in BESIDE_MAIN and "screen" in window:
                if not inside(window, window["screen"]):
                    faults.append("%s#%s: window at %d,%d %dx%d reaches beyond its screen at %d,%d %dx%d" % (
                        window["class"], window["name"], window["x"], window["y"], window["w"], window["h"],
                        window["screen"]["x"], window["screen"]["y"], window["screen"]["w"], window["screen"]["h"]))
            elif main_window and window is not main_window and window["class"] not in MAY_LEAVE_MAIN \
                    and not inside(window, main_window):
                faults.append("%s#%s: window at %d,%d %dx%d reaches beyond the main window at %d,%d %dx%d" % (
                    window["class"], window["name"], window["x"], window["y"], window["w"], window["h"],
                    main_window["x"], main_window["y"], main_window["w"], main_window["h"]))
            if main_window and window["class"] in FLOATING and inside(main_window, window):
                faults.append("%s#%s: floating window at %d,%d %dx%d covers the whole main window" % (
                    window["class"], window["name"], window["x"], window["y"], window["w"], window["h"]))
        if wanted and checked == 0:
            faults.append("none of the windows %s is shown" % " ".join(sorted(wanted)))
        faults += stacking_faults(windows) + tooltip_faults(dump)
        for f in faults:
            print(f)
        return 1 if faults else 0
    if command in ("table", "boxes"):
        owner, name = argv[3], argv[4]
        views = [w for window in windows if window["class"] == owner for w in window["widgets"]
                 if w["name"] == name and w["kind"] == "view" and area(w["visible"])]
        if not views:
            print("no view %s shown in %s" % (name, owner))
            return 1
        faults = table_faults(views[0], argv[5:6] == ["aligned"]) if command == "table" else box_faults(views[0])
        for f in faults:
            print(f)
        return 1 if faults else 0
    if command in ("find", "rect", "text"):
        owner, name = argv[3], argv[4]
        cls = argv[5] if len(argv) > 5 else None
        for window in windows:
            if window["class"] != owner:
                continue
            for w in window["widgets"]:
                if name in ("-", w["name"]) and (cls is None or w["class"] == cls) and area(w["visible"]):
                    r = w["visible"]
                    if command == "text":
                        print(w.get("text", ""))
                    elif command == "rect":
                        print("%d %d %d %d" % (r["x"], r["y"], r["w"], r["h"]))
                    else:
                        print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
                    return 0
        return 1
    if command == "button":
        for window in windows:
            if window["class"] != argv[3]:
                continue
            for w in window["widgets"]:
                if w.get("text") == argv[4] and area(w["visible"]):
                    r = w["visible"]
                    print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
                    return 0
        return 1
    if command == "tipbutton":
        found = sorted((w["rect"] for window in windows if window["class"] == argv[3] for w in window["widgets"]
                        if w["class"] == "QPushButton" and w.get("tooltip") == argv[4] and w["visible"]["w"] > 0),
                       key=lambda r: r["y"])
        n = int(argv[5])
        if len(found) <= n:
            return 1
        r = found[n]
        print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
        return 0
    if command in ("item", "itemrect"):
        skip = int(argv[4]) - 1 if len(argv) > 4 else 0
        for window in windows:
            for w in window["widgets"]:
                for e in w.get("entries", []):
                    if e["text"] == argv[3] and skip > 0:
                        skip -= 1
                    elif e["text"] == argv[3]:
                        r = e["rect"]
                        if command == "itemrect":
                            print("%d %d %d %d" % (r["x"], r["y"], r["w"], r["h"]))
                        else:
                            print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
                        return 0
        return 1
    if command == "tab":
        for window in windows:
            for w in window["widgets"]:
                for t in w.get("tabs", []):
                    # A picture tab (the light skin's main tabs) keeps its title as data.
                    if argv[3] in (t["text"], t.get("data")):
                        r = t["rect"]
                        print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
                        return 0
        return 1
    if command == "tabshown":
        beyond = None
        for window in windows:
            for w in window["widgets"]:
                for t in w.get("tabs", []):
                    if argv[3] not in (t["text"], t.get("data")):
                        continue
                    r, bar = t["rect"], w["visible"]
                    cx, cy = r["x"] + r["w"] // 2, r["y"] + r["h"] // 2
                    if bar["x"] <= cx < bar["x"] + bar["w"] and bar["y"] <= cy < bar["y"] + bar["h"]:
                        print("%d %d" % (cx, cy))
                        return 0
                    beyond = beyond or window["class"]
        if beyond:
            print(beyond)
            return 3
        return 1
    if command == "tabclose":
        n = int(argv[3]) if len(argv) > 3 else 1
        for window in windows:
            if window["class"] != MAIN_WINDOW:
                continue
            for bar in window["widgets"]:
                tabs = bar.get("tabs", [])
                if bar["kind"] != "tabbar" or len(tabs) < n:
                    continue
                ordered = sorted(tabs, key=lambda t: t["rect"]["x"])
                if n > 0:
                    tab = ordered[n - 1]["rect"]
                    for w in window["widgets"]:
                        if w["parent"] == bar["id"] and w["kind"] == "button" and inside(w["visible"], tab):
                            r = w["visible"]
                            print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
                            return 0
                    continue
                # From the right: tabs beyond the shown part of the bar have no close button shown.
                closes = []
                for t in ordered:
                    for w in window["widgets"]:
                        if w["parent"] == bar["id"] and w["kind"] == "button" and area(w["visible"]) \
                                and inside(w["visible"], t["rect"]):
                            closes.append(w["visible"])
                            break
                if len(closes) >= -n:
                    r = closes[n]
                    print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
                    return 0
        return 1
    if command == "cell":
        row, column = int(argv[5]), int(argv[6])
        for window in windows:
            if window["class"] != argv[3]:
                continue
            for w in window["widgets"]:
                cells = w.get("cells", [])
                if w["name"] == argv[4] and row < len(cells) and column < len(cells[row]):
                    print(cells[row][column])
                    return 0
        return 1
    if command == "geometry":
        for window in windows:
            if window["class"] == argv[3]:
                print("%d %d %d %d" % (window["x"], window["y"], window["w"], window["h"]))
                return 0
        return 1
    if command == "rows":
        for window in windows:
            if window["class"] != argv[3]:
                continue
            for w in window["widgets"]:
                if w["name"] == argv[4] and area(w["visible"]):
                    print(len(w.get("entries", [])))
                    return 0
        return 1
    if command == "count":
        print(sum(1 for window in windows for w in window["widgets"] if w["class"] == argv[3] and area(w["visible"])))
        return 0
    if command == "kind":
        for window in windows:
            if window.get("messageKind"):
                print("%s %s" % (window["messageKind"], window.get("icon", "other")))
                return 0
        return 1
    if command == "windows":
        for window in windows:
            print(window["class"])
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
