"""The desktop around the player, on the scenario's private session bus and with a window
manager, with hardware decoding asked for on a machine without a graphics card (the episode plays
on the software decoder and the about panel says so): the media controls (MPRIS 2) read what plays
and drive it; the media keys, M, F11 and the wheel act on the player; a fake desktop portal records
the screen being kept awake while the picture is on screen and let go when the window is minimised
and when the page is left."""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from quenna_e2e import E2EFailure, run_scenario  # noqa: E402
from detail import expect_episode_opened, series_card, wait_until_playing  # noqa: E402

import dbus  # noqa: E402  (python3-dbus, which python3-dbusmock brings)

MPRIS_PATH = "/org/mpris/MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
REQUEST = PORTAL_PATH + "/request/1_1/r%d"


class FakePortal:
    """An Inhibit portal (python3-dbusmock) handing out one request object per Inhibit and
    recording the Close of each."""

    def __init__(self, s):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-m", "dbusmock", "--session", PORTAL, PORTAL_PATH,
             "org.freedesktop.portal.Inhibit"], stdout=subprocess.DEVNULL)
        bus = dbus.SessionBus()
        deadline = time.time() + 30
        while not bus.name_has_owner(PORTAL):
            if time.time() > deadline:
                raise E2EFailure("the fake portal did not start")
            time.sleep(0.1)
        self.bus = bus
        self._mock(PORTAL_PATH).AddMethod(
            "", "Inhibit", "sua{sv}", "o",
            "self.requests = getattr(self, 'requests', 0) + 1\n"
            "ret = dbus.ObjectPath('%s' %% self.requests)\n"
            "self.AddObject(ret, 'org.freedesktop.portal.Request', {}, [('Close', '', '', '')])" % REQUEST)

    def _mock(self, path):
        return dbus.Interface(self.bus.get_object(PORTAL, path), "org.freedesktop.DBus.Mock")

    def inhibits(self):
        return len(self._mock(PORTAL_PATH).GetMethodCalls("Inhibit"))

    def closed(self, number):
        try:
            return len(self._mock(REQUEST % number).GetMethodCalls("Close")) > 0
        except dbus.DBusException:
            return False

    def history(self):
        """Each inhibit asked for, and whether it was let go: [(1, True), (2, False)]."""
        return [(n, self.closed(n)) for n in range(1, self.inhibits() + 1)]

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


PORTAL_SEEN = None


def expect(s, what, read, done, timeout=20):
    value = s._poll(read, done, timeout)
    if not done(value):
        raise E2EFailure("%s: read %r (inhibits and releases: %r)"
                         % (what, value, PORTAL_SEEN.history() if PORTAL_SEEN else None))
    return value


def busctl(*args):
    return subprocess.run(["busctl", "--user", *args], capture_output=True, text=True, timeout=30,
                          check=True).stdout.strip()


def player_property(name, prop):
    """busctl's reading of a property: its D-Bus type, then its value (text as UTF-8, which
    busctl writes as octal escapes)."""
    text = busctl("get-property", name, MPRIS_PATH, PLAYER, prop)
    return re.sub(rb"\\([0-7]{3})", lambda m: bytes([int(m.group(1), 8)]), text.encode()).decode()


def player_call(name, method, *args):
    busctl("call", name, MPRIS_PATH, PLAYER, method, *args)


def position_us(name):
    return int(player_property(name, "Position").split()[1])


def media_controls_name(s):
    names = expect(s, "no media controls on the bus",
                   lambda: [n for n in dbus.SessionBus().list_names() if n.startswith("org.mpris.MediaPlayer2.")],
                   lambda found: len(found) == 1)
    if names[0] != "org.mpris.MediaPlayer2.io.github.quenna.Quenna":
        raise E2EFailure("the media controls are named %s" % names[0])
    return names[0]


def media_controls(s, name):
    monitor_log = os.path.join(s.artifacts, "properties-changed.log")
    with open(monitor_log, "w") as out:
        monitor = subprocess.Popen(
            ["dbus-monitor", "--session",
             "type='signal',interface='org.freedesktop.DBus.Properties',path='%s'" % MPRIS_PATH,
             "type='signal',interface='%s',member='Seeked'" % PLAYER],
            stdout=out, stderr=subprocess.DEVNULL)
    try:
        identity = busctl("get-property", name, MPRIS_PATH, "org.mpris.MediaPlayer2", "Identity")
        if identity != 's "Quenna"':
            raise E2EFailure("Identity reads %s" % identity)
        status = expect(s, "PlaybackStatus while playing", lambda: player_property(name, "PlaybackStatus"),
                        lambda v: v == 's "Playing"')
        metadata = player_property(name, "Metadata")
        for pattern in (r'"mpris:trackid" o "/io/github/quenna/Quenna/track/\d+"', r'"mpris:length" x [1-9]\d*',
                        r'"xesam:title" s "[^"]+ 第0?1集"'):
            if not re.search(pattern, metadata):
                raise E2EFailure("Metadata lacks %s: %s" % (pattern, metadata))
        first = position_us(name)
        expect(s, "Position does not advance", lambda: position_us(name), lambda later: later > first + 500000)
        if player_property(name, "CanGoNext") != "b true" or player_property(name, "CanGoPrevious") != "b false":
            raise E2EFailure("the first of several episodes can go next only")

        player_call(name, "PlayPause")
        expect(s, "PlaybackStatus after PlayPause", lambda: player_property(name, "PlaybackStatus"),
               lambda v: v == 's "Paused"')
        s.find("播放", "push button", showing=False)
        player_call(name, "PlayPause")
        expect(s, "PlaybackStatus after a second PlayPause", lambda: player_property(name, "PlaybackStatus"),
               lambda v: v == 's "Playing"')

        # A jump of 20 s forward is announced with Seeked.
        before = position_us(name)
        player_call(name, "Seek", "x", "20000000")
        expect(s, "Position after Seek", lambda: position_us(name), lambda now: now >= before + 19000000)

        since = s.demo.admin("requests", limit=1)["last_seq"]
        player_call(name, "Next")
        expect_episode_opened(s, since, 2)
        expect(s, "Metadata after Next", lambda: player_property(name, "Metadata"),
               lambda v: re.search(r'"xesam:title" s "[^"]+ 第0?2集"', v) is not None)
        expect(s, "CanGoPrevious after Next", lambda: player_property(name, "CanGoPrevious"),
               lambda v: v == "b true")
        wait_until_playing(s)
    finally:
        monitor.terminate()
        monitor.wait(10)
    with open(monitor_log) as log:
        seen = log.read()
    for wanted in ('string "PlaybackStatus"', 'string "Metadata"', 'member=Seeked'):
        if wanted not in seen:
            raise E2EFailure("no PropertiesChanged with %s:\n%s" % (wanted, seen[-3000:]))


def volume(name):
    return float(player_property(name, "Volume").split()[1])


def keys_and_wheel(s, name):
    """The player answers the media keys, M, F11 and the wheel over the picture, by real X events;
    what they did is read back through the media controls and the window's frame."""
    frame = s.find("Quenna", "frame")
    x, y, width, height = s.extents(frame)
    # Over the picture, well clear of the control bar.
    s.move_pointer(x + width // 4, y + 200)
    s.press("XF86AudioPause")
    expect(s, "PlaybackStatus after the pause key", lambda: player_property(name, "PlaybackStatus"),
           lambda v: v == 's "Paused"')
    s.press("XF86AudioPlay")
    expect(s, "PlaybackStatus after the play key", lambda: player_property(name, "PlaybackStatus"),
           lambda v: v == 's "Playing"')
    heard = volume(name)
    s.press("m")
    expect(s, "Volume after M", lambda: volume(name), lambda v: v == 0)
    s.press("m")
    expect(s, "Volume after a second M", lambda: volume(name), lambda v: abs(v - heard) < 0.01)
    s._xdotool("click", "5")  # one notch down
    expect(s, "Volume after a wheel notch down", lambda: volume(name), lambda v: v < heard - 0.01)
    lower = volume(name)
    s._xdotool("click", "4")
    expect(s, "Volume after a wheel notch up", lambda: volume(name), lambda v: v > lower + 0.01)
    s.press("F11")
    expect(s, "the window after F11", lambda: s.extents(s.find("Quenna", "frame"))[2:],
           lambda size: size == (1280, 800))
    s.press("F11")
    expect(s, "the window after a second F11", lambda: s.extents(s.find("Quenna", "frame"))[2:],
           lambda size: size == (width, height))


def screen_kept_awake(s, portal):
    """The page with the playing episode is shown: an inhibit is held (the latest request, which
    this returns) and every earlier one was let go."""
    expect(s, "no inhibit while the page shows", portal.inhibits, lambda n: n >= 1)
    history = portal.history()
    if [closed for _, closed in history] != [True] * (len(history) - 1) + [False]:
        raise E2EFailure("while the page shows, the inhibits read %r" % history)
    return len(history)


def scenario(s):
    global PORTAL_SEEN
    portal = PORTAL_SEEN = FakePortal(s)
    # A window manager, so that the window can be minimised as a user would.
    window_manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # Hardware decoding asked for on a machine without a graphics card: the episode still
        # plays, on the software decoder, with no error.
        subprocess.run([s.cli_binary, "prefs", "set", "streaming.playback.hardware_decoding.v1", "bool", "true"],
                       env=s._profile_env(), check=True, capture_output=True, timeout=60)
        s.restart_velmo()
        card, _ = series_card(s)
        s.click(card)
        wait_until_playing(s)
        name = media_controls_name(s)
        screen_kept_awake(s, portal)
        media_controls(s, name)
        keys_and_wheel(s, name)
        held = screen_kept_awake(s, portal)

        # Minimised: let go; shown again: kept awake again.
        s._xdotool("windowminimize", "--sync", s.window_id)
        expect(s, "the inhibit was kept while minimised", lambda: portal.closed(held), bool)
        s._xdotool("windowactivate", "--sync", s.window_id)
        held = expect(s, "no new inhibit once shown again", portal.inhibits, lambda n: n == held + 1)

        # The page left: here for a filtered list (a filter link of the title replaces the page;
        # no screen of the program is stacked over a detail page). The inhibit goes, and the media
        # controls track nothing any more.
        links = [n for n in s.find_all(role="push button") if re.match(r"^(19|20)\d\d$", s.name(n))]
        if not links:
            raise E2EFailure("no year link on the detail page.\n%s" % s.dump_tree())
        s.click(links[0])
        expect(s, "the inhibit was kept after leaving the page", lambda: portal.closed(held), bool)
        expect(s, "PlaybackStatus after leaving", lambda: player_property(name, "PlaybackStatus"),
               lambda v: v == 's "Stopped"')
        if player_property(name, "Metadata") != "a{sv} 0":
            raise E2EFailure("Metadata after leaving: %s" % player_property(name, "Metadata"))
        if portal.inhibits() != held:
            raise E2EFailure("inhibits were asked for off the page: %r" % portal.history())
        if s.find_all(re.compile("错误|失败|P\\d{3}"), "label"):
            raise E2EFailure("an error was shown.\n%s" % s.dump_tree())

        # The about panel names the decoding asked for and the decoder the episode used.
        s.click(s.find("返回", "push button"))
        s.click(s.find("设置", "page tab"))
        s.click(s.find("关于应用", "push button"))
        s.find("解码方式：硬件解码优先（不可用时使用软件解码）", "label")
        s.find("当前解码器：软件解码（no）", "label")
        s.screenshot("about")
    finally:
        window_manager.terminate()
        portal.stop()


if __name__ == "__main__":
    run_scenario("desktop", scenario)
