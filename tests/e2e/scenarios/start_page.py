"""The start page: its controls are found by their accessible names and operated by real clicks."""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from quenna_e2e import E2EFailure, run_scenario  # noqa: E402


def scenario(s):
    s.find("欢迎使用 Quenna", "label")
    check = s.find("检测服务", "push button")
    toggle = s.find("切换到深色主题", "push button")
    s.find("点击“检测服务”查看当前数据源", "label")
    s.screenshot("start")

    # The check reaches the demo's directories and names the chosen source and its categories.
    s.click(check)
    status = s.wait_for_text(re.compile(r"^\S.* · \d+ 个分类$"), timeout=60)
    source = s.name(status).split(" · ")[0]
    if source not in ("流光影视", "天涯剧场", "竖屏短剧", "星雨动漫"):
        raise E2EFailure("the status names no demo source: %r" % s.name(status))
    if not s.enabled(check):
        raise E2EFailure("the check button stays disabled after the check")
    s.screenshot("service-checked")

    s.click(toggle)
    s.wait_for_name(toggle, "切换到浅色主题")
    s.screenshot("dark-theme")

    # The keyboard reaches the same control: it keeps the focus after the click, Space toggles back.
    s.press("space")
    s.wait_for_name(toggle, "切换到深色主题")
    s.screenshot("light-theme")


run_scenario("start_page", scenario)
