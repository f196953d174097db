"""The home screen: index titles, a category and its pages, another source, a pinned node, the
library panes, and the upgrade screen while the server speaks another API version."""

import os
import re
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from quenna_e2e import E2EFailure, run_scenario  # noqa: E402

SOURCES = {"流光影视": "lumen", "天涯剧场": "tianya", "竖屏短剧": "videov", "星雨动漫": "xingyu"}
GRID = "视频列表"


def titles(s):
    """Names of the title cards now shown in the video grid (poster ads left out), in reading
    order: by row, then by column."""
    cards = []
    for grid in s.find_all(GRID, "list"):
        for node in s.find_all(role="push button", within=grid):
            name = s.name(node)
            if name and not name.startswith("广告"):
                try:
                    x, y, _, _ = s.extents(node)
                except NotImplementedError:
                    continue  # a card of a screen that is leaving; the next poll reads afresh
                cards.append((y, x, name))
    return [name for _, _, name in sorted(cards)]


def wait_for_titles(s, at_least=4, timeout=60, other_than=None):
    """Waits until the grid shows at least at_least titles and returns them. With other_than (the
    titles of another page, read at the grid's top), the first at_least titles must differ from
    that page's first ones: the grid shows another page."""
    def done(names):
        return len(names) >= at_least and (other_than is None or names[:at_least] != other_than[:at_least])
    found = s._poll(lambda: titles(s), done, timeout)
    if not done(found):
        raise E2EFailure("expected at least %d titles%s, found %r.\n%s" % (
            at_least, "" if other_than is None else " other than %r" % other_than[:at_least], found, s.dump_tree()))
    return found


def catalog_requests(s, since, source, action):
    """The catalog requests with ac=action that the source's nodes (every node, with source
    None) received after request since."""
    requests = s.demo.admin("requests", since=since, listener=source or "", path="/api/provide/")["requests"]
    return [request for request in requests if request["query"].get("ac") == action]


def wait_for_request(s, since, source, action, timeout=30):
    found = s._poll(lambda: catalog_requests(s, since, source, action), bool, timeout)
    if not found:
        raise E2EFailure("no %s request reached %s after request %d" % (action, source, since))
    return found


def last_request(s):
    return s.demo.admin("requests", limit=1)["last_seq"]


def selected_source(s):
    selector = s.find(re.compile(r"^数据源："), "combo box")
    return selector, s.name(selector).split("：", 1)[1]


def expect_pinned(s, step, when):
    """Opens the node dialog, checks that 节点 1 is the choice in force, and closes it."""
    node_button = s.wait_enabled(s.find("节点", "push button"))
    s.click(node_button)
    pinned = s.find("节点 1", "radio button", timeout=30)
    if "checked" not in s.states(pinned):
        raise E2EFailure("节点 1 is not checked %s.\n%s" % (when, s.dump_tree()))
    s.screenshot(step)
    s.click(s.find("关闭", "push button"))
    s.wait_gone("选择节点", "label", timeout=30)


def scroll_to_end(s, over):
    """Scrolls the view under the node over to its end with the mouse wheel."""
    x, y, w, h = s.extents(over)
    s.move_pointer(x + w // 2, y + h // 2)
    s._xdotool("click", "--repeat", "60", "--delay", "20", "5")


def first_start_keeps_titles_still(s):
    """On a first start the ad pack comes after the titles: its banners and poster ads take the
    room kept for them, and no title card moves under the pointer."""
    shutil.rmtree(os.path.join(s._profile_env()["XDG_DATA_HOME"], "quenna", "ads"), ignore_errors=True)
    s.demo.admin("slow", target="media", ms=3000)
    try:
        s.restart_velmo()
        names = wait_for_titles(s, at_least=8)[:8]
        ad = re.compile(r"^广告")
        if s.find_all(ad, "push button"):
            raise E2EFailure("the ads came with the titles; the first start's pack was not held back")
        before = {name: s.extents(s.find(name, "push button")) for name in names}
        if not s._poll(lambda: s.find_all(ad, "push button"), bool, 60):
            raise E2EFailure("no ad arrived after the titles.\n%s" % s.dump_tree())
        s.wait_still(s.find(names[-1], "push button"))
        moved = {name: (before[name], s.extents(s.find(name, "push button")))
                 for name in names if s.extents(s.find(name, "push button")) != before[name]}
        if moved:
            raise E2EFailure("title cards moved when the ads arrived: %r" % moved)
        s.screenshot("first-start-ads")
    finally:
        s.demo.admin("slow", target="media", ms=0)


def scenario(s):
    first_start_keeps_titles_still(s)

    # The window opens on the index page of the selected source.
    s.find("首页", "page tab")
    index = wait_for_titles(s)
    selector, source = selected_source(s)
    if source not in SOURCES:
        raise E2EFailure("the selector names no demo source: %r" % source)
    s.wait_enabled(selector)
    s.screenshot("index")

    # Categories, a chip, its second page, and back to the index page.
    grid_top = s.wait_still(s.find(GRID, "list"))[1]
    s.click(s.find("分类", "page tab"))
    s.find("全部分类", "label")
    chips = s._poll(lambda: [s.name(n) for n in s.find_all(role="push button", within=s.find("分类列表", "list"))],
                    lambda names: len(names) >= 2, 30)
    if len(chips) < 2:
        raise E2EFailure("the categories page lists %r.\n%s" % (chips, s.dump_tree()))
    s.screenshot("categories")
    chip = chips[0]
    s.click(s.find(chip, "push button"))
    s.find("分类：" + chip, "label")
    first_page = wait_for_titles(s)
    s.screenshot("category-page-1")
    scroll_to_end(s, s.find(first_page[0], "push button"))
    nxt = s.find("下一页", "push button")
    # On page 1 there is no page before: a screen reader hears 上一页 as unavailable.
    s.wait_enabled(s.find("上一页", "push button"), enabled=False)
    s.wait_enabled(nxt)
    s.click(nxt)
    # The second page arrives and the grid goes back to its top, above the bar.
    second = re.compile(r"^2 / \d+ · 共\d+条$")
    if not s._poll(lambda: s.find_all(second, "label", showing=False), bool, 30):
        raise E2EFailure("page 2 never arrived.\n%s" % s.dump_tree())
    wait_for_titles(s, other_than=first_page)
    s.wait_enabled(s.find("上一页", "push button", showing=False))
    s.screenshot("category-page-2")
    back = s.find("返回首页", "push button")
    s.wait_enabled(back)
    s.click(back)
    s.wait_gone("分类：" + chip, "label", timeout=30)
    wait_for_titles(s)
    # The category's row is gone with its room: the grid starts where it did before.
    back_top = s.wait_still(s.find(GRID, "list"))[1]
    if back_top != grid_top:
        raise E2EFailure("back on the index page the grid starts at y=%d, before it started at y=%d"
                         % (back_top, grid_top))

    # Another source through the selector: its own node answers and its own titles show.
    other = next(name for name in SOURCES if name != source and SOURCES[name] != "videov")
    before = titles(s)
    since = last_request(s)
    s.click(selector)
    s.click(s.find(other, "list item"))
    s.wait_for_name(selector, "数据源：" + other)
    s.wait_enabled(selector)
    wait_for_request(s, since, SOURCES[other], "index")
    wait_for_titles(s, other_than=before)
    s.screenshot("other-source")

    # Pin the first node; the dialog shows the pin when opened again.
    node_button = s.find("节点", "push button")
    s.wait_enabled(node_button)
    s.click(node_button)
    s.find("选择节点", "label")
    since = last_request(s)
    s.click(s.find("节点 1", "radio button"))
    # Pinning reloads the index page; the dialog opens again once that is done.
    wait_for_request(s, since, SOURCES[other], "index")
    s.wait_gone("选择节点", "label", timeout=30)
    expect_pinned(s, "node-dialog", "after pinning it")

    # The library panes of the new source start empty, and there is nothing to clear.
    s.click(s.find("收藏", "page tab"))
    s.find("暂无收藏", "label")
    s.wait_enabled(s.find("清空", "push button"), enabled=False)
    s.screenshot("favorites")
    s.click(s.find("历史", "page tab"))
    s.find("暂无播放历史", "label")
    s.wait_enabled(s.find("清空", "push button"), enabled=False)
    s.screenshot("history")

    # The selected source and the pinned node come back after a restart. On a slow network the
    # titles its index page had last time show at once, marked as being refreshed, until the
    # fresh page is in.
    s.demo.admin("latency", ms=2000)
    s.restart_velmo()
    kept = wait_for_titles(s, timeout=5)
    s.find("正在刷新", "progress bar", timeout=5)
    s.screenshot("restarted-refreshing")
    s.demo.admin("latency", ms=0)
    s.wait_not_shown("正在刷新", "progress bar", timeout=60)
    if wait_for_titles(s)[:4] != kept[:4]:
        raise E2EFailure("the kept index page was not the one the server sends")
    selector, restored = selected_source(s)
    if restored != other:
        raise E2EFailure("after a restart the selector names %r, not %r" % (restored, other))
    expect_pinned(s, "restarted", "after a restart")

    # The server moves to another API version: the whole window shows the upgrade screen.
    s.demo.admin("api-version", target=SOURCES[other], value="2")
    refresh = s.find("刷新", "push button")
    s.wait_enabled(refresh)
    s.click(refresh)
    s.find("服务 API 已升级", "label", timeout=60)
    s.wait_for_text("服务器使用 API v2")
    s.screenshot("api-upgrade")
    s.demo.admin("reset")
    since = last_request(s)
    s.click(s.find("重新检测服务", "push button"))
    s.wait_gone("服务 API 已升级", "label", timeout=60)
    wait_for_request(s, since, SOURCES[other], "index")
    wait_for_titles(s)
    s.screenshot("back-home")

    # Only this source's server moved on: the upgrade screen keeps the selector, and another
    # source that still speaks this client's version leaves it.
    s.demo.admin("api-version", target=SOURCES[other], value="2")
    refresh = s.find("刷新", "push button")
    s.wait_enabled(refresh)
    s.click(refresh)
    s.find("服务 API 已升级", "label", timeout=60)
    upgrade_selector = s.find("数据源：" + other, "combo box")
    s.screenshot("api-upgrade-selector")
    working = next(name for name in SOURCES if name != other and SOURCES[name] != "videov")
    since = last_request(s)
    s.click(upgrade_selector)
    s.click(s.find(working, "list item"))
    s.wait_gone("服务 API 已升级", "label", timeout=60)
    wait_for_request(s, since, SOURCES[working], "index")
    selector, shown = selected_source(s)
    if shown != working:
        raise E2EFailure("after leaving the upgrade screen the selector names %r, not %r" % (shown, working))
    wait_for_titles(s)
    s.screenshot("upgrade-left-for-another-source")
    s.demo.admin("reset")
    if not index:
        raise E2EFailure("no index titles")


if __name__ == "__main__":
    run_scenario("home", scenario)
