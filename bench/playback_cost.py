#!/usr/bin/env python3
"""Playback cost: what watching costs in velmo's detail page, beside mpv playing the same episode.

Both play one local 1080p, 30 fps HLS episode (made once with ffmpeg) under the same Xvfb display,
with software rendering. velmo plays it from demo-server, whose four content clips are replaced by
that episode, in the real window: the first title of the home grid is opened and, once its episode
plays on (pre-roll first), velmo's CPU time (user + system, from /proc) is read over WINDOW seconds
of playback. mpv (`--vo=gpu`, allowed the software renderer; audio to nowhere) plays the episode's playlist file for the same
seconds after the same lead-in. Memory: velmo's peak resident size while playing beyond its resident
size on the home page (what opening and playing the episode adds), beside mpv's peak. Prints each
figure, its reference and their ratio.

Usage: bench/playback_cost.py [--seconds N] [--build-dir build/release]   (a release build)
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "harness"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "scenarios"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

LEAD_IN = 3.0  # seconds of playback before the measured window, for both players
CLIP_SECONDS = 48  # as long as demo-server's own clips, cut into the same 4-second segments
CLIP_STAMP = "1080p30 v1"
TICKS = os.sysconf("SC_CLK_TCK")


def parse_options():
    parser = argparse.ArgumentParser(description="velmo's playback cost beside mpv")
    parser.add_argument("--seconds", type=float, default=30.0, help="measured seconds of playback")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "release"),
                        help="the build tree holding velmo, quenna-cli and demo-server (a release build)")
    return parser.parse_args()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def kib(pid, field):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError("%s missing from /proc/%d/status" % (field, pid))


def make_clip(directory):
    """The 1080p, 30 fps episode as HLS: index.m3u8 and seg_NNN.ts, made once per build tree."""
    stamp = os.path.join(directory, ".stamp")
    if os.path.exists(stamp) and open(stamp).read() == CLIP_STAMP:
        return
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                    "-t", str(CLIP_SECONDS), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                    "-g", "120", "-keyint_min", "120", "-sc_threshold", "0", "-c:a", "aac", "-b:a", "96k",
                    "-f", "hls", "-hls_time", "4", "-hls_list_size", "0",
                    "-hls_segment_filename", os.path.join(directory, "seg_%03d.ts"),
                    os.path.join(directory, "index.m3u8")], check=True)
    with open(stamp, "w") as out:
        out.write(CLIP_STAMP)


def prepare_media(build_dir, clip):
    """demo-server's media with every content clip replaced by the 1080p episode. The server makes
    its posters and ads on its first start; the clips are then swapped before the measured run."""
    from quenna_e2e import DemoServer
    media = os.path.join(build_dir, "playback-cost-media")
    if not os.path.exists(os.path.join(media, ".stamp")):
        server = DemoServer(os.path.join(build_dir, "tools", "demo-server", "demo-server"), media,
                            os.path.join(build_dir, "playback-cost-media.log"), os.environ.copy())
        try:
            server.wait_ready()
        finally:
            server.process.stop()
    for content in sorted(os.listdir(os.path.join(media, "content"))):
        target = os.path.join(media, "content", content)
        shutil.rmtree(target)
        shutil.copytree(clip, target)
    return media


def measure_velmo(s, seconds):
    from detail import TIME
    from home import wait_for_titles
    from soak import cards_on_screen, wait_until_playing
    pid = s.velmo.popen.pid
    wait_for_titles(s)
    time.sleep(5)  # the home page settles: posters decoded, the first requests answered
    home = kib(pid, "VmRSS")
    s.click(s.find_all(cards_on_screen(s)[0], "push button")[0])
    wait_until_playing(s)
    time.sleep(LEAD_IN)
    label = s.find_all(TIME, "label", showing=False)[0]

    def position():
        label.clear_cache()
        found = TIME.match(s.name(label))
        return int(found.group(1)) * 60 + int(found.group(2))
    start_position, start_cpu = position(), cpu_seconds(pid)
    time.sleep(seconds)
    cpu, played = cpu_seconds(pid) - start_cpu, position() - start_position
    return {"cpu": cpu, "played": played, "home": home, "peak": kib(pid, "VmHWM")}


def measure_mpv(playlist, seconds):
    mpv = subprocess.Popen(["mpv", "--no-config", "--load-scripts=no", "--ytdl=no", "--vo=gpu", "--gpu-sw=yes", "--ao=null",
                            "--hwdec=no", "--really-quiet", "--geometry=1280x720", playlist],
                           stdin=subprocess.DEVNULL)
    try:
        time.sleep(LEAD_IN)
        start_cpu = cpu_seconds(mpv.pid)
        time.sleep(seconds)
        cpu = cpu_seconds(mpv.pid) - start_cpu
        peak = kib(mpv.pid, "VmHWM")
        if mpv.poll() is not None:
            raise RuntimeError("mpv ended before the measured window did (exit %d)" % mpv.returncode)
    finally:
        mpv.terminate()
        mpv.wait()
    return {"cpu": cpu, "peak": peak}


def main():
    options = parse_options()
    from soak import reexec_in_display
    reexec_in_display(__file__)
    if options.seconds + LEAD_IN + 5 > CLIP_SECONDS:
        raise SystemExit("playback_cost: at most %d measured seconds" % (CLIP_SECONDS - LEAD_IN - 5))
    from quenna_e2e import Session

    build_dir = os.path.abspath(options.build_dir)
    clip = os.path.join(build_dir, "bench-media", "1080p30")
    make_clip(clip)
    media = prepare_media(build_dir, clip)
    with Session("playback-cost", build_dir, os.path.join(build_dir, "playback-cost"), timeout=60,
                 media_dir=media) as s:
        velmo = measure_velmo(s, options.seconds)
    mpv = measure_mpv(os.path.join(clip, "index.m3u8"), options.seconds)

    print("1080p, 30 fps HLS, %.0f s of playback after %.0f s, software rendering under Xvfb" % (
        options.seconds, LEAD_IN))
    print("velmo played %d s of the episode in the window" % velmo["played"])
    print("CPU time: figure %.2f s (velmo's detail page) | reference %.2f s (mpv --vo=gpu) | ratio %.2f" % (
        velmo["cpu"], mpv["cpu"], velmo["cpu"] / mpv["cpu"]))
    added = (velmo["peak"] - velmo["home"]) / 1024
    print("memory: figure %.1f MiB (velmo's peak %.1f MiB beyond its home page's %.1f MiB) | "
          "reference %.1f MiB (mpv's peak) | difference %+.1f MiB" % (
              added, velmo["peak"] / 1024, velmo["home"] / 1024, mpv["peak"] / 1024, added - mpv["peak"] / 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main())
