// Makes the demo's media with ffmpeg on first start and reuses them later:
// a few content clips and one ad clip as HLS (H.264 + AAC, 640x360), the
// shared poster images and the ad images. A stamp file marks a complete set;
// without it (or with an older stamp) everything is made again.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace demo {

struct Segment {
    std::string file; // "seg_000.ts"
    double seconds = 0;
};

class MediaGenerator {
public:
    static constexpr int kClipCount = 4;
    static constexpr int kPosterCount = 8;

    explicit MediaGenerator(std::filesystem::path root);

    static std::filesystem::path defaultRoot();

    // Generates what is missing; false with a message when ffmpeg fails.
    bool ensure(std::string& error);
    // Reads the segment lists of an existing media set.
    bool load(std::string& error);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path clipDir(int clip) const;
    std::filesystem::path adClipDir() const;
    std::filesystem::path posterDir() const;
    std::filesystem::path adImageDir() const;

    const std::vector<Segment>& clipSegments(int clip) const { return clips_[static_cast<size_t>(clip)]; }
    const std::vector<Segment>& adSegments() const { return ad_; }

    bool generatedNow() const { return generatedNow_; }
    double generationSeconds() const { return generationSeconds_; }

private:
    bool generate(std::string& error);
    bool makeClip(int clip, std::string& error);
    bool makeAdClip(std::string& error);
    bool makeImage(const std::filesystem::path& out, int width, int height, const std::string& colour,
                   const std::string& caption, int fontSize, std::string& error);
    int runFfmpeg(const std::vector<std::string>& args);
    static std::vector<Segment> readPlaylist(const std::filesystem::path& playlist);

    std::filesystem::path root_;
    std::vector<std::vector<Segment>> clips_;
    std::vector<Segment> ad_;
    bool generatedNow_ = false;
    double generationSeconds_ = 0;
};

} // namespace demo
