"""A catalog server that sends hostile data: pages of 5 000 titles, one named with 10 000
characters, others with emoji, right-to-left text, control characters and NUL, a page count of
2^31 and a negative total, and a detail with 20 000 episodes. The window shows it harmlessly,
keeps answering, and shows the episodes a hundred at a time."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from quenna_e2e import E2EFailure, run_scenario  # noqa: E402
from home import wait_for_titles  # noqa: E402
from detail import back, scroll_into_view, wait_until_playing  # noqa: E402

CONTROL = re.compile(r"[\x00-\x08\x0b-\x1f\x7f-\x9f]")
EPISODE = re.compile(r"^第(\d+)集$")


def episode_chips(s):
    return [s.name(node) for node in s.find_all(EPISODE, "push button", showing=False)]


def scenario(s):
    s.demo.admin("hostile", mode="on")
    s.restart_velmo()

    # The index page: its titles arrive, and no name carries a control character.
    names = wait_for_titles(s, at_least=6)
    for name in names:
        if CONTROL.search(name):
            raise E2EFailure("a title is shown with control characters: %r" % name)
    for wanted in ("控制字符 换行 片名3", "空字符片名4"):
        if wanted not in names:
            raise E2EFailure("%r is not among the titles %r" % (wanted, names[:12]))
    if not any(name.startswith("超长片名0长长") and len(name) >= 10000 for name in names):
        raise E2EFailure("the 10 000-character title is missing: %r" % [n[:20] for n in names[:12]])
    s.screenshot("index")

    # A category: 2^31 pages are clamped to the largest page number, a negative total counts the list.
    s.click(s.find("分类", "page tab"))
    chips = s._poll(lambda: s.find_all(role="push button", within=s.find("分类列表", "list")), bool, 30)
    s.click(chips[0])
    summary = "1 / 2147483647 · 共5000条"
    if not s._poll(lambda: s.find_all(summary, "label", showing=False), bool, 60):
        raise E2EFailure("the pagination bar does not read %r.\n%s" % (summary, s.dump_tree()))
    s.wait_enabled(s.find("下一页", "push button", showing=False))
    s.screenshot("category")
    s.click(s.find("返回首页", "push button"))

    # A title with 20 000 episodes: the page opens with the first hundred, a range selector for the rest.
    card = s.find("空字符片名4", "push button")
    clicked = time.monotonic()
    s.click(card)
    if not s._poll(lambda: s.find_all("空字符片名4", "label"), bool, 60):
        raise E2EFailure("the detail page never named its title.\n%s" % s.dump_tree())
    shown = time.monotonic() - clicked
    print("detail with 20 000 episodes: its title was read %.1f s after the click" % shown)
    chips = s._poll(lambda: episode_chips(s), lambda found: len(found) == 100, 30)
    if len(chips) != 100 or chips[0] != "第1集" or chips[-1] != "第100集":
        raise E2EFailure("expected the chips 第1集 … 第100集, found %d: %r" % (len(chips), chips[:3] + chips[-3:]))
    ranges = s.find(re.compile(r"^选集范围：1-100$"), "combo box", showing=False)
    wait_until_playing(s)
    s.screenshot("detail")

    # The last range, by keyboard: the chips of 19 901 … 20 000; the last one plays.
    scroll_into_view(s, ranges)
    s.click(ranges)
    s.press("End")
    s.press("Return")
    s.find(re.compile(r"^选集范围：19901-20000$"), "combo box", showing=False)
    chips = s._poll(lambda: episode_chips(s), lambda found: found[:1] == ["第19901集"], 30)
    if len(chips) != 100 or chips[-1] != "第20000集":
        raise E2EFailure("the last range shows %r" % (chips[:3] + chips[-3:]))
    last = s.find("第20000集", "push button", showing=False)
    if "checked" in s.states(last):
        raise E2EFailure("第20000集 reads as playing before it was chosen")
    scroll_into_view(s, last)
    s.click(last)
    s._poll(lambda: s.states(s.find("第20000集", "push button", showing=False)), lambda st: "checked" in st, 30)
    wait_until_playing(s)
    s.screenshot("last-episode")
    back(s)


if __name__ == "__main__":
    run_scenario("hostile", scenario)
