"""End-to-end sessions with the real desktop program.

A session starts the AT-SPI bus, the demo catalog service on free ports and velmo on a fresh
profile that knows the demo's sources, then reads the window through its accessibility tree and
acts on it with real pointer and keyboard events (xdotool) at the controls' on-screen positions.
Every step can keep a screenshot of the whole screen in the scenario's artifact folder.

The session expects to run on a private X server and a private D-Bus session bus; run scenarios
through tests/e2e/run_scenario.sh, which provides both (xvfb-run, dbus-run-session).

    from quenna_e2e import run_scenario

    def scenario(s):
        button = s.find("检测服务", "push button")
        s.click(button)
        s.wait_for_text("个分类")
        s.screenshot("checked")

    run_scenario("home", scenario)

Lookups poll until a deadline; a lookup that fails raises E2EFailure with the accessibility tree
(role, name, extents, states) of the window at that moment.
"""

import argparse
import ctypes
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.parse
import urllib.request

DEFAULT_TIMEOUT = 20.0
POLL_INTERVAL = 0.1

class E2EFailure(AssertionError):
    """A scenario step that did not happen; the message says what was expected and what was seen."""


def _die_with_parent():
    """Runs in each child before exec: it gets SIGKILL when the harness dies, however it dies."""
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class _Process:
    """A child in a process group of its own, with its output in a log file."""

    def __init__(self, name, args, env, log_path):
        self.name = name
        self.log_path = log_path
        self._log = open(log_path, "wb")
        self.popen = subprocess.Popen(
            args,
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=self._log,
            stderr=subprocess.STDOUT,
            start_new_session=True,
            preexec_fn=_die_with_parent,
        )

    def log_text(self):
        try:
            with open(self.log_path, "rb") as log:
                return log.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def running(self):
        return self.popen.poll() is None

    def stop(self, grace=10.0):
        """SIGTERM to the whole group, then SIGKILL after grace seconds; returns the exit status."""
        if self.running():
            self._signal(signal.SIGTERM)
            try:
                self.popen.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        # Whatever the child started in its group goes too.
        self._signal(signal.SIGKILL)
        try:
            self.popen.wait(5)
        except subprocess.TimeoutExpired:
            pass
        self._log.close()
        return self.popen.returncode

    def _signal(self, sig):
        try:
            os.killpg(self.popen.pid, sig)
        except (ProcessLookupError, PermissionError):
            pass

    def log_tail(self, lines=40):
        return "\n".join(self.log_text().splitlines()[-lines:])


def _http_get(url, timeout=2.0):
    with urllib.request.urlopen(url, timeout=timeout) as reply:
        return reply.status, reply.read()


class DemoServer:
    """The demo catalog service on ports it chooses itself; its media are made once per build tree."""

    def __init__(self, binary, media_dir, log_path, env):
        self.binary = binary
        self.base = None
        self.instance = "e2e-%d-%d" % (os.getpid(), random.randrange(1 << 30))
        os.makedirs(media_dir, exist_ok=True)
        self.process = _Process(
            "demo-server",
            [binary, "--port-base", "0", "--instance", self.instance, "--media-dir", media_dir, "--quiet"],
            env,
            log_path,
        )

    def wait_ready(self, timeout=300.0):
        """Waits for the server's ready line (it prints one once every port is bound), then checks
        that the server answering on the admin port is this process."""
        # The very first start makes the media with ffmpeg, which takes a while on a busy machine.
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.process.running():
                raise E2EFailure("demo-server exited during start-up:\n" + self.process.log_tail())
            ready = self._ready_line()
            if ready is not None:
                self.base = ready["portBase"]
                state = self.admin("state")
                if state.get("pid") != self.process.popen.pid or state.get("instance") != self.instance:
                    raise E2EFailure("another server answers on port %d: %r" % (self.base, state))
                return
            time.sleep(0.2)
        raise E2EFailure("demo-server did not become ready in %.0f s" % timeout)

    def _ready_line(self):
        for line in self.process.log_text().splitlines():
            if line.startswith('{"ready":'):
                return json.loads(line)
        return None

    def directory(self, index):
        """The address of API-list directory index (0..2)."""
        return "http://127.0.0.1:%d/api_list/" % (self.base + 1 + index)

    def admin_url(self, switch, **params):
        query = ("?" + urllib.parse.urlencode(params)) if params else ""
        return "http://127.0.0.1:%d/__admin/%s%s" % (self.base, switch, query)

    def admin(self, switch, **params):
        """Calls an admin switch (the path below /__admin/) and returns its JSON reply."""
        status, body = _http_get(self.admin_url(switch, **params), timeout=10)
        if status != 200:
            raise E2EFailure("admin call %s answered %d" % (switch, status))
        return json.loads(body or b"{}")

    def recovery_code(self):
        result = subprocess.run(
            [self.binary, "--port-base", str(self.base), "--print-recovery-code"],
            capture_output=True, text=True, timeout=60, check=True)
        return result.stdout.strip()


class Session:
    """One run of velmo against the demo service. Use as a context manager: everything it started
    is stopped on the way out, whether the scenario passed or not."""

    def __init__(self, scenario, build_dir, artifacts=None, timeout=DEFAULT_TIMEOUT, media_dir=None):
        self.scenario = scenario
        self.build_dir = os.path.abspath(build_dir)
        # Where demo-server keeps the media it made; a benchmark may bring media of its own.
        self.media_dir = os.path.abspath(media_dir or os.path.join(self.build_dir, "e2e-media"))
        self.artifacts = os.path.abspath(artifacts or os.path.join(self.build_dir, "e2e", scenario))
        self.timeout = timeout
        self.velmo_binary = os.path.join(self.build_dir, "runner", "velmo")
        self.cli_binary = os.path.join(self.build_dir, "tools", "quenna-cli", "quenna-cli")
        self.demo_binary = os.path.join(self.build_dir, "tools", "demo-server", "demo-server")
        self.demo = None
        self.velmo = None
        self._processes = []
        self._steps = 0
        self._profile = None
        self._app = None
        self._atspi = None

    # ---- life cycle -------------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None and self.velmo is not None and self.velmo.running():
            try:
                self.screenshot("failure")
            except Exception:
                pass
        self.stop()
        return False

    def start(self):
        for variable in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            if not os.environ.get(variable):
                raise E2EFailure("%s is not set: run scenarios through tests/e2e/run_scenario.sh" % variable)
        for binary in (self.velmo_binary, self.cli_binary, self.demo_binary):
            if not os.access(binary, os.X_OK):
                raise E2EFailure("%s is not built" % binary)
        os.makedirs(self.artifacts, exist_ok=True)
        for name in os.listdir(self.artifacts):
            if name.endswith(".png") or name.endswith(".log"):
                os.remove(os.path.join(self.artifacts, name))
        self._profile = tempfile.mkdtemp(prefix="quenna-e2e-")

        self._start_accessibility_bus()
        self.demo = DemoServer(self.demo_binary, self.media_dir,
                               self._log("demo-server"), os.environ.copy())
        self._processes.append(self.demo.process)
        self.demo.wait_ready()
        self._import_demo_sources()
        self._start_velmo()

    def stop(self):
        """Stops velmo, the demo service and the accessibility bus (newest first) and removes the
        profile. Safe to call more than once."""
        while self._processes:
            process = self._processes.pop()
            process.stop()
        if self._profile:
            shutil.rmtree(self._profile, ignore_errors=True)
            self._profile = None

    def _log(self, name):
        return os.path.join(self.artifacts, name + ".log")

    def _profile_env(self):
        env = os.environ.copy()
        env["XDG_DATA_HOME"] = os.path.join(self._profile, "data")
        env["XDG_CACHE_HOME"] = os.path.join(self._profile, "cache")
        env["TMPDIR"] = os.path.join(self._profile, "tmp")
        env["XDG_RUNTIME_DIR"] = os.path.join(self._profile, "runtime")
        os.makedirs(env["TMPDIR"], exist_ok=True)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        # The desktop's opener (xdg-open, which Qt hands web addresses to) writes down what it is
        # given instead of starting a browser.
        tools = os.path.join(self._profile, "desktop-bin")
        opener = os.path.join(tools, "xdg-open")
        if not os.path.exists(opener):
            os.makedirs(tools, exist_ok=True)
            with open(opener, "w") as script:
                script.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self._opened_log())
            os.chmod(opener, 0o755)
        env["PATH"] = tools + os.pathsep + env.get("PATH", "")
        return env

    def _opened_log(self):
        return os.path.join(self._profile, "opened-urls.txt")

    def opened_urls(self):
        """The addresses velmo has handed to the desktop's browser, oldest first."""
        try:
            with open(self._opened_log()) as log:
                return log.read().split()
        except FileNotFoundError:
            return []

    def _start_accessibility_bus(self):
        launcher = _Process("at-spi-bus-launcher",
                            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                            os.environ.copy(), self._log("at-spi"))
        self._processes.append(launcher)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if not launcher.running():
                raise E2EFailure("at-spi-bus-launcher exited:\n" + launcher.log_tail())
            # Asked of the bus itself: a call to the name before it is taken would have the bus
            # start a second launcher of its own.
            probe = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
                capture_output=True, text=True)
            if probe.returncode == 0 and "boolean true" in probe.stdout:
                break
            time.sleep(0.1)
        else:
            raise E2EFailure("the accessibility bus did not come up")
        # Imported only now: the library reads the bus addresses when it loads.
        import pyatspi
        self._atspi = pyatspi

    def _import_demo_sources(self):
        # The profile reaches the demo's directories through its recovery code, as a user would.
        result = subprocess.run([self.cli_binary, "import-code", self.demo.recovery_code()],
                                env=self._profile_env(), capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            raise E2EFailure("importing the demo's recovery code failed:\n" + result.stderr)

    def _start_velmo(self):
        env = self._profile_env()
        # QUENNA_E2E_WINDOW=WIDTHxHEIGHT opens the window at that size (the screen must hold it).
        size = os.environ.get("QUENNA_E2E_WINDOW")
        if size:
            width, height = (int(side) for side in size.split("x"))
            frame_dir = os.path.join(env["XDG_DATA_HOME"], "quenna")
            os.makedirs(frame_dir, exist_ok=True)
            with open(os.path.join(frame_dir, "window-frame.json"), "w") as frame:
                json.dump({"x": 0, "y": 0, "width": width, "height": height}, frame)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QUENNA_REPORT_FIRST_FRAME": "1",
            # The X and GL drivers leave leaks at exit that no suppression can name; the client's
            # own code is leak-checked by the in-process tests.
            "ASAN_OPTIONS": "detect_leaks=0",
        })
        self.velmo = _Process("velmo", [self.velmo_binary], env, self._log("velmo"))
        self._processes.append(self.velmo)
        line = self._read_first_frame()
        self.first_frame = json.loads(line)
        self._app = self._wait_for_application()
        self._focus_window()

    def open_again(self, timeout=60):
        """Starts velmo once more on the same profile, as a user opening it while it runs, and
        returns the exit status of that second program once it has ended."""
        env = self._profile_env()
        env.update({"QT_QPA_PLATFORM": "xcb", "ASAN_OPTIONS": "detect_leaks=0"})
        with open(self._log("velmo-again"), "wb") as log:
            return subprocess.run([self.velmo_binary], env=env, stdin=subprocess.DEVNULL, stdout=log,
                                  stderr=subprocess.STDOUT, timeout=timeout).returncode

    def applications(self):
        """The names of the applications on the accessibility bus."""
        desktop = self._atspi.Registry.getDesktop(0)
        return [self.name(desktop.getChildAtIndex(index)) for index in range(desktop.childCount)]

    def restart_velmo(self):
        """Ends velmo and starts it again on the same profile, as a user reopening the program."""
        self.velmo.stop()
        self._processes.remove(self.velmo)
        self._start_velmo()

    def _read_first_frame(self):
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            for line in self.velmo.log_text().splitlines():
                if "firstFrame" in line:
                    return line
            if not self.velmo.running():
                raise E2EFailure("velmo exited before its first frame:\n" + self.velmo.log_tail())
            time.sleep(POLL_INTERVAL)
        raise E2EFailure("velmo showed no frame in 120 s:\n" + self.velmo.log_tail())

    def _wait_for_application(self):
        pid = self.velmo.popen.pid
        desktop = self._atspi.Registry.getDesktop(0)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            for index in range(desktop.childCount):
                app = desktop.getChildAtIndex(index)
                try:
                    if app is not None and app.get_process_id() == pid and app.childCount > 0:
                        return app
                except Exception:  # an application that left while we looked
                    continue
            time.sleep(POLL_INTERVAL)
        raise E2EFailure("velmo never appeared on the accessibility bus (%d applications there)"
                         % desktop.childCount)

    def _focus_window(self):
        # No window manager runs on the private server: give the window the keyboard ourselves.
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                str(self.velmo.popen.pid)], capture_output=True, text=True, timeout=30)
        windows = found.stdout.split()
        if not windows:
            raise E2EFailure("no X window of velmo found")
        self.window_id = windows[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window_id], check=True, timeout=30)

    # ---- reading the tree ---------------------------------------------------------------------

    def _walk(self, root=None, limit=5000, attempts=3):
        """Every node of velmo's tree (or of root's subtree), depth first, with its depth; the
        cached values are dropped first so that names and states are read afresh. A tree that
        cannot be read whole (a node that fails to answer in each of a few attempts, or more
        than limit nodes) fails the step: a partial tree would read as "not found"."""
        for attempt in range(attempts):
            try:
                return self._read_tree(root or self._app, limit)
            except E2EFailure:
                raise
            except Exception as error:  # a node that left while the tree was read
                failure = error
                time.sleep(POLL_INTERVAL)
        raise E2EFailure("the accessibility tree could not be read in %d attempts: %r" % (attempts, failure))

    @staticmethod
    def _read_tree(root, limit):
        root.clear_cache()
        nodes = []
        stack = [(root, 0)]
        while stack:
            node, depth = stack.pop()
            if node is None:
                raise RuntimeError("a child slot answered no node")
            if len(nodes) == limit:
                raise E2EFailure("the accessibility tree has more than %d nodes; it was not read whole" % limit)
            nodes.append((node, depth))
            stack.extend((node.getChildAtIndex(index), depth + 1) for index in reversed(range(node.childCount)))
        return nodes

    @staticmethod
    def name(node):
        """The node's accessible name ("" when it has none or is gone)."""
        try:
            return node.name or ""
        except Exception:
            return ""

    def _role_matches(self, node, role):
        if role is None:
            return True
        try:
            return node.getRole() == role if isinstance(role, int) else node.getRoleName() == role
        except Exception:
            return False

    def _showing(self, node):
        try:
            return node.getState().contains(self._atspi.STATE_SHOWING)
        except Exception:
            return False

    @staticmethod
    def _name_matches(name, wanted):
        if wanted is None:
            return True
        if isinstance(wanted, re.Pattern):
            return wanted.search(name) is not None
        return name == wanted

    def find_all(self, name=None, role=None, showing=True, within=None):
        """The nodes now in the tree (or below the node within) whose name equals name (a str) or
        matches it (a compiled pattern) and whose role is role (a role name such as "push
        button", or a pyatspi ROLE_ constant); with showing, only those on screen."""
        return [node for node, _ in self._walk(within)
                if self._name_matches(self.name(node), name) and self._role_matches(node, role)
                and (not showing or self._showing(node))]

    def find(self, name=None, role=None, timeout=None, showing=True):
        """Waits until exactly one node matches (see find_all) and returns it."""
        found = self._poll(lambda: self.find_all(name, role, showing),
                           lambda nodes: len(nodes) == 1, timeout)
        if len(found) != 1:
            raise E2EFailure("expected one %snode named %s with role %r; found %d.\n%s" % (
                "showing " if showing else "", _describe(name), role, len(found), self.dump_tree()))
        return found[0]

    def wait_for_text(self, text, timeout=None):
        """Waits until a showing node's name contains text (a str) or matches it (a compiled
        pattern), and returns the first such node."""
        pattern = text if isinstance(text, re.Pattern) else re.compile(re.escape(text))
        found = self._poll(lambda: self.find_all(pattern), bool, timeout)
        if not found:
            raise E2EFailure("no showing node's name contains %s.\n%s" % (_describe(text), self.dump_tree()))
        return found[0]

    def wait_gone(self, name=None, role=None, timeout=None):
        """Waits until no node, shown or not, matches (see find_all): a screen that is closing
        keeps its controls in the tree until its transition ends, and a control found there
        would vanish under the pointer."""
        left = self._poll(lambda: self.find_all(name, role, showing=False), lambda nodes: not nodes, timeout)
        if left:
            raise E2EFailure("%d node(s) named %s with role %r stayed.\n%s" % (
                len(left), _describe(name), role, self.dump_tree()))

    def wait_not_shown(self, name=None, role=None, timeout=None):
        """Waits until no node on screen matches (see find_all): a panel or overlay that closed."""
        left = self._poll(lambda: self.find_all(name, role), lambda nodes: not nodes, timeout)
        if left:
            raise E2EFailure("%d showing node(s) named %s with role %r stayed.\n%s" % (
                len(left), _describe(name), role, self.dump_tree()))

    def wait_for_name(self, node, name, timeout=None):
        """Waits until node's own name equals name (or matches a compiled pattern)."""
        def read():
            node.clear_cache()
            return self.name(node)
        seen = self._poll(read, lambda current: self._name_matches(current, name), timeout)
        if not self._name_matches(seen, name):
            raise E2EFailure("the node's name stayed %r, expected %s.\n%s" % (
                seen, _describe(name), self.dump_tree()))
        return node

    def _poll(self, read, done, timeout):
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while True:
            self._check_alive()
            value = read()
            if done(value) or time.monotonic() >= deadline:
                return value
            time.sleep(POLL_INTERVAL)

    def _check_alive(self):
        if self.velmo is not None and not self.velmo.running():
            raise E2EFailure("velmo exited (status %s):\n%s" % (self.velmo.popen.returncode,
                                                                self.velmo.log_tail()))

    def extents(self, node):
        """The node's on-screen rectangle (x, y, width, height) in screen pixels."""
        box = node.queryComponent().getExtents(self._atspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def wait_still(self, node, timeout=10):
        """Waits until the node's on-screen rectangle reads the same twice in a row, a poll apart
        (a view that was scrolled has come to rest), and returns it."""
        previous = None
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self._check_alive()
            now = self.extents(node)
            if now == previous:
                return now
            previous = now
            time.sleep(POLL_INTERVAL)
        raise E2EFailure("%r kept moving for %.0f s (last at %r)" % (self.name(node), timeout, previous))

    def states(self, node):
        """The names of the node's states, e.g. {"enabled", "focused", "showing"}."""
        return {self._atspi.stateToString(state) for state in node.getState().getStates()}

    def enabled(self, node):
        """Whether the node reads as enabled (the state a screen reader announces)."""
        node.clear_cache()
        return node.getState().contains(self._atspi.STATE_ENABLED)

    def wait_enabled(self, node, enabled=True, timeout=60):
        """Waits until the node reads as enabled (or, with enabled=False, as disabled)."""
        if self._poll(lambda: self.enabled(node), lambda now: now == enabled, timeout) != enabled:
            raise E2EFailure("%r stayed %s.\n%s" % (self.name(node), "disabled" if enabled else "enabled",
                                                   self.dump_tree()))
        return node

    def dump_tree(self):
        """One line per node: indentation by depth, role, name, extents and notable states."""
        lines = ["accessibility tree of velmo:"]
        try:
            nodes = self._walk()
        except E2EFailure as failure:
            return str(failure)
        for node, depth in nodes:
            try:
                role = node.getRoleName()
            except Exception:
                role = "?"
            try:
                x, y, w, h = self.extents(node)
                where = " [%d,%d %dx%d]" % (x, y, w, h)
            except Exception:
                where = ""
            try:
                marks = sorted(self.states(node) & {"focused", "showing", "enabled", "checked", "selected"})
            except Exception:
                marks = []
            lines.append("%s%s %r%s %s" % ("  " * depth, role, self.name(node), where, " ".join(marks)))
        return "\n".join(lines)

    # ---- acting -------------------------------------------------------------------------------

    def click(self, node, button=1):
        """Moves the pointer to the centre of node's on-screen rectangle and clicks there."""
        x, y, w, h = self.extents(node)
        if w <= 0 or h <= 0:
            raise E2EFailure("%r has no area on screen to click.\n%s" % (self.name(node), self.dump_tree()))
        self.move_pointer(x + w // 2, y + h // 2)
        self._xdotool("click", str(button))

    def move_pointer(self, x, y):
        """Moves the pointer to x, y and waits until it is there. xdotool's own wait never ends
        when the pointer is there already, so that move is left out."""
        where = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True,
                               check=True, timeout=30).stdout
        if "X=%d\nY=%d\n" % (x, y) not in where:
            self._xdotool("mousemove", "--sync", str(x), str(y))

    def type_text(self, text):
        """Types text into the focused control with real key events."""
        self._map_characters(sorted({char for char in text if ord(char) > 0x7e}))
        self._xdotool("type", "--delay", "30", "--", text)

    def _map_characters(self, chars):
        """Puts characters the keyboard map lacks (Chinese ones) on spare keys I250 to I254 before
        typing. xdotool would otherwise remap a key for each of them only while pressing it, and
        the client, reading the new map after the key event, drops the key."""
        if not chars:
            return
        if len(chars) > 5:
            raise E2EFailure("at most 5 distinct non-ASCII characters can be typed at once: %r" % chars)
        display = os.environ["DISPLAY"]
        keymap = subprocess.run(["xkbcomp", "-xkb", display, "-"], capture_output=True, text=True,
                                check=True, timeout=30).stdout
        for index, char in enumerate(chars):
            keymap = re.sub(r"key <I%d> \{[^}]*\};" % (250 + index),
                            "key <I%d> { [ U%04X ] };" % (250 + index, ord(char)), keymap)
        subprocess.run(["xkbcomp", "-w", "0", "-", display], input=keymap, text=True, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)  # the client reads the new map from its event queue

    def press(self, key):
        """Presses one key or chord by its X name: "Return", "Tab", "ctrl+a", "Escape"."""
        self._xdotool("key", "--", key)

    def _xdotool(self, *args):
        self._check_alive()
        subprocess.run(["xdotool", *args], check=True, timeout=30)

    def luma(self, x, y):
        """The brightness (0-255) of the screen pixel at x, y."""
        grab = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "1x1",
                               "-i", "%s+%d,%d" % (os.environ["DISPLAY"], x, y), "-frames:v", "1",
                               "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                              check=True, timeout=60, capture_output=True, stdin=subprocess.DEVNULL)
        red, green, blue = grab.stdout[:3]
        return 0.299 * red + 0.587 * green + 0.114 * blue

    def screenshot(self, step, window=False):
        """Saves the whole screen (with window, the window alone) as NN-step.png in the artifact
        folder and returns its path."""
        self._steps += 1
        path = os.path.join(self.artifacts, "%02d-%s.png" % (self._steps, step))
        grab = ["-i", os.environ["DISPLAY"]]
        if window:
            x, y, width, height = self.extents(self.find("Quenna", "frame"))
            grab = ["-video_size", "%dx%d" % (width, height), "-i", "%s+%d,%d" % (os.environ["DISPLAY"], x, y)]
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", *grab, "-frames:v", "1", path],
                       check=True, timeout=60, stdin=subprocess.DEVNULL)
        return path


def _describe(wanted):
    return "/%s/" % wanted.pattern if isinstance(wanted, re.Pattern) else repr(wanted)


def run_scenario(name, body):
    """The entry point of a scenario script: parses --build-dir and --artifacts, runs body(session)
    in a session, and exits 0 when it passed, 1 when it failed (after printing why)."""
    parser = argparse.ArgumentParser(description="Quenna end-to-end scenario " + name)
    parser.add_argument("--build-dir", default=os.environ.get("QUENNA_BUILD_DIR", "build/test"),
                        help="the build tree holding velmo, quenna-cli and demo-server")
    parser.add_argument("--artifacts", help="where screenshots and logs go (default BUILD/e2e/NAME)")
    options = parser.parse_args()

    # A terminating signal unwinds through the session's clean-up like a failure does.
    def interrupted(signum, _frame):
        raise SystemExit("e2e %s: stopped by signal %d" % (name, signum))
    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGHUP, interrupted)

    session = Session(name, options.build_dir, options.artifacts)
    try:
        with session:
            body(session)
    except Exception as error:
        traceback.print_exc()
        print("e2e %s: FAILED (%s)" % (name, type(error).__name__), file=sys.stderr)
        if session.velmo is not None:
            print("--- velmo log (tail) ---\n" + session.velmo.log_tail(), file=sys.stderr)
        print("artifacts in " + session.artifacts, file=sys.stderr)
        sys.exit(1)
    print("e2e %s: passed; screenshots in %s" % (name, session.artifacts))
