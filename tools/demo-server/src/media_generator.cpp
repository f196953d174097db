/*
 * Runs ffmpeg as a child process to build a set of clips, posters and ad images under one root
 * folder, then reads the HLS playlists back into memory. ensure() is the entry point: under a file
 * lock it accepts a set whose stamp matches and whose playlists load, or else clears the folder,
 * generates, loads and writes the stamp last. The make functions share one pattern, trying a
 * command with drawn text and then a plain one. The segment lists stay empty until load() has
 * filled them.
 */
#include "media_generator.h"

#include "ad_pack.h"
#include "word_lists.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace demo {

namespace fs = std::filesystem;

namespace {

// Bump when the set of generated files or their encoding changes.
constexpr const char* kStamp = "quenna-demo-media 4";
// The captions contain Chinese text, so drawing them needs a font with those glyphs. Where this
// file is absent, haveFont() makes the clips and images come out without text.
constexpr const char* kCjkFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
// Long enough for a resume position (from 30 s) to lie inside an episode.
constexpr int kClipSeconds = 48;
// Tied to the encoder settings in makeClip(): 25 frames a second with a key frame every 100 frames
// gives one possible cut every 4 s. Change this and -g together, or the segments will not have the
// length asked for.
constexpr int kSegmentSeconds = 4;

struct ClipLook {
    const char* source; // lavfi video source
    int toneHz;
};

// Needs one row per clip. If kClipCount grows without a new row, the missing ones are zero-filled
// and makeClip() would build a string from a null source.
constexpr ClipLook kClips[MediaGenerator::kClipCount] = {
    {"testsrc2=size=640x360:rate=25", 440},
    {"smptehdbars=size=640x360:rate=25", 523},
    {"mandelbrot=size=640x360:rate=25", 659},
    {"gradients=size=640x360:rate=25:speed=0.02", 784},
};

const char* kPosterColours[MediaGenerator::kPosterCount] = {
    "0x1f3a5f", "0x5b2c6f", "0x0e6251", "0x7b241c", "0x1b4f72", "0x784212", "0x4a235a", "0x145a32",
};

bool haveFont() {
    return fs::exists(kCjkFont);
}

std::string fontArg() {
    return std::string("fontfile=") + kCjkFont;
}

} // namespace

// clips_ gets its full size here so that clipSegments() has a valid, empty list for indexes 0 to 3
// even before load().
MediaGenerator::MediaGenerator(fs::path root) : root_(std::move(root)), clips_(kClipCount) {}

fs::path MediaGenerator::defaultRoot() {
    // A variable that is set but empty counts as unset, otherwise the result would be a path
    // relative to the working directory.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        return fs::path(xdg) / "quenna-demo";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".cache" / "quenna-demo";
    return fs::current_path() / "build" / "demo-media";
}

fs::path MediaGenerator::clipDir(int clip) const {
    return root_ / "content" / std::to_string(clip);
}
fs::path MediaGenerator::adClipDir() const {
    return root_ / "adclip";
}
fs::path MediaGenerator::posterDir() const {
    return root_ / "posters";
}
fs::path MediaGenerator::adImageDir() const {
    return root_ / "adimg";
}

// Blocks until ffmpeg ends and returns its exit code, or -1 if it could not be started or waited
// for, or was ended by a signal. No shell is involved, so the quotes and backslashes in the filter
// strings are for ffmpeg's own parser.
int MediaGenerator::runFfmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> full = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    full.insert(full.end(), args.begin(), args.end());
    // These pointers refer to the strings inside full, so full must not change from here until the
    // spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : full)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto log = (root_ / "ffmpeg.log").string();
    // Appending keeps the messages of a failed attempt with text next to those of the plain
    // attempt that follows it.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    // A child inherits the signals its parent blocks. The empty mask lets ffmpeg react to a
    // termination signal even if the calling thread has it blocked.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "ffmpeg", &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp reports failure through its return value, and then there is no child to wait
    // for.
    if (rc != 0)
        return -1;
    int status = 0;
    // A signal handled by this process can interrupt the wait, so EINTR means waiting again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool MediaGenerator::makeClip(int clip, std::string& error) {
    const auto dir = clipDir(clip);
    fs::create_directories(dir);
    const auto& look = kClips[clip];
    const std::string label = "演示样片 " + std::to_string(clip + 1);
    auto args = [&](bool withText) {
        // Order matters to ffmpeg: each -f applies to the -i after it, while -t follows both
        // inputs and so limits the output. Without it the endless test sources would never finish.
        std::vector<std::string> a = {
            "-f", "lavfi",
            "-i", look.source,
            "-f", "lavfi",
            "-i", "sine=frequency=" + std::to_string(look.toneHz) + ":sample_rate=44100",
            "-t", std::to_string(kClipSeconds)};
        if (withText) {
            a.push_back("-vf");
            // The doubled backslash reaches ffmpeg as a single one and shields the colon, which
            // otherwise separates drawtext options. The text shows the running time of the clip.
            a.push_back("drawtext=" + fontArg() + ":text='" + label +
                        "  %{pts\\:hms}':fontsize=30:fontcolor=white:box=1:boxcolor=black@0.55:boxborderw=8:"
                        "x=(w-tw)/2:y=h-th-24");
        }
        // A fixed distance of 100 frames with scene detection off puts key frames at 0, 4, 8 s and
        // so on. HLS cuts at key frames, so 48 s splits into twelve segments, seg_000.ts to
        // seg_011.ts.
        for (const char* s :
             {"-c:v",     "libx264", "-preset", "veryfast",    "-profile:v", "main",          "-pix_fmt",
              "yuv420p",  "-g",      "100",     "-keyint_min", "100",        "-sc_threshold", "0",
              "-threads", "2",       "-c:a",    "aac",         "-b:a",       "96k",           "-ac",
              "2",        "-f",      "hls",     "-hls_time"})
            a.push_back(s);
        a.push_back(std::to_string(kSegmentSeconds));
        // List size 0 keeps every segment in the playlist; by default the HLS writer lists just
        // the last few.
        for (const char* s : {"-hls_list_size", "0", "-hls_segment_filename"})
            a.push_back(s);
        a.push_back((dir / "seg_%03d.ts").string());
        a.push_back((dir / "index.m3u8").string());
        return a;
    };
    // Text can fail even with the font present, for example when ffmpeg was built without
    // drawtext, so a failure here leads to the plain attempt.
    if (haveFont() && runFfmpeg(args(true)) == 0)
        return true;
    if (runFfmpeg(args(false)) == 0)
        return true;
    error = "ffmpeg could not make content clip " + std::to_string(clip) + " (see " +
            (root_ / "ffmpeg.log").string() + ")";
    return false;
}

bool MediaGenerator::makeAdClip(std::string& error) {
    const auto dir = adClipDir();
    fs::create_directories(dir);
    auto args = [&](bool withText) {
        std::vector<std::string> a = {"-f", "lavfi", "-i", "color=c=0xc0392b:size=640x360:rate=25",
                                      "-f", "lavfi", "-i", "sine=frequency=880:sample_rate=44100",
                                      "-t", "5"};
        if (withText) {
            a.push_back("-vf");
            // Counts down in whole seconds: at t=2 the expression 5-t shows 3.
            a.push_back(
                "drawtext=" + fontArg() +
                ":text='插播广告 %{eif\\:5-t\\:d}':fontsize=64:fontcolor=white:x=(w-tw)/2:y=(h-th)/2");
        }
        // At 25 frames a second, 2.5 s is 62.5 frames, which no fixed frame distance can match.
        // The expression forces a key frame on the first frame at or after each multiple of 2.5 s,
        // here frame 63 at 2.52 s, so the 5 s ad splits into two segments.
        for (const char* s : {"-c:v",
                              "libx264",
                              "-preset",
                              "veryfast",
                              "-profile:v",
                              "main",
                              "-pix_fmt",
                              "yuv420p",
                              "-force_key_frames",
                              "expr:gte(t,n_forced*2.5)",
                              "-sc_threshold",
                              "0",
                              "-threads",
                              "2",
                              "-c:a",
                              "aac",
                              "-b:a",
                              "96k",
                              "-ac",
                              "2",
                              "-f",
                              "hls",
                              "-hls_time",
                              "2.5",
                              "-hls_list_size",
                              "0",
                              "-hls_segment_filename"})
            a.push_back(s);
        a.push_back((dir / "seg_%03d.ts").string());
        a.push_back((dir / "index.m3u8").string());
        return a;
    };
    if (haveFont() && runFfmpeg(args(true)) == 0)
        return true;
    if (runFfmpeg(args(false)) == 0)
        return true;
    error = "ffmpeg could not make the ad clip";
    return false;
}

// The extension of out decides the image format. The caption is placed between single quotes in
// the filter text without escaping, so it must not contain a single quote.
bool MediaGenerator::makeImage(const fs::path& out, int width, int height, const std::string& colour,
                               const std::string& caption, int fontSize, std::string& error) {
    fs::create_directories(out.parent_path());
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The border is part of the source and therefore appears with or without text. On a 640x360
    // image it starts at 19.2, 18 and measures 601.6 by 324.
    const std::string frame = "color=c=" + colour + ":size=" + size +
                              ",drawbox=x=iw*0.03:y=ih*0.05:w=iw*0.94:h=ih*0.9:color=white@0.35:t=3";
    auto args = [&](bool withText) {
        std::vector<std::string> a = {"-f", "lavfi", "-i", frame};
        if (withText && !caption.empty()) {
            a.push_back("-vf");
            a.push_back("drawtext=" + fontArg() + ":text='" + caption +
                        "':fontsize=" + std::to_string(fontSize) + ":fontcolor=white:x=(w-tw)/2:y=(h-th)/2");
        }
        // The colour source is endless, so one frame has to be requested. -update marks the name
        // as a single file, not a numbered pattern.
        for (const char* s : {"-frames:v", "1", "-update", "1"})
            a.push_back(s);
        if (out.extension() == ".jpg") {
            a.push_back("-q:v");
            a.push_back("3");
        }
        a.push_back(out.string());
        return a;
    };
    if (haveFont() && runFfmpeg(args(true)) == 0)
        return true;
    if (runFfmpeg(args(false)) == 0)
        return true;
    error = "ffmpeg could not draw " + out.string();
    return false;
}

// Pairs each #EXTINF duration with the next line that is not a tag. A file that cannot be opened
// gives an empty list, which load() reports as an error.
std::vector<Segment> MediaGenerator::readPlaylist(const fs::path& playlist) {
    std::vector<Segment> out;
    std::ifstream in(playlist);
    std::string line;
    double pending = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("#EXTINF:", 0) == 0) {
            // Skips the 8 characters of the tag; atof stops at the comma, so "#EXTINF:4.000000,"
            // gives 4.0.
            pending = std::atof(line.c_str() + 8);
        } else if (!line.empty() && line[0] != '#') {
            out.push_back({line, pending});
            pending = 0;
        }
    }
    return out;
}

// Stops at the first empty list, so after a failure some clips may already hold new segments while
// later ones keep their former contents.
bool MediaGenerator::load(std::string& error) {
    for (int c = 0; c < kClipCount; ++c) {
        clips_[static_cast<size_t>(c)] = readPlaylist(clipDir(c) / "index.m3u8");
        if (clips_[static_cast<size_t>(c)].empty()) {
            error = "content clip " + std::to_string(c) + " has no segments";
            return false;
        }
    }
    ad_ = readPlaylist(adClipDir() / "index.m3u8");
    if (ad_.empty()) {
        error = "the ad clip has no segments";
        return false;
    }
    return true;
}

bool MediaGenerator::generate(std::string& error) {
    const auto started = std::chrono::steady_clock::now();
    std::cerr << "demo-server: generating media in " << root_.string() << " (first start) ..." << std::endl;
    for (int c = 0; c < kClipCount; ++c)
        if (!makeClip(c, error))
            return false;
    if (!makeAdClip(error))
        return false;
    const auto& captions = words::posterCaptions();
    for (int p = 0; p < kPosterCount; ++p) {
        // Captions repeat when there are fewer than posters; the list must hold at least one,
        // since its size is the divisor.
        const auto& caption = captions[static_cast<size_t>(p) % captions.size()];
        if (!makeImage(posterDir() / "land" / (std::to_string(p) + ".jpg"), 640, 360, kPosterColours[p],
                       caption, 96, error) ||
            !makeImage(posterDir() / "port" / (std::to_string(p) + ".jpg"), 360, 540, kPosterColours[p],
                       caption, 80, error))
            return false;
    }
    for (const auto& ad : adInventory()) {
        if (ad.textOnly)
            continue;
        const int fontSize = ad.height < 200 ? 56 : 64;
        if (!makeImage(adImageDir() / ad.fileName(), ad.width, ad.height, ad.colour, ad.caption, fontSize,
                       error))
            return false;
    }
    generationSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    generatedNow_ = true;
    std::cerr << "demo-server: media ready after " << generationSeconds_ << " s" << std::endl;
    return true;
}

// The text in error counts only when the result is false: a failed load() may fill it before a
// successful rebuild returns true.
bool MediaGenerator::ensure(std::string& error) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec) {
        error = "cannot create " + root_.string() + ": " + ec.message();
        return false;
    }
    // Test programs running side by side may each start a server on the same folder: the first
    // makes the media while the others wait for it, then read what it made.
    const int lockFd = ::open((root_ / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX) != 0) {
        error = "cannot lock " + (root_ / ".lock").string();
        if (lockFd >= 0)
            ::close(lockFd);
        return false;
    }
    struct Unlock {
        int fd;
        // Closing the descriptor also releases the lock, on every return path. O_CLOEXEC keeps
        // ffmpeg from holding it open.
        ~Unlock() { ::close(fd); }
    } unlock{lockFd};

    const auto stampPath = root_ / ".stamp";
    std::string stamp;
    {
        std::ifstream in(stampPath);
        std::getline(in, stamp);
    }
    // A missing stamp file reads as an empty string and does not match. A matching stamp with an
    // unreadable playlist also falls through to a full rebuild.
    if (stamp == kStamp && load(error))
        return true;

    // The stamp goes first, so that an interruption during the clearing or generating below cannot
    // leave one that vouches for a partial set.
    fs::remove(stampPath, ec);
    for (const auto& sub : {clipDir(0).parent_path(), adClipDir(), posterDir(), adImageDir()})
        fs::remove_all(sub, ec);
    fs::remove(root_ / "ffmpeg.log", ec);
    if (!generate(error) || !load(error))
        return false;
    // Written only once the new set has been generated and loaded, since the next start relies on
    // it.
    std::ofstream(stampPath) << kStamp << "\n";
    return true;
}

} // namespace demo
