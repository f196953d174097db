"""Search and filtered lists: a keyword typed in the home search field and its result pages, a title
opened from them; a year chip on a detail page opens the filtered list, a title opened from it, an
area chip there switches that same list, and the back control leads to where the first detail page
was opened from."""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from quenna_e2e import E2EFailure, run_scenario  # noqa: E402
from home import catalog_requests, last_request, scroll_to_end, wait_for_titles  # noqa: E402

# A word many demo titles share, so that its results fill more than one page.
KEYWORD = os.environ.get("QUENNA_E2E_KEYWORD", "的")
AREAS = {"大陆", "香港", "台湾", "美国", "日本", "韩国", "英国", "法国", "泰国"}
# A word no demo title holds, and the word searched last.
NOTHING = "zzq"
LAST = "天"
YEAR = re.compile(r"^(1\d|2[01])\d\d$")


def description(node):
    """A text field's accessible description: the text it holds."""
    node.clear_cache()
    return node.description or ""


def open_detail(s, name):
    """Opens a card and waits for the detail page's year and area chips; returns their names."""
    s.click(s.find(name, "push button"))
    if not s._poll(lambda: s.find_all(name, "label"), bool, 60):
        raise E2EFailure("the detail page of %r did not open.\n%s" % (name, s.dump_tree()))
    chips = s._poll(lambda: [s.name(n) for n in s.find_all(role="push button", showing=False)
                             if YEAR.match(s.name(n)) or s.name(n) in AREAS], bool, 60)
    if not chips:
        raise E2EFailure("the detail page of %r shows no year or area chip.\n%s" % (name, s.dump_tree()))
    return chips


def tap_chip(s, name):
    """Scrolls the detail page, a wheel step at a time, until the chip is well inside the window,
    then taps it."""
    for _ in range(40):
        chip = s.find(name, "push button", showing=False)
        x, y, w, h = s.extents(chip)
        if 60 <= y and y + h <= 790:
            s.click(chip)
            return
        # Over the information below the player, which scrolls with the page.
        s.move_pointer(500, 700)
        s._xdotool("click", "5" if y + h > 790 else "4")
        s.wait_still(chip)
    raise E2EFailure("the chip %r never came into view.\n%s" % (name, s.dump_tree()))


def expect_list_request(s, since, field, value):
    """A filtered list asked its node for the chip's value."""
    found = s._poll(lambda: [r for r in catalog_requests(s, since, None, "list") if r["query"].get(field) == value],
                    bool, 30)
    if not found:
        raise E2EFailure("no list request with %s=%s after the chip; requests: %r" % (
            field, value, catalog_requests(s, since, None, "list")))


def scenario(s):
    s.find("首页", "page tab")
    wait_for_titles(s)

    # A keyword in the home search field, Enter: the search screen with its header and results.
    s.click(s.find("搜索视频", showing=True))
    s.type_text(KEYWORD)
    s.press("Return")
    header = s.wait_for_text(re.compile("^“%s” · .+ · \\d+ 条结果$" % re.escape(KEYWORD)), timeout=60)
    results = wait_for_titles(s)
    s.screenshot("search-results")
    total = int(re.search(r"(\d+) 条结果$", s.name(header)).group(1))
    if total <= 55:
        raise E2EFailure("%r has only %d results: no second page" % (KEYWORD, total))

    # Page 2 from the bar at the end of the grid.
    scroll_to_end(s, s.find(results[0], "push button"))
    nxt = s.find("下一页", "push button")
    s.wait_enabled(nxt)
    s.click(nxt)
    if not s._poll(lambda: s.find_all(re.compile(r"^2 / \d+ · 共\d+条$"), "label", showing=False), bool, 60):
        raise E2EFailure("page 2 never arrived.\n%s" % s.dump_tree())
    second = wait_for_titles(s, other_than=results)
    s.screenshot("search-page-2")

    # A title from the results, then its year chip: the filtered list in the detail page's place.
    chips = open_detail(s, second[0])
    s.screenshot("search-detail")
    years = [chip for chip in chips if YEAR.match(chip)]
    if not years:
        raise E2EFailure("no year chip among %r" % chips)
    year = years[0]
    since = last_request(s)
    tap_chip(s, year)
    s.find("年份 · " + year, "label", timeout=60)
    expect_list_request(s, since, "year", year)
    s.wait_for_text(re.compile(r"^\d+ 条$"))
    listed = wait_for_titles(s, at_least=1)
    s.screenshot("filtered-year")

    # A title from the list, then an area chip on it: back to the same list, now for that area.
    chips = open_detail(s, listed[0])
    areas = [chip for chip in chips if chip in AREAS]
    if not areas:
        raise E2EFailure("no area chip among %r" % chips)
    area = areas[0]
    since = last_request(s)
    tap_chip(s, area)
    s.find("地区 · " + area, "label", timeout=60)
    expect_list_request(s, since, "area", area)
    wait_for_titles(s, at_least=1)
    if s.find_all("年份 · " + year, "label", showing=False):
        raise E2EFailure("another list was stacked over the year list.\n%s" % s.dump_tree())
    # The filter is said once, and its ✕ removes it: the whole catalog in the same list.
    said = s.find_all(re.compile(re.escape(area)), "label")
    if len(said) != 1:
        raise E2EFailure("the filter is shown %d times: %r" % (len(said), [s.name(n) for n in said]))
    s.screenshot("filtered-area")
    since = last_request(s)
    s.click(s.find("清除筛选", "push button"))
    s.find("全部视频", "label", timeout=60)
    unfiltered = s._poll(lambda: [r for r in catalog_requests(s, since, None, "list")
                                  if not {"area", "year", "class"} & set(r["query"])], bool, 30)
    if not unfiltered:
        raise E2EFailure("no unfiltered list request after 清除筛选")
    wait_for_titles(s, at_least=1)
    s.screenshot("filter-removed")

    # Back leads to the search screen the first detail page was opened from.
    s.click(s.find("返回", "push button"))
    s.wait_gone("全部视频", "label", timeout=30)
    s.wait_for_text(re.compile("^“%s” · " % re.escape(KEYWORD)), timeout=30)
    s.screenshot("back-to-search")

    # A word nothing matches: the screen says so and offers to clear the field for another one.
    field = s.find("搜索视频", showing=True)
    s.click(field)
    s.press("ctrl+a")
    s.type_text(NOTHING)
    s.press("Return")
    s.find("没有找到与“%s”相关的视频" % NOTHING, "label", timeout=60)
    s.screenshot("search-nothing")
    s.click(s.find("清除关键词", "push button"))
    cleared = s._poll(lambda: (description(field), "focused" in s.states(field)),
                      lambda read: read == ("", True), 10)
    if cleared != ("", True):
        raise E2EFailure("清除关键词 left the field as (text, focused) %r" % (cleared,))

    # Another word, then home: the home field holds that last word, not the first one.
    s.type_text(LAST)
    s.press("Return")
    s.wait_for_text(re.compile("^“%s” · .+ · \\d+ 条结果$" % re.escape(LAST)), timeout=60)
    s.click(s.find("返回", "push button"))
    wait_for_titles(s)
    s.find("首页", "page tab")
    shown = s._poll(lambda: description(s.find("搜索视频", showing=True)), lambda text: text == LAST, 10)
    if shown != LAST:
        raise E2EFailure("the home field shows %r after searching %r last" % (shown, LAST))


if __name__ == "__main__":
    run_scenario("search", scenario)
