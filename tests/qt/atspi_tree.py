#!/usr/bin/python3
"""Reads the running quwei through AT-SPI, as a screen reader does: the main window and every
control, then the About window opened and closed through the buttons' own actions, then 退出.
Run inside a session bus of its own (atspi-test.sh). With --dump it prints what it reads and
checks nothing."""
import os
import subprocess
import sys
import time

# The display, which the accessibility bus started without (atspi-test.sh).
os.environ["DISPLAY"] = os.environ["QUWEI_DISPLAY"]

import pyatspi  # noqa: E402

ABOUT_LINE_5 = "2.本程序的《汉字区位码表》来自网络，但可信度比较高，下载于高校网站，但无法排除错误！"
failures = []


def wait_for(condition, limit=15.0):
    end = time.monotonic() + limit
    while True:
        value = condition()
        if value or time.monotonic() > end:
            return value
        time.sleep(0.1)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application going away while we look
            pass
    return None


def window(app, role, name=None):
    for w in app:
        try:
            if w is not None and w.getRole() == role and (name is None or w.name == name):
                return w
        except Exception:  # a window going away while we look (its object path is gone)
            pass
    return None


def text_of(node):
    try:
        t = node.queryText()
    except NotImplementedError:
        return None
    return t.getText(0, -1)


def states(node):
    s = node.getState()
    names = {pyatspi.STATE_FOCUSABLE: "focusable", pyatspi.STATE_EDITABLE: "editable",
             pyatspi.STATE_READ_ONLY: "read-only", pyatspi.STATE_MODAL: "modal",
             pyatspi.STATE_MULTI_LINE: "multi-line"}
    return {n for st, n in names.items() if s.contains(st)}


def describe(node):
    text = text_of(node)
    shown = "" if text is None else " text=" + repr(text if len(text) < 80 else text[:80] + "...")
    return f"{node.getRoleName()!r} name={node.name!r} states={sorted(states(node))}{shown}"


def dump(w):
    print(describe(w))
    for child in w:
        print("  " + describe(child))


def expect(what, condition):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def child(w, role, name):
    found = [c for c in w if c.getRole() == role and c.name == name]
    expect(f"one {role.value_nick if hasattr(role, 'value_nick') else role} named {name!r} "
           f"in {w.name!r} (children: {[describe(c) for c in w]})", len(found) == 1)
    return found[0] if found else None


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    expect(f"{button.name!r} has a press action", False)


def check_main(main):
    expect("the main window is a frame", main.getRole() == pyatspi.ROLE_FRAME)
    input_box = child(main, pyatspi.ROLE_TEXT, "输入汉字")
    if input_box:
        s = states(input_box)
        expect(f"the input box is editable and focusable: {s}",
               {"editable", "focusable"} <= s and "read-only" not in s)
    results = child(main, pyatspi.ROLE_TEXT, "汉字区位码")
    if results:
        s = states(results)
        expect(f"the results box is read-only and focusable: {s}",
               {"read-only", "focusable"} <= s and "editable" not in s)
    for name in ("输入汉字：", "汉字区位码：", "程序设计：Morvane  morvane@example.com"):
        label = child(main, pyatspi.ROLE_LABEL, name)
        if label:
            expect(f"the label {name!r} takes no focus", "focusable" not in states(label))
            expect(f"the label {name!r} reads its text", text_of(label) in (None, name))
    for name in ("查询", "保存", "查看历史", "创建快捷方式", "关于", "退出"):
        button = child(main, pyatspi.ROLE_PUSH_BUTTON, name)
        if button:
            expect(f"{name!r} is focusable", "focusable" in states(button))


def check_about(about):
    expect("the About window is modal", "modal" in states(about))
    child(about, pyatspi.ROLE_PUSH_BUTTON, "关闭窗口")
    boxes = [c for c in about if c.getRole() == pyatspi.ROLE_TEXT]
    expect("the About window has one text box", len(boxes) == 1)
    if not boxes:
        return
    text = text_of(boxes[0])
    expect("the About text reads without the box's line separators",
           "\u2028" not in text and "\u2029" not in text)
    lines = text.split("\n")
    expect(f"the About text reads as its eleven lines: {lines!r}",
           len(lines) == 11 and lines[0] == " " * 14 + "MorvaneVer1.0" and lines[4] == ABOUT_LINE_5)
    expect("the About text box is read-only", "read-only" in states(boxes[0]))
    # Line by line, as a reader moving the caret reads it: the box's visual lines.
    t = boxes[0].queryText()
    first = t.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)
    expect(f"the About text's first line reads whole: {first!r}",
           first[0].rstrip("\n") == lines[0] and first[1] == 0)
    third = text.index("\n\n1.") + 2
    line = t.getTextAtOffset(third, pyatspi.TEXT_BOUNDARY_LINE_START)
    expect(f"a wrapped line reads as the start of its paragraph: {line!r}",
           line[1] == third and 0 < len(line[0]) < len(lines[2]) and lines[2].startswith(line[0]))


def main():
    only_dump = "--dump" in sys.argv
    binary = [a for a in sys.argv[1:] if not a.startswith("--")][0]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    program = subprocess.Popen([binary], env=env)
    try:
        app = wait_for(lambda: application(program.pid))
        main_window = app and wait_for(lambda: window(app, pyatspi.ROLE_FRAME, "MorvaneVer1.0")
                                       or window(app, pyatspi.ROLE_FILLER, "MorvaneVer1.0"))
        if not main_window:
            print("FAIL: the main window never appeared on the accessibility bus", file=sys.stderr)
            return 1
        if only_dump:
            dump(main_window)
        else:
            check_main(main_window)

        about_button = [c for c in main_window if c.name == "关于"]
        press(about_button[0])
        about = wait_for(lambda: window(app, pyatspi.ROLE_DIALOG, "关于：")
                         or window(app, pyatspi.ROLE_FILLER, "关于："))
        expect("the About window reads as a dialog named 关于：",
               about and about.getRole() == pyatspi.ROLE_DIALOG)
        if about:
            if only_dump:
                dump(about)
            else:
                check_about(about)
            role = about.getRole()
            press([c for c in about if c.name == "关闭窗口"][0])
            expect("关闭窗口 closes the About window",
                   wait_for(lambda: not window(app, role, "关于：")))

        press([c for c in main_window if c.name == "退出"][0])
        try:
            code = program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            code = None
        expect(f"退出 ends the program with 0, not {code}", code == 0)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    if only_dump:
        return 0
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
