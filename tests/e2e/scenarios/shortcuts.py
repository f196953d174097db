"""Keyboard conventions and series: Ctrl+F and / put the cursor in the search field, ? lists every
shortcut, Backspace stays with a text field and elsewhere goes back as Alt+Left does, the player's
buttons name their keys; an episode's end stops there by default; with 自动播放下一集 on, the end
counts down "即将播放下一集" to the next episode, which 取消 stops; an episode that resumes offers
从头播放 for a few seconds."""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from quenna_e2e import E2EFailure, run_scenario  # noqa: E402
from home import wait_for_titles  # noqa: E402
from detail import control, expect_episode_opened, played, played_seconds, series_card, wait_until_playing  # noqa: E402,E501

SECONDS_LEFT = re.compile(r"^(\d) 秒后播放$")
COUNTING = "即将播放下一集"


def has_focus(s, node):
    node.clear_cache()
    return "focused" in s.states(node)


def expect_focus(s, node, focused=True):
    if s._poll(lambda: has_focus(s, node), lambda now: now == focused, 10) != focused:
        raise E2EFailure("%r %s the keyboard focus.\n%s" % (s.name(node), "lacks" if focused else "kept",
                                                            s.dump_tree()))


def field_text(node):
    node.clear_cache()
    text = node.queryText()
    return text.getText(0, text.characterCount)


def last_request(s):
    return s.demo.admin("requests", limit=1)["last_seq"]


def embeds_since(s, since):
    return s.demo.admin("requests", since=since, listener="media", path="/embed/")["requests"]


def to_the_end(s):
    """Once the episode's length is known (and the position not that of an episode before it),
    → five times (each steps 10 s into a 48 s episode); then waits for the end."""
    def at_end():
        shown = played(s)
        return shown is not None and shown[1] > 0 and shown[0] >= shown[1] - 1
    if not s._poll(lambda: played(s), lambda shown: shown is not None and 0 < shown[0] < shown[1] - 5, 30):
        raise E2EFailure("the episode never showed its length.\n%s" % s.dump_tree())
    for _ in range(5):
        s.press("Right")
    if not s._poll(at_end, bool, 30):
        raise E2EFailure("the episode never reached its end (at %r).\n%s" % (played(s), s.dump_tree()))


def expect_stopped_at_end(s, since, why, wait):
    """No count-down within wait seconds, and no other episode opened by then."""
    if s._poll(lambda: s.find_all(COUNTING), bool, wait):
        raise E2EFailure("%s, yet the end counted down to the next episode.\n%s" % (why, s.dump_tree()))
    if embeds_since(s, since):
        raise E2EFailure("%s, yet another episode was opened" % why)
    shown = played(s)
    if shown is None or shown[0] < shown[1] - 1:
        raise E2EFailure("%s, yet the player left the end: %r" % (why, shown))


def set_auto_next(s, on):
    s.click(s.find("设置", "page tab"))
    switch = s.find("自动播放下一集", showing=False)
    switch.clear_cache()
    if ("checked" in s.states(switch)) != on:
        s.click(switch)
    if s._poll(lambda: (switch.clear_cache(), "checked" in s.states(switch))[1], lambda now: now == on, 10) != on:
        raise E2EFailure("自动播放下一集 did not turn %s.\n%s" % ("on" if on else "off", s.dump_tree()))
    s.screenshot("auto-next-" + ("on" if on else "off"))


def scenario(s):
    wait_for_titles(s)
    field = s.find("搜索视频", showing=True)

    # Ctrl+F and / put the cursor in the home search field; / is typed only once the field has it.
    expect_focus(s, field, False)
    s.press("ctrl+f")
    expect_focus(s, field)
    s.type_text("ab")
    # Back-tab: Tab would stop on the field's own buttons, which pass typed keys on to the field.
    s.press("shift+Tab")
    expect_focus(s, field, False)
    s.press("slash")
    expect_focus(s, field)
    if field_text(field) != "ab":
        raise E2EFailure("/ reached the field as text: %r" % field_text(field))

    # ? lists the shortcuts; Esc closes the panel, and so does its 关闭.
    s.press("shift+Tab")
    for close in ("Escape", "关闭"):
        s.press("question")
        s.find("键盘快捷键", "dialog", timeout=10)
        s.find("Ctrl+F 或 /：把光标放进搜索框", showing=False)
        s.find("M：静音 / 取消静音", showing=False)
        if close == "Escape":
            s.screenshot("shortcuts-panel")
            s.press("Escape")
        else:
            s.click(s.find("关闭", "push button"))
        s.wait_not_shown("键盘快捷键", "dialog", timeout=10)

    # On the search screen Backspace edits its field; outside the field Alt+Left goes back.
    s.click(field)
    s.press("Return")
    s.find("返回", "push button", timeout=30)
    search_field = s.find("搜索视频", showing=True)
    expect_focus(s, search_field)
    s.press("End")
    s.press("BackSpace")
    if s._poll(lambda: field_text(search_field), lambda text: text == "a", 10) != "a":
        raise E2EFailure("Backspace in the field left %r" % field_text(search_field))
    s.find("返回", "push button")
    s.press("shift+Tab")
    expect_focus(s, search_field, False)
    s.press("alt+Left")
    s.wait_gone("返回", "push button", timeout=30)

    # By default the end of an episode is the end: episode 1 of a series, skipped to its end.
    card, _ = series_card(s, at_least=4)
    title = s.name(card)
    s.click(card)
    wait_until_playing(s)
    # The player's buttons keep their names; what a tooltip adds, their key, is their description.
    for name, hint in (("全屏", "全屏 (F11)"), ("静音", "静音 (M)"), ("暂停", "暂停 (Space)")):
        button = s.find(name, "push button", showing=False)
        if button.description != hint:
            raise E2EFailure("%s describes itself as %r, expected %r" % (name, button.description, hint))
    to_the_end(s)
    # A count-down would show at once.
    expect_stopped_at_end(s, last_request(s), "自动播放下一集 is off", 2)
    s.screenshot("stopped-at-end")
    # Episode 2 left at 30 s and more, then Alt+Left back home.
    since = last_request(s)
    s.click(control(s, "下一集"))
    expect_episode_opened(s, since, 2)
    wait_until_playing(s)
    for _ in range(3):
        s.press("Right")
    left_at = s._poll(lambda: played_seconds(s), lambda sec: sec is not None and sec >= 30, 10)
    if left_at is None or left_at < 30:
        raise E2EFailure("three steps forward reached %r s" % left_at)
    s.press("alt+Left")
    s.wait_gone("返回", "push button", timeout=30)

    # With 自动播放下一集 on, episode 2 opened from the history resumes and offers 从头播放.
    set_auto_next(s, True)
    s.click(s.find("历史", "page tab"))
    s.click(s.find(title, "push button", timeout=30))
    restart = s.find("从头播放", "push button", timeout=60)
    resumed = played_seconds(s)
    if resumed is None or resumed < 30:
        raise E2EFailure("the episode resumed at %r s, expected the stored position" % resumed)
    s.screenshot("restart-offered")
    s.click(restart)
    from_start = s._poll(lambda: played_seconds(s), lambda sec: sec is not None and sec < 10, 10)
    if from_start is None or from_start >= 10:
        raise E2EFailure("从头播放 left the episode at %r s" % from_start)
    s.wait_not_shown("从头播放", "push button", timeout=10)

    # Its end counts down to episode 3, which then plays.
    to_the_end(s)
    since = last_request(s)
    s.find(COUNTING, "alert", timeout=10)
    left = s._poll(lambda: s.find_all(SECONDS_LEFT, "label"), bool, 5)
    if not left:
        raise E2EFailure("the count-down shows no seconds.\n%s" % s.dump_tree())
    s.screenshot("counting-down")
    expect_episode_opened(s, since, 3)
    s.wait_not_shown(COUNTING, timeout=10)

    # 取消 keeps episode 3 stopped at its end.
    to_the_end(s)
    s.find(COUNTING, "alert", timeout=10)
    s.click(s.find("取消", "push button"))
    s.wait_not_shown(COUNTING, timeout=10)
    # Longer than what was left of the count-down.
    expect_stopped_at_end(s, last_request(s), "the count-down was cancelled", 5.5)
    s.screenshot("cancelled")

    # Backspace outside a text field goes back too.
    s.press("BackSpace")
    s.wait_gone("返回", "push button", timeout=30)
    s.find("历史", "page tab")


if __name__ == "__main__":
    run_scenario("shortcuts", scenario)
