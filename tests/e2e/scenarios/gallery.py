"""Every screen in the light and the dark theme at 1024 × 600, 1280 × 800 and 1920 × 1080: the
index, the categories, favorites (with a title in it), history, settings, search results, a detail
page playing and scrolled to its related titles, and a filtered list. Each screenshot holds the
window alone; the gallery is a build artifact, for people to look at after a change of the views.
Each screen is checked for what it must show before its picture is taken."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from quenna_e2e import E2EFailure, run_scenario  # noqa: E402
from home import wait_for_titles  # noqa: E402
from detail import scroll_into_view, scroll_to_top, wait_until_playing  # noqa: E402
import search  # noqa: E402

SIZES = ("1024x600", "1280x800", "1920x1080")
LIBRARY_HINT = "当前数据源本地保存，最多 20 条"


def check_size(s, size):
    _, _, width, height = s.extents(s.find("Quenna", "frame"))
    if "%dx%d" % (width, height) != size:
        raise E2EFailure("the window is %dx%d, not %s" % (width, height, size))


def expect_in_window(s, node, what):
    x, y, width, height = s.extents(s.find("Quenna", "frame"))
    nx, ny, nw, nh = s.wait_still(node)
    if nx < x or ny < y or nx + nw > x + width or ny + nh > y + height:
        raise E2EFailure("%s lies outside the %dx%d window: %r" % (what, width, height, (nx, ny, nw, nh)))


def shoot(s, theme, size, screen):
    s.screenshot("%s-%s-%s" % (screen, theme, size), window=True)


def destination(s, name, shown, role="label"):
    """Opens a destination of the navigation and waits for something it shows."""
    s.click(s.find(name, "page tab"))
    s.find(shown, role, timeout=30)


def scenario(s):
    for theme in ("light", "dark"):
        subprocess.run([s.cli_binary, "prefs", "set", "streaming.theme.mode", "string", theme],
                       env=s._profile_env(), check=True, stdout=subprocess.DEVNULL)
        for size in SIZES:
            os.environ["QUENNA_E2E_WINDOW"] = size
            s.restart_velmo()
            check_size(s, size)
            wait_for_titles(s)
            shoot(s, theme, size, "home")

            destination(s, "分类", "全部分类")
            shoot(s, theme, size, "categories")
            destination(s, "收藏", LIBRARY_HINT)
            shoot(s, theme, size, "favorites")
            destination(s, "历史", LIBRARY_HINT)
            shoot(s, theme, size, "history")
            destination(s, "设置", "关于应用", "push button")
            shoot(s, theme, size, "settings")
            s.click(s.find("首页", "page tab"))
            wait_for_titles(s)

            # Search results, then a title from them: its detail page, playing.
            s.click(s.find("搜索视频"))
            s.type_text(search.KEYWORD)
            s.press("Return")
            s.wait_for_text(re.compile("^“%s” · .+ 条结果$" % re.escape(search.KEYWORD)), timeout=60)
            results = wait_for_titles(s)
            shoot(s, theme, size, "search")
            chips = search.open_detail(s, results[0])
            wait_until_playing(s)
            # The player leaves the title row and the playing episode's line in view.
            expect_in_window(s, s.find(re.compile(r"^(已)?收藏$"), "push button", showing=False), "the title row")
            expect_in_window(s, s.find(re.compile(r"^正在播放"), "label", showing=False), "the playing episode")
            if theme == "light" and size == SIZES[0]:
                # Favorited once, for the favorites pane of the later rounds.
                s.click(s.find("收藏", "push button", showing=False))
            shoot(s, theme, size, "detail")
            related = s.find("猜你喜欢", "label", showing=False)
            scroll_into_view(s, related)
            shoot(s, theme, size, "detail-related")

            # A filtered list from the detail page's year or area chip.
            picked = [chip for chip in chips if search.YEAR.match(chip) or chip in search.AREAS][0]
            scroll_to_top(s)
            chip = s.find(picked, "push button", showing=False)
            scroll_into_view(s, chip)
            s.click(chip)
            s.wait_for_text(re.compile(r"^\d+ 条$"), timeout=60)
            wait_for_titles(s, at_least=1)
            shoot(s, theme, size, "filtered")


if __name__ == "__main__":
    run_scenario("gallery", scenario)
