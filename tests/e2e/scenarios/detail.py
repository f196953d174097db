"""The detail screen: a title opened from the home grid runs its pre-roll and plays its cleaned
stream; Space pauses it under the pause advertisement; another episode; the position is kept in the
history and playback resumes there; favorites; a problem report; an episode the host does not
have; a related title in the screen's place."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from quenna_e2e import E2EFailure, run_scenario  # noqa: E402
from home import wait_for_titles  # noqa: E402

EPISODES = re.compile(r"^(全|更新至)(\d+)集$")
TIME = re.compile(r"^(\d+):(\d\d) / (\d+):(\d\d)$")
PRE_ROLL = re.compile(r"^广告 (\d+)s$")
EMBED = re.compile(r"^/embed/([a-z0-9]+)/([0-9]+)/([0-9]+)/index\.m3u8$")


def episode_button(s, number):
    return s.find(re.compile(r"^第0?%d集$" % number), "push button", showing=False)


def series_card(s, at_least=3):
    """The first card of the grid whose title has at least at_least episodes, and that count."""
    for name in wait_for_titles(s):
        for card in s.find_all(name, "push button"):
            for index in range(card.childCount):
                found = EPISODES.match(s.name(card.getChildAtIndex(index)))
                if found and int(found.group(2)) >= at_least:
                    return card, int(found.group(2))
    raise E2EFailure("no card of a title with %d or more episodes.\n%s" % (at_least, s.dump_tree()))


def played(s):
    """(position, duration) in seconds as the controls show them (the controls may be hidden);
    None before the controls show a time."""
    labels = s.find_all(TIME, "label", showing=False)
    if not labels:
        return None
    found = TIME.match(s.name(labels[0]))
    return int(found.group(1)) * 60 + int(found.group(2)), int(found.group(3)) * 60 + int(found.group(4))


def played_seconds(s):
    """The position the controls show, in seconds."""
    shown = played(s)
    return None if shown is None else shown[0]


def wait_until_playing(s, beyond=0, timeout=60):
    """Waits until the position passes beyond and then advances while the control reads 暂停."""
    start = s._poll(lambda: played_seconds(s), lambda sec: sec is not None and sec > beyond, timeout)
    if start is None or start <= beyond:
        raise E2EFailure("playback never passed %d s (at %r).\n%s" % (beyond, start, s.dump_tree()))
    later = s._poll(lambda: played_seconds(s), lambda sec: sec is not None and sec > start, 15)
    if later is None or later <= start:
        raise E2EFailure("the position stayed at %d s" % start)
    s.find("暂停", "push button", showing=False)
    return later


def opened_episode(s, since):
    """(source, id, episode) of the latest embed address the client asked the media host for."""
    requests = s.demo.admin("requests", since=since, listener="media", path="/embed/")["requests"]
    for request in reversed(requests):
        found = EMBED.match(request["path"])
        if found:
            return found.group(1), found.group(2), int(found.group(3))
    raise E2EFailure("the client asked for no embed address since request %d" % since)


def scroll_into_view(s, node):
    """Turns the mouse wheel below the player until node lies inside the window, each step
    waiting for the view to come to rest."""
    frame = s.find("Quenna", "frame")
    _, top, _, height = s.extents(frame)
    for _ in range(40):
        x, y, w, h = s.wait_still(node)
        if y >= top + 80 and y + h <= top + height - 20:
            return
        s.move_pointer(x + w // 2, top + height - 40)
        # A notch flicks the page by a few hundred pixels: two at once jumped over a short window.
        s._xdotool("click", "5" if y + h > top + height - 20 else "4")
    raise E2EFailure("%r never came into view.\n%s" % (s.name(node), s.dump_tree()))


def scroll_to_top(s):
    frame = s.find("Quenna", "frame")
    x, top, width, height = s.extents(frame)
    s.move_pointer(x + width // 2, top + height - 40)
    s._xdotool("click", "--repeat", "30", "--delay", "20", "4")
    # The actions under the player scroll with the page: at rest, the page is at its top.
    s.wait_still(s.find("报错", "push button", showing=False))


def control(s, name):
    """A button of the player's controls, shown first by moving the pointer over the picture
    (the controls hide, and cannot be used, while the pointer rests)."""
    # The picture starts under the page's back button: the pointer leaves the page's top and
    # enters a point well inside the picture.
    x, y, _, _ = s.extents(s.find("返回", "push button"))
    for px, py in ((x, y), (x + 300, y + 200), (x + 320, y + 220)):
        s.move_pointer(px, py)
    button = s._poll(lambda: s.find_all(name, "push button"), bool, 10)
    if not button:
        raise E2EFailure("the player's %r control did not show.\n%s" % (name, s.dump_tree()))
    return button[0]


def expect_episode_opened(s, since, number):
    if not s._poll(lambda: s.demo.admin("requests", since=since, listener="media", path="/embed/")["requests"],
                   bool, 30):
        raise E2EFailure("opening episode %d asked for no embed address" % number)
    opened = opened_episode(s, since)[2]
    if opened != number:
        raise E2EFailure("episode %d was expected, episode %d opened" % (number, opened))


def back(s):
    """Back to the home screen, once the detail screen (with its own navigation) is gone."""
    s.click(s.find("返回", "push button"))
    s.wait_gone("返回", "push button", timeout=30)


def scenario(s):
    base = s.demo.admin("requests", limit=1)["last_seq"]
    card, episodes = series_card(s)
    name = s.name(card)
    s.click(card)

    # The pre-roll counts down, then the cleaned stream plays.
    first = s._poll(lambda: s.find_all(PRE_ROLL, "label"), bool, 30)
    if not first:
        raise E2EFailure("no pre-roll count-down.\n%s" % s.dump_tree())
    counted = int(PRE_ROLL.match(s.name(first[0])).group(1))
    # Reading the tree takes a moment while the screen builds: the count-down is seen a little
    # after it started at 10 s.
    if counted < 5 or counted > 10:
        raise E2EFailure("the pre-roll count-down read %d s, expected at most 10 s" % counted)
    s.screenshot("pre-roll")
    fewer = s._poll(lambda: [int(PRE_ROLL.match(s.name(n)).group(1)) for n in s.find_all(PRE_ROLL, "label")],
                    lambda seen: seen and seen[0] < counted, 5)
    if not fewer or fewer[0] >= counted:
        raise E2EFailure("the pre-roll did not count down from %d s" % counted)
    wait_until_playing(s)
    s.screenshot("playing")
    source, video_id, episode = opened_episode(s, base)
    if episode != 1:
        raise E2EFailure("the first episode opened was %d" % episode)
    if s.demo.admin("requests", since=base, listener="adseg")["requests"]:
        raise E2EFailure("the player asked the ad segment host for a segment")

    frame = s.find("Quenna", "frame")

    def seek_bar():
        """The seek bar's rectangle. The controls hide (and leave the tree's reach) while the
        pointer rests: each try moves the pointer over the picture first. The bar spans the
        control row under it, from the play button to the full-screen button; it is read from
        those two when the slider's own rectangle cannot be read."""
        fx, fy, fw, fh = s.extents(frame)
        for attempt in range(20):
            offset = 24 * (attempt % 2)
            s.move_pointer(fx + fw // 3 + offset, fy + fh // 3 + offset)
            try:
                bars = s.find_all("进度", "slider")
                if bars:
                    return s.extents(bars[0])
            except NotImplementedError:
                pass
            try:
                play = s.find_all(re.compile(r"^(播放|暂停)$"), "push button")
                full = s.find_all(re.compile(r"^(全屏|退出全屏)$"), "push button")
                if play and full:
                    px, py, _, _ = s.extents(play[0])
                    gx, _, gw, _ = s.extents(full[0])
                    return (px, py - 42, gx + gw - px, 40)
            except NotImplementedError:
                pass
            time.sleep(0.2)
        raise E2EFailure("the controls never showed their seek bar.\n%s" % s.dump_tree())

    # Space pauses and shows the pause advertisement; the control bar stays usable under it (a
    # click at the middle of the seek bar seeks there and stays paused); closing the ad plays on.
    s.press("space")
    s.find("关闭广告", "push button", timeout=10)
    s.find("播放", "push button", showing=False)
    s.screenshot("paused")
    length = played(s)[1]
    x, y, w, h = seek_bar()
    s.move_pointer(x + w // 2, y + h // 2)
    s._xdotool("click", "1")
    sought = s._poll(lambda: played(s), lambda shown: shown and abs(shown[0] - length // 2) <= 3, 10)
    if not sought or abs(sought[0] - length // 2) > 3:
        raise E2EFailure("a click at the middle of the seek bar while paused showed %r (length %d s)" % (sought, length))
    s.find("播放", "push button", showing=False)
    s.click(s.find("关闭广告", "push button"))
    wait_until_playing(s)

    # F: the picture alone fills the window (also without a window manager); Esc brings the page
    # back as it was.
    favorite_at = s.wait_still(s.find("收藏", "push button"))
    s.press("f")
    s.wait_not_shown("收藏", "push button", timeout=10)
    wide = s._poll(seek_bar, lambda box: box[2] >= s.extents(frame)[2] - 40, 10)
    if wide[2] < s.extents(frame)[2] - 40:
        raise E2EFailure("in full screen the seek bar is %d wide in a %d-wide window" % (wide[2], s.extents(frame)[2]))
    s.screenshot("fullscreen")
    s.press("Escape")
    narrow = s._poll(seek_bar, lambda box: box[2] < s.extents(frame)[2] - 200, 10)
    if narrow[2] >= s.extents(frame)[2] - 200:
        raise E2EFailure("Esc left the picture %d wide" % narrow[2])
    if s.wait_still(s.find("收藏", "push button")) != favorite_at:
        raise E2EFailure("after full screen the page moved: 收藏 was at %r" % (favorite_at,))

    # 下一集 on the controls opens the second episode; then a position past 30 s.
    # Screen readers read the volume as a whole number of 0 to 100 (read before the bar is shown:
    # reading the tree on a busy machine can outlast the bar's three seconds, and a click on the
    # hidden bar would pause instead).
    volume = s.find("音量", "slider", showing=False).queryValue()
    if volume.maximumValue != 100 or not 0 <= volume.currentValue <= 100:
        raise E2EFailure("the volume slider reads %r of %r" % (volume.currentValue, volume.maximumValue))
    since = s.demo.admin("requests", limit=1)["last_seq"]
    s.click(control(s, "下一集"))
    expect_episode_opened(s, since, 2)
    # The keys belong to the player again: three steps of 10 s forward, then a pause.
    start = s._poll(lambda: played_seconds(s), lambda sec: sec is not None and sec >= 1, 30)
    if start is None or start < 1 or start > 15:
        raise E2EFailure("episode 2 was already at %d s" % start)
    s.press("Right")
    s.press("Right")
    s.press("Right")
    s.press("space")
    s.find("播放", "push button", timeout=10, showing=False)
    resumed_at = played_seconds(s)
    if resumed_at < 30:
        raise E2EFailure("three steps forward reached %d s only" % resumed_at)
    scroll_to_top(s)
    s.screenshot("episode-2-seeked")

    # Back on the home screen the history holds the title with its episode and position.
    back(s)
    s.click(s.find("历史", "page tab"))
    entry = s.find(name, "push button", timeout=30)
    kept = re.match(r"^第2集 · 看到 (\d+):(\d\d) / ", entry.description)
    if not kept or int(kept.group(1)) * 60 + int(kept.group(2)) != resumed_at:
        raise E2EFailure("the history entry reads %r, expected 第2集 at %d s" % (entry.description, resumed_at))
    s.screenshot("history")

    # Reopened from the history, episode 2 plays on from there: the first position shown once
    # the episode's length is known is already the stored one.
    s.click(entry)
    first = s._poll(lambda: played(s), lambda shown: shown is not None and shown[1] > 0, 60)
    if first is None or first[1] <= 0:
        raise E2EFailure("the reopened episode never showed its length.\n%s" % s.dump_tree())
    # Reading the tree takes a moment on a busy machine, while the episode plays on: a few seconds
    # past the stored position are fine, a start from the beginning is not.
    if not resumed_at - 2 <= first[0] <= resumed_at + 8:
        raise E2EFailure("the reopened episode first showed %d s, the history said %d s" % (first[0], resumed_at))
    wait_until_playing(s, beyond=resumed_at - 1, timeout=60)
    s.screenshot("resumed")

    # Favorites.
    s.click(s.find("收藏", "push button"))
    s.find("已收藏", "push button", timeout=10)
    s.screenshot("favorite")

    # A report, answered by the server.
    s.click(s.find("报错", "push button"))
    s.find("报告错误", "label", timeout=10)
    s.screenshot("report-dialog")
    s.click(s.find("提交", "push button"))
    s.wait_for_text("收到反馈，将会尽快处理。", timeout=30)
    s.screenshot("report-answered")

    # An episode the host does not have shows the failure notice.
    s.demo.admin("episode", source=source, id=video_id, episode=3, mode="404")
    third = episode_button(s, 3)
    scroll_into_view(s, third)
    s.click(third)
    s.find("重新加载", "push button", timeout=60, showing=False)
    scroll_to_top(s)
    reload = s.find("重新加载", "push button")
    s.wait_for_text(re.compile(r"（P\d{3}）$"))
    s.screenshot("missing-episode")
    s.demo.admin("episode", source=source, id=video_id, episode=3, mode="ok")
    s.click(reload)
    wait_until_playing(s)

    # The last episode has no next one: the control says so and cannot be used.
    if episodes > 3:
        since = s.demo.admin("requests", limit=1)["last_seq"]
        last = episode_button(s, episodes)
        scroll_into_view(s, last)
        s.click(last)
        expect_episode_opened(s, since, episodes)
        wait_until_playing(s)
        scroll_to_top(s)
    s.wait_enabled(s.find("已经是最后一集", "push button", showing=False), enabled=False)
    if s.find_all("下一集", "push button", showing=False):
        raise E2EFailure("the last episode offers 下一集.\n%s" % s.dump_tree())

    # A related title opens in this screen's place, with its own name and its own detail.
    related = s.find("猜你喜欢", "label", showing=False)
    scroll_into_view(s, related)
    below = s.wait_still(related)[1]
    ads = {s.name(n) for n in s.find_all(re.compile(r"^广告"), "push button")}
    tiles = sorted((s.extents(n)[1], s.extents(n)[0], n) for n in s.find_all(re.compile(r"."), "push button")
                   if s.extents(n)[1] > below and s.name(n) not in ads)
    if not tiles:
        raise E2EFailure("no related title under 猜你喜欢.\n%s" % s.dump_tree())
    other = s.name(tiles[0][2])
    since = s.demo.admin("requests", limit=1)["last_seq"]
    s.click(tiles[0][2])
    # The title bar and the information panel both name it.
    if not s._poll(lambda: s.find_all(other, "label"), bool, 30):
        raise E2EFailure("the related title %r did not open.\n%s" % (other, s.dump_tree()))
    if s.find_all(name, "label"):
        raise E2EFailure("the related title %r opened, yet %r still shows" % (other, name))
    if not s._poll(lambda: s.demo.admin("requests", since=since, listener="media", path="/embed/")["requests"],
                   bool, 60):
        raise E2EFailure("the related title %r asked for no episode" % other)
    s.screenshot("related-title")

    # The favorite is in the favorites pane, which now has something to clear.
    back(s)
    s.click(s.find("收藏", "page tab"))
    s.find(name, "push button", timeout=30)
    clear = s.find("清空", "push button")
    s.wait_enabled(clear)
    s.screenshot("favorites")
    # 清空 asks first: 取消 keeps the list, the dialog's own 清空 empties it.
    s.click(clear)
    s.find("清空收藏？", "label")
    s.screenshot("clear-confirm")
    s.click(s.find("取消", "push button"))
    s.wait_not_shown("清空收藏？", "label", timeout=10)
    s.find(name, "push button")
    s.click(clear)
    s.find("清空收藏？", "label")
    s.click(s.find_all("清空", "push button")[-1])
    s.wait_for_text("暂无收藏", timeout=30)
    s.wait_enabled(clear, enabled=False)


if __name__ == "__main__":
    run_scenario("detail", scenario)
