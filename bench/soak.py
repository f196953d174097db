#!/usr/bin/env python3
"""Soak: does velmo's footprint level off under repeated use?

Drives the real window against demo-server through the end-to-end harness: opens a title's
detail page from the home grid, waits until its episode really plays (the position advances),
goes back home, N times (rotating over the titles on screen); then flips M pages in a category
with the pagination bar (next page until the last, then previous page, and so on). At the start,
after the first detail page, every 20 cycles of each phase and at the end it records, for the
velmo process: resident size (VmRSS, with its anonymous and file-backed parts) and its peak
(VmHWM), threads, open file descriptors, and the cleaned playlists left in the private temporary
folder. Prints the series, the figures beside the first detail page's resident size, and a
verdict per measure: "levels off" when the growth over a phase's last 40 cycles is at most 2 %,
and "none left behind" when no temporary playlist stays once the last detail page is closed.

Usage: bench/soak.py [--cycles-detail N] [--flips N] [--build-dir build/release] [--artifacts DIR]
(starts its own Xvfb and D-Bus session; uses the release build). Exits 1 when a step fails,
after printing the window's accessibility tree, the programs' logs and the series so far; 2 when
the run completed but a measure did not level off or a playlist was left behind. The series is
also written to ARTIFACTS/series.json, and velmo's smaps_rollup at the end beside it.
"""

import argparse
import collections
import glob
import json
import os
import re
import signal
import sys
import time
import traceback

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "harness"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "scenarios"))

SAMPLE_EVERY = 20
WINDOW = 40          # cycles over which "levels off" is judged
TOLERANCE = 2.0      # per cent of growth over that window still counted as level
SETTLE = 5.0         # seconds of rest before a sample: deferred deletions and closing transitions end
PAGE = re.compile(r"^(\d+) / (\d+) · 共\d+条$")


def parse_options():
    parser = argparse.ArgumentParser(description="velmo soak: detail pages and page flips against demo-server")
    parser.add_argument("--cycles-detail", type=int, default=100, help="detail pages opened, played and closed")
    parser.add_argument("--flips", type=int, default=200, help="page flips in a category")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "release"),
                        help="the build tree holding velmo, quenna-cli and demo-server (a release build)")
    parser.add_argument("--artifacts", help="where logs, screenshots and the series go (default BUILD/soak)")
    return parser.parse_args()


def reexec_in_display(script=__file__):
    """Runs the script again on a private X server and D-Bus session, like the e2e scenarios."""
    if os.environ.get("QUENNA_BENCH_IN_XVFB"):
        return
    env = dict(os.environ, QUENNA_BENCH_IN_XVFB="1")
    # pyatspi is a Debian package: the system's interpreter (-B: no bytecode in the source tree).
    os.execvpe("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -nolisten tcp",
                            "dbus-run-session", "--", "/usr/bin/python3", "-B", os.path.abspath(script),
                            *sys.argv[1:]], env)


# ---- measuring ----------------------------------------------------------------------------------

def status_fields(pid):
    fields = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            key, _, value = line.partition(":")
            fields[key] = value.split()[0] if value.split() else ""
    return fields


def thread_names(pid):
    names = collections.Counter()
    for comm in glob.glob("/proc/%d/task/*/comm" % pid):
        try:
            with open(comm) as f:
                names[f.read().strip()] += 1
        except OSError:  # a thread that ended while we looked
            pass
    return names


def playlists(session):
    """The cleaned playlists in velmo's private temporary folder (TMPDIR/quenna-UID/streaming-client/hls)."""
    return sorted(glob.glob(os.path.join(session._profile, "tmp", "**", "*.m3u8"), recursive=True))


def sample(session, phase, cycle, total):
    pid = session.velmo.popen.pid
    fields = status_fields(pid)
    return {
        "phase": phase, "cycle": cycle, "total": total,
        "rss": int(fields["VmRSS"]), "anon": int(fields.get("RssAnon", 0)), "file": int(fields.get("RssFile", 0)),
        "hwm": int(fields["VmHWM"]), "threads": int(fields["Threads"]),
        "fds": len(os.listdir("/proc/%d/fd" % pid)),
        "playlists": len(playlists(session)),
        "thread_names": dict(thread_names(pid)),
        "time": time.monotonic(),
    }


# ---- steps --------------------------------------------------------------------------------------

def cards_on_screen(s):
    """The title cards of the home grid lying wholly inside the window, in reading order."""
    from home import wait_for_titles
    frame = s.find("Quenna", "frame")
    _, top, _, height = s.extents(frame)
    names = []
    for name in wait_for_titles(s):
        for card in s.find_all(name, "push button"):
            _, y, _, h = s.extents(card)
            if y >= top and y + h <= top + height and name not in names:
                names.append(name)
    if not names:
        from quenna_e2e import E2EFailure
        raise E2EFailure("no title card lies inside the window.\n%s" % s.dump_tree())
    return names


def wait_until_playing(s, timeout=120):
    """Waits until the controls' time label shows a position past 0 s that then advances, and
    the play control reads 暂停; returns the position reached. The label is found once and then
    only its own name is read: walking the whole detail page's tree at each poll takes seconds
    while the video plays, and would stretch every cycle."""
    from quenna_e2e import E2EFailure
    from detail import TIME
    labels = s._poll(lambda: s.find_all(TIME, "label", showing=False), bool, timeout)
    if not labels:
        raise E2EFailure("the player's time label never appeared.\n%s" % s.dump_tree())
    label = labels[0]

    def position():
        label.clear_cache()
        found = TIME.match(s.name(label))
        return None if found is None else int(found.group(1)) * 60 + int(found.group(2))
    start = s._poll(position, lambda sec: sec is not None and sec > 0, timeout)
    if start is None or start <= 0:
        raise E2EFailure("playback never passed 0 s (the label reads %r).\n%s" % (s.name(label), s.dump_tree()))
    later = s._poll(position, lambda sec: sec is not None and sec > start, 15)
    if later is None or later <= start:
        raise E2EFailure("the position stayed at %d s.\n%s" % (start, s.dump_tree()))
    s.find("暂停", "push button", showing=False)
    return later


def detail_cycle(s, name):
    """Opens the title, waits until its episode plays on (pre-roll first), goes back home.
    Returns (position reached, playlists seen while playing)."""
    from quenna_e2e import E2EFailure
    from detail import back
    from home import wait_for_titles
    card = s.find_all(name, "push button")
    if not card:
        raise E2EFailure("the card %r is gone from the home grid.\n%s" % (name, s.dump_tree()))
    marks = [time.monotonic()]
    s.click(card[0])
    reached = wait_until_playing(s)
    marks.append(time.monotonic())
    seen = len(playlists(s))
    back(s)
    marks.append(time.monotonic())
    wait_for_titles(s)
    marks.append(time.monotonic())
    return reached, seen, [later - earlier for earlier, later in zip(marks, marks[1:])]


def open_category(s):
    from quenna_e2e import E2EFailure
    from home import wait_for_titles
    s.click(s.find("分类", "page tab"))
    s.find("全部分类", "label")
    chips = s._poll(lambda: [s.name(n) for n in s.find_all(role="push button", within=s.find("分类列表", "list"))],
                    lambda names: len(names) >= 1, 30)
    if not chips:
        raise E2EFailure("the categories page lists no category.\n%s" % s.dump_tree())
    s.click(s.find(chips[0], "push button"))
    s.find("分类：" + chips[0], "label")
    wait_for_titles(s)
    return chips[0]


def page_shown(s):
    labels = s.find_all(PAGE, "label", showing=False)
    if not labels:
        return None
    found = PAGE.match(s.name(labels[0]))
    return int(found.group(1)), int(found.group(2))


def flip(s, direction):
    """One page flip with the bar under the grid, forward (1) or back (-1); at the last (first)
    page the direction turns. Returns the direction used and the page reached."""
    from quenna_e2e import E2EFailure
    from home import scroll_to_end, wait_for_titles
    before = wait_for_titles(s)
    shown = s._poll(lambda: page_shown(s), bool, 30)
    if not shown:
        raise E2EFailure("the category shows no page summary.\n%s" % s.dump_tree())
    page, count = shown
    if count < 2:
        raise E2EFailure("the category has a single page: nothing to flip")
    if (direction > 0 and page >= count) or (direction < 0 and page <= 1):
        direction = -direction
    scroll_to_end(s, s.find_all(before[0], "push button")[0])
    button = s.wait_enabled(s.find("下一页" if direction > 0 else "上一页", "push button"), timeout=30)
    s.click(button)
    wanted = page + direction
    reached = s._poll(lambda: page_shown(s), lambda now: now is not None and now[0] == wanted, 30)
    if reached is None or reached[0] != wanted:
        raise E2EFailure("page %d never arrived (the bar reads %r).\n%s" % (wanted, reached, s.dump_tree()))
    wait_for_titles(s, other_than=before)
    return direction, wanted


# ---- report -------------------------------------------------------------------------------------

def mib(kib):
    return kib / 1024.0


def print_series(series, reference):
    print("%-8s %6s %6s %9s %9s %9s %9s %9s %8s %8s %5s %9s" % (
        "phase", "cycle", "total", "RSS MiB", "vs det.1", "anon MiB", "file MiB", "HWM MiB", "RSS/d1",
        "threads", "fds", "playlists"))
    for row in series:
        delta = "" if reference is None else "%+9.1f" % mib(row["rss"] - reference["rss"])
        ratio = "" if reference is None else "%8.3f" % (row["rss"] / reference["rss"])
        print("%-8s %6d %6d %9.1f %9s %9.1f %9.1f %9.1f %8s %8d %5d %9d" % (
            row["phase"], row["cycle"], row["total"], mib(row["rss"]), delta, mib(row["anon"]),
            mib(row["file"]), mib(row["hwm"]), ratio, row["threads"], row["fds"], row["playlists"]))
    sys.stdout.flush()


def growth(rows, key):
    """(first, last, per cent) over the phase's last WINDOW cycles: from the sample nearest to
    WINDOW cycles before the phase's last one, to that last one."""
    last = rows[-1]
    earlier = [row for row in rows if row["cycle"] <= last["cycle"] - WINDOW]
    if not earlier:
        return None
    first = earlier[-1]
    return first, last, 100.0 * (last[key] - first[key]) / first[key] if first[key] else 0.0


def verdicts(series, after_details):
    lines = []
    ok = True
    for phase, title in (("detail", "detail pages"), ("flips", "page flips")):
        rows = [row for row in series if row["phase"] == phase]
        for key, label in (("rss", "RSS"), ("anon", "anonymous RSS"), ("hwm", "peak RSS (VmHWM)"),
                           ("threads", "threads"), ("fds", "open file descriptors")):
            measured = growth(rows, key)
            if measured is None:
                lines.append("%s, %s: fewer than %d cycles, not judged" % (title, label, WINDOW))
                continue
            first, last, percent = measured
            shown = (lambda v: "%.1f MiB" % mib(v)) if key in ("rss", "anon", "hwm") else str
            level = percent <= TOLERANCE
            ok = ok and level
            lines.append("%s, %s: %s → %s over cycles %d–%d (%+.1f %%): %s" % (
                title, label, shown(first[key]), shown(last[key]), first["cycle"], last["cycle"], percent,
                "levels off" if level else "does NOT level off"))
    left = after_details["playlists"]
    final = series[-1]["playlists"]
    lines.append("temporary playlists after the last detail page was closed: %d, at the end: %d: %s" % (
        left, final, "none left behind" if left == 0 and final == 0 else "LEFT BEHIND"))
    ok = ok and left == 0 and final == 0
    return lines, ok


def thread_difference(before, after):
    names = sorted(set(before) | set(after))
    return ", ".join("%s %d→%d" % (name, before.get(name, 0), after.get(name, 0))
                     for name in names if before.get(name, 0) != after.get(name, 0))


# ---- the run ------------------------------------------------------------------------------------

def soak(s, options, series, state):
    from home import wait_for_titles

    def record(phase, cycle, total):
        time.sleep(SETTLE)
        row = sample(s, phase, cycle, total)
        series.append(row)
        print("  sample %-6s %4d: RSS %.1f MiB, HWM %.1f MiB, %d threads, %d fds, %d playlists" % (
            phase, cycle, mib(row["rss"]), mib(row["hwm"]), row["threads"], row["fds"], row["playlists"]),
            flush=True)
        return row

    s.find("首页", "page tab")
    wait_for_titles(s)
    record("start", 0, 0)
    names = cards_on_screen(s)[:8]
    print("detail pages rotate over %d titles: %s" % (len(names), ", ".join(names)), flush=True)

    started = time.monotonic()
    for cycle in range(1, options.cycles_detail + 1):
        step = time.monotonic()
        name = names[(cycle - 1) % len(names)]
        state["step"] = "detail page %d (%s)" % (cycle, name)
        reached, seen, spans = detail_cycle(s, name)
        if seen == 0:
            state["warnings"].append("detail page %d played with no cleaned playlist in %s" % (
                cycle, os.path.join(s._profile, "tmp")))
        print("detail %3d/%d: %s played to %d s, %d playlist(s) while playing, %.1f s "
              "(open to playing %.1f s, back %.1f s, home grid %.1f s)" % (
                  cycle, options.cycles_detail, name, reached, seen, time.monotonic() - step, *spans), flush=True)
        if cycle == 1:
            state["reference"] = record("detail", cycle, cycle)
            s.screenshot("after-first-detail")
        elif cycle % SAMPLE_EVERY == 0 or cycle == options.cycles_detail:
            record("detail", cycle, cycle)
    state["after_details"] = series[-1]
    state["detail_seconds"] = time.monotonic() - started
    s.screenshot("after-details")

    state["step"] = "opening a category"
    category = open_category(s)
    print("flipping pages in category %s" % category, flush=True)
    started = time.monotonic()
    direction = 1
    for number in range(1, options.flips + 1):
        state["step"] = "page flip %d" % number
        direction, page = flip(s, direction)
        if number % SAMPLE_EVERY == 0 or number == options.flips:
            print("flip %3d/%d: page %d" % (number, options.flips, page), flush=True)
            record("flips", number, options.cycles_detail + number)
    state["flip_seconds"] = time.monotonic() - started
    s.screenshot("after-flips")
    time.sleep(10)  # idle: timers and caches that expire by themselves have had a chance to
    record("end", options.flips, options.cycles_detail + options.flips)
    state["smaps_rollup"] = open("/proc/%d/smaps_rollup" % s.velmo.popen.pid).read()


def main():
    options = parse_options()
    reexec_in_display()
    from quenna_e2e import Session

    build_dir = os.path.abspath(options.build_dir)
    artifacts = os.path.abspath(options.artifacts or os.path.join(build_dir, "soak"))

    def interrupted(signum, _frame):
        raise SystemExit("soak: stopped by signal %d" % signum)
    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGHUP, interrupted)

    series = []
    state = {"step": "starting", "reference": None, "warnings": []}
    session = Session("soak", build_dir, artifacts, timeout=30)
    failed = False
    try:
        with session:
            print("velmo %s, pid %d; artifacts in %s" % (session.velmo_binary, session.velmo.popen.pid, artifacts),
                  flush=True)
            soak(session, options, series, state)
    except BaseException as error:  # a failed step, an interruption: say where, then what was measured
        failed = True
        traceback.print_exc()
        print("soak: FAILED during %s (%s)" % (state["step"], type(error).__name__), file=sys.stderr)
        for process in (session.velmo, session.demo.process if session.demo else None):
            if process is not None:
                print("--- %s log (tail) ---\n%s" % (process.name, process.log_tail(60)), file=sys.stderr)
        print("artifacts in " + artifacts, file=sys.stderr)

    if series:
        os.makedirs(artifacts, exist_ok=True)
        with open(os.path.join(artifacts, "series.json"), "w") as out:
            json.dump({"series": series, "state": {k: v for k, v in state.items() if k != "smaps_rollup"}},
                      out, ensure_ascii=False, indent=1)
        print()
        print_series(series, state["reference"])
    if failed:
        return 1

    print()
    print("%d detail pages in %.0f s, %d page flips in %.0f s" % (
        options.cycles_detail, state["detail_seconds"], options.flips, state["flip_seconds"]))
    reference, end = state["reference"], series[-1]
    print("RSS at the end beside the first detail page: %.1f → %.1f MiB (%+.1f MiB, ratio %.3f); "
          "since the start: %+.1f MiB" % (mib(reference["rss"]), mib(end["rss"]), mib(end["rss"] - reference["rss"]),
                                         end["rss"] / reference["rss"], mib(end["rss"] - series[0]["rss"])))
    changed = thread_difference(reference["thread_names"], end["thread_names"])
    print("threads by name, first detail page → end: %s" % (changed or "unchanged"))
    for warning in state["warnings"]:
        print("warning: " + warning)
    lines, ok = verdicts(series, state["after_details"])
    print()
    for line in lines:
        print(line)
    with open(os.path.join(artifacts, "smaps_rollup.txt"), "w") as out:
        out.write(state["smaps_rollup"])
    return 0 if ok else 2


if __name__ == "__main__":
    sys.exit(main())
