"""The settings destination: each of its nine tiles; every panel in light and dark, the dark appearance kept over a restart,
cache cleaning through its confirmation, service discovery, and restoring service with a wrong
and then the demo's recovery code."""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from quenna_e2e import E2EFailure, run_scenario  # noqa: E402

PANELS = [("关于应用", "about"), ("客户端更新", "update"), ("发布页", "pages"), ("外观设置", "appearance")]


def open_settings(s):
    s.click(s.find("设置", "page tab"))
    return s.find("设置", "label")


def background_luma(s, heading):
    """The brightness of the page just right of the heading."""
    x, y, w, h = s.extents(heading)
    return s.luma(x + w + 40, y + h // 2)


def tile(s, label):
    return s.wait_enabled(s.find(label, "push button"))


def close_panel(s, title):
    """Closes a panel with its "关闭" action, and waits until its title has left the screen."""
    s.click(s.find("关闭", "push button"))
    s.wait_not_shown(title, "label", timeout=10)


def panels(s, theme):
    for label, name in PANELS:
        s.click(tile(s, label))
        s.find(label, "label")
        s.screenshot("%s-%s" % (name, theme))
        close_panel(s, label)


def expect_dark(s, heading, dark, when):
    luma = s._poll(lambda: background_luma(s, heading), lambda value: (value < 80) == dark, 10)
    if (luma < 80) != dark:
        raise E2EFailure("the page is %s %s (brightness %.0f)" % ("light" if dark else "dark", when, luma))


def restore_panel_button(s, tile_node):
    """The panel's own "恢复服务" button: not the tile under the panel."""
    tile_box = s.extents(tile_node)
    found = [node for node in s.find_all("恢复服务", "push button") if s.extents(node) != tile_box]
    if len(found) != 1:
        raise E2EFailure("the recovery panel's button is not there.\n%s" % s.dump_tree())
    return found[0]


def scenario(s):
    heading = open_settings(s)
    s.wait_for_text("Quenna ")
    expect_dark(s, heading, False, "at first")
    s.screenshot("settings-light")
    panels(s, "light")

    # The dark appearance: the panel closes itself and the window turns dark.
    s.click(tile(s, "外观设置"))
    if "checked" not in s.states(s.find("跟随系统", "radio button")):
        raise E2EFailure("the mode in force is not checked.\n%s" % s.dump_tree())
    s.click(s.find("深色模式", "radio button"))
    s.wait_not_shown("深色模式", "radio button", timeout=10)
    expect_dark(s, heading, True, "after choosing 深色模式")
    s.screenshot("settings-dark")
    panels(s, "dark")

    # Cache cleaning asks first.
    s.click(tile(s, "清理缓存"))
    s.find("清理缓存？", "label")
    s.screenshot("clean-confirm-dark")
    s.click(s.find("清理", "push button"))
    s.wait_for_text("缓存已清理", timeout=60)

    s.click(tile(s, "查找可用服务"))
    s.wait_for_text("已找到可用服务", timeout=60)
    s.screenshot("discovered-dark")

    # 技术支持 hands the server's support page to the desktop's browser.
    s.click(tile(s, "技术支持"))
    opened = s._poll(s.opened_urls, bool, 10)
    if not opened or not re.match(r"^https?://[^/]+/support/", opened[-1]):
        raise E2EFailure("技术支持 opened %r, expected the demo's support page" % opened)

    # 更多 is the node dialog.
    s.click(tile(s, "更多"))
    s.find("选择节点", "label")
    s.find("自动", "radio button")
    s.screenshot("nodes-dark")
    close_panel(s, "选择节点")

    # A wrong code keeps the panel open with the typed text and the error.
    restore_tile = tile(s, "恢复服务")
    s.click(restore_tile)
    s.find("没有恢复码？打开下载页获取。", "label")
    s.screenshot("recovery-dark")
    field = s.find("粘贴恢复码")
    s.click(field)
    s.type_text("STR1:wrong")
    s.click(restore_panel_button(s, restore_tile))
    s.wait_for_text("恢复失败，请检查恢复码", timeout=60)
    s.screenshot("recovery-rejected-dark")

    # The demo's code, on a line of its own: the panel closes and the start-up sequence runs again
    # (held back a little at the directories so that the status can be read before it ends).
    s.click(field)
    s.press("ctrl+a")
    s.press("BackSpace")
    s.type_text("\n" + s.demo.recovery_code() + "\n")
    for target in ("lumen", "tianya", "videov", "xingyu"):
        s.demo.admin("slow", target=target, ms="1500")
    s.click(restore_panel_button(s, restore_tile))
    s.wait_for_text("恢复成功", timeout=60)
    s.screenshot("restored-dark")
    s.demo.admin("reset")
    s.wait_not_shown("粘贴恢复码", timeout=10)

    # Dark stays dark after the program is started again.
    s.restart_velmo()
    heading = open_settings(s)
    expect_dark(s, heading, True, "after a restart")
    s.screenshot("restarted-dark")


if __name__ == "__main__":
    run_scenario("settings", scenario)
