"""The home screen: index titles, a category and its pages, another source, a pinned node, the
library panes, and the upgrade screen while the server speaks another API version."""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from quenna_e2e import E2EFailure, run_scenario  # noqa: E402

SOURCES = {"流光影视": "lumen", "天涯剧场": "tianya", "竖屏短剧": "videov", "星雨动漫": "xingyu"}
CONTROLS = {"刷新", "节点", "Quenna 首页", "搜索", "清空", "返回首页", "上一页", "下一页", "关闭", "返回", "重试"}


def titles(s):
    """Names of the showing buttons that are not the screen's own controls: cards or chips."""
    names = []
    for node in s.find_all(role="push button"):
        name = s.name(node)
        if name and name not in CONTROLS and not name.isdigit() and not name.startswith("广告"):
            names.append(name)
    return names


def wait_for_titles(s, at_least=4, timeout=60):
    found = s._poll(lambda: titles(s), lambda names: len(names) >= at_least, timeout)
    if len(found) < at_least:
        raise E2EFailure("expected at least %d titles, found %r.\n%s" % (at_least, found, s.dump_tree()))
    return found


def selected_source(s):
    selector = s.find(re.compile(r"^数据源："), "combo box")
    return selector, s.name(selector).split("：", 1)[1]


def wait_until_enabled(s, node, timeout=60):
    if not s._poll(lambda: s.enabled(node), bool, timeout):
        raise E2EFailure("%r stayed disabled.\n%s" % (s.name(node), s.dump_tree()))


def scroll_to_end(s, over):
    """Scrolls the view under the node over to its end with the mouse wheel."""
    x, y, w, h = s.extents(over)
    s._xdotool("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
    s._xdotool("click", "--repeat", "60", "--delay", "20", "5")


def scenario(s):
    # The window opens on the index page of the selected source.
    s.find("首页", "page tab")
    index = wait_for_titles(s)
    selector, source = selected_source(s)
    if source not in SOURCES:
        raise E2EFailure("the selector names no demo source: %r" % source)
    wait_until_enabled(s, selector)
    s.screenshot("index")

    # Categories, a chip, its second page, and back to the index page.
    s.click(s.find("分类", "page tab"))
    s.find("全部分类", "label")
    chips = wait_for_titles(s, at_least=2)
    s.screenshot("categories")
    chip = chips[0]
    s.click(s.find(chip, "push button"))
    s.find("分类：" + chip, "label")
    wait_for_titles(s)
    s.screenshot("category-page-1")
    scroll_to_end(s, s.find(wait_for_titles(s)[0], "push button"))
    nxt = s.find("下一页", "push button")
    wait_until_enabled(s, nxt)
    s.click(nxt)
    # The second page arrives and the grid goes back to its top, above the bar.
    second = re.compile(r"^2 / \d+ · 共\d+条$")
    if not s._poll(lambda: s.find_all(second, "label", showing=False), bool, 30):
        raise E2EFailure("page 2 never arrived.\n%s" % s.dump_tree())
    s.screenshot("category-page-2")
    back = s.find("返回首页", "push button")
    wait_until_enabled(s, back)
    s.click(back)
    s._poll(lambda: s.find_all("分类：" + chip, "label"), lambda found: not found, 30)
    if s.find_all("分类：" + chip, "label"):
        raise E2EFailure("the category row stayed after 返回首页")
    wait_for_titles(s)

    # Another source through the selector.
    other = next(name for name in SOURCES if name != source and SOURCES[name] != "videov")
    s.click(selector)
    s.click(s.find(other, "list item"))
    s.wait_for_name(selector, "数据源：" + other)
    wait_until_enabled(s, selector)
    wait_for_titles(s)
    s.screenshot("other-source")

    # Pin the first node; the dialog shows the pin when opened again.
    node_button = s.find("节点", "push button")
    wait_until_enabled(s, node_button)
    s.click(node_button)
    s.find("选择节点", "label")
    s.click(s.find("节点 1", "radio button"))
    # Pinning reloads the index page; the dialog opens again once that is done.
    pinned = []
    for _ in range(10):
        wait_until_enabled(s, node_button)
        s.click(node_button)
        pinned = s._poll(lambda: s.find_all("节点 1", "radio button"), bool, 3)
        if pinned:
            break
    if not pinned:
        raise E2EFailure("the node dialog did not open again.\n%s" % s.dump_tree())
    pinned = pinned[0]
    if "checked" not in s.states(pinned):
        raise E2EFailure("节点 1 is not checked after pinning it.\n%s" % s.dump_tree())
    s.screenshot("node-dialog")
    s.click(s.find("关闭", "push button"))

    # The library panes of the new source start empty.
    s.click(s.find("收藏", "page tab"))
    s.find("暂无收藏", "label")
    s.screenshot("favorites")
    s.click(s.find("历史", "page tab"))
    s.find("暂无播放历史", "label")
    s.screenshot("history")

    # The server moves to another API version: the whole window shows the upgrade screen.
    s.click(s.find("首页", "page tab"))
    s.demo.admin("api-version", target=SOURCES[other], value="2")
    refresh = s.find("刷新", "push button")
    wait_until_enabled(s, refresh)
    s.click(refresh)
    s.find("服务 API 已升级", "label", timeout=60)
    s.wait_for_text("服务器使用 API v2")
    s.screenshot("api-upgrade")
    s.demo.admin("reset")
    s.click(s.find("重新检测服务", "push button"))
    wait_for_titles(s)
    s.screenshot("back-home")
    if index == []:
        raise E2EFailure("no index titles")


if __name__ == "__main__":
    run_scenario("home", scenario)
