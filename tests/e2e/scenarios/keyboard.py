"""The keyboard alone, in the smallest window the program allows: a stored frame below the
minimum opens at 1024 x 600 with the navigation rail and panels as dialogs; opening the program
again while it runs leaves the one window; from the start, Tab
reaches a title card, Enter opens its detail page, the episode plays, Space pauses it and plays
on, and Tab and Space take the back control, with the focus ring on screen at each step."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from quenna_e2e import E2EFailure, run_scenario  # noqa: E402
from home import titles, wait_for_titles  # noqa: E402
from detail import wait_until_playing  # noqa: E402

# A frame below the minimum, as a user may have left it on a smaller screen.
os.environ["QUENNA_E2E_WINDOW"] = "800x500"


def focused(s):
    """The node that has the keyboard focus, or None."""
    found = [node for node, _ in s._walk() if "focused" in s.states(node)]
    return found[-1] if found else None


def tab_to(s, wanted, limit=80):
    """Presses Tab until the focused node satisfies wanted(node); returns that node."""
    for _ in range(limit):
        s.press("Tab")
        node = s._poll(lambda: focused(s), lambda n: n is not None, 5)
        if node is not None and wanted(node):
            return node
    raise E2EFailure("%d presses of Tab never reached the control.\n%s" % (limit, s.dump_tree()))


def inside_window(s, node):
    frame = s.extents(s.find("Quenna", "frame"))
    x, y, w, h = s.extents(node)
    return w > 0 and h > 0 and frame[0] <= x and x + w <= frame[0] + frame[2] and frame[1] <= y \
        and y + h <= frame[1] + frame[3]


def scenario(s):
    # The stored 800 x 500 frame opens at the minimum size, wide enough for the rail.
    frame = s.find("Quenna", "frame")
    _, _, width, height = s.extents(frame)
    if (width, height) != (1024, 600):
        raise E2EFailure("the window opened at %dx%d, expected 1024x600" % (width, height))
    home, categories = s.find("首页", "page tab"), s.find("分类", "page tab")
    if not (s.extents(home)[0] < 120 and s.extents(home)[1] < s.extents(categories)[1]):
        raise E2EFailure("the destinations are not a rail at the left.\n%s" % s.dump_tree())
    wait_for_titles(s)
    s.screenshot("minimum-size")

    # Opened again while it runs, the program hands over to the open window and ends.
    status = s.open_again()
    if status != 0:
        raise E2EFailure("the second velmo ended with %d" % status)
    if s.applications().count("quenna") != 1:
        raise E2EFailure("after opening it again the bus holds %r" % s.applications())
    wait_for_titles(s)

    # A settings panel at this width is a dialog with its own close action.
    s.click(s.find("设置", "page tab"))
    s.click(s.wait_enabled(s.find("关于应用", "push button")))
    s.find("关于应用", "label")
    s.screenshot("about-dialog")
    s.click(s.find("关闭", "push button"))
    s.wait_not_shown("关于应用", "label")

    # The keys do not stay with a destination left behind: 清理缓存 reached with Tab, its question
    # opened and dismissed with Esc, then 首页 by the pointer; Space there asks nothing.
    tab_to(s, lambda node: s.name(node) == "清理缓存")
    s.press("Return")
    s.find("清理缓存？", "label", timeout=10)
    s.press("Escape")
    s.wait_not_shown("清理缓存？", "label", timeout=10)
    s.click(home)
    wait_for_titles(s)
    s.press("space")
    time.sleep(1)
    if s.find_all("清理缓存？", "label"):
        raise E2EFailure("Space on the home screen opened the settings' cache question")

    # Keyboard only from here on: Tab to the first title card, with its focus ring on screen.
    cards = set(titles(s))
    card = tab_to(s, lambda node: s.name(node) in cards)
    name = s.name(card)
    if not inside_window(s, card):
        raise E2EFailure("the focused card %r is not on screen: %r" % (name, s.extents(card)))
    s.screenshot("card-focused")

    # The grid is one Tab stop: Tab leaves it (no other card, no ad), Shift+Tab comes back.
    def in_grid(node):
        """Whether the node is a card of the grid: a title shown now or before, or an ad."""
        if node is None:
            return False
        return s.name(node) in cards or s.name(node).startswith("广告") or s.name(node) in set(titles(s))
    s.press("Tab")
    left = s._poll(lambda: focused(s), lambda n: n is not None and s.name(n) != name, 5)
    if in_grid(left):
        raise E2EFailure("Tab from %r stopped on %r in the grid" % (name, s.name(left)))
    s.press("shift+Tab")
    back = s._poll(lambda: focused(s), lambda n: n is not None and s.name(n) == name, 5)
    if back is None or s.name(back) != name:
        raise E2EFailure("Shift+Tab came back to %r, not %r" % (back and s.name(back), name))

    # The arrows move the focus from card to card; the grid scrolls the focused one into view.
    for key in ("Right", "Down", "Down", "Down"):
        s.press(key)
    card = s._poll(lambda: focused(s), lambda n: in_grid(n) and s.name(n) != name, 5)
    if not in_grid(card) or s.name(card) == name:
        raise E2EFailure("the arrows left the focus on %r" % (card and s.name(card)))
    for _ in range(3):  # an ad is a card too; the title next to it is what Enter should open
        if not s.name(card).startswith("广告"):
            break
        s.press("Right")
        card = s._poll(lambda: focused(s), lambda n: in_grid(n) and not s.name(n).startswith("广告"), 5)
    s.wait_still(card)
    if not inside_window(s, card):
        raise E2EFailure("the card %r reached with the arrows is not on screen: %r" % (s.name(card), s.extents(card)))
    name = s.name(card)
    s.screenshot("card-moved-with-arrows")

    # Enter opens the title; its episode plays after the pre-roll.
    s.press("Return")
    if not s._poll(lambda: s.find_all(name, "label"), bool, 60):
        raise E2EFailure("Enter on %r opened no detail page.\n%s" % (name, s.dump_tree()))
    wait_until_playing(s)
    s.screenshot("playing")

    # Space pauses (the pause advertisement shows), Space again plays on.
    s.press("space")
    s.find("关闭广告", "push button", timeout=10)
    s.find("播放", "push button", showing=False)
    s.screenshot("paused")
    s.press("space")
    s.wait_not_shown("关闭广告", "push button")
    wait_until_playing(s)

    # Tab reaches the back control and Space takes it (a focused button's own key): home again.
    tab_to(s, lambda node: s.name(node) == "返回")
    s.screenshot("back-focused")
    s.press("space")
    s.wait_gone("返回", "push button", timeout=30)
    wait_for_titles(s)


if __name__ == "__main__":
    run_scenario("keyboard", scenario)
