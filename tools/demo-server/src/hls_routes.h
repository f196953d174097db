// The media hosts. On 127.0.0.1 the embedding service, the playlists, the
// content segments, posters and a few web pages; on 127.0.0.2 the ad
// server whose segments are spliced into the embedded playlists.
//
// Road of one episode address:
//   /embed/SRC/ID/EP/index.m3u8          302 -> /hls/SRC/ID/EP/master.m3u8?auth_key=...
//   /hls/SRC/ID/EP/master.m3u8           master playlist, first variant 360p/index.m3u8
//   /hls/SRC/ID/EP/360p/index.m3u8       media playlist: content segments under
//                                        /media/content/K/ plus ad segments from
//                                        http://127.0.0.2:PORT/adv/spot/, each ad run
//                                        wrapped in #EXT-X-DISCONTINUITY
// Some titles' embeds answer 200 with a clean playlist instead of the
// redirect, and some titles use plain /vod/SRC/ID/EP/index.m3u8 addresses.
// An episode marked missing through the admin API answers 404 at every step.
#pragma once

#include "catalog.h"
#include "fault_board.h"
#include "media_generator.h"
#include "topology.h"

#include <string>

namespace httplib {
class Server;
}

namespace demo {

class MediaRoutes {
public:
    MediaRoutes(const Topology& topology, const Catalog& catalog, const MediaGenerator& media,
                const FaultBoard& faults);

    void installMediaHost(httplib::Server& server) const;
    void installAdSegmentHost(httplib::Server& server) const;

    // Playlist texts, exposed for tests of the generator itself.
    std::string masterPlaylist() const;
    std::string mediaPlaylist(int clip, bool withAds) const;
    int clipFor(const std::string& sourceId, const std::string& titleId, size_t episode) const;

private:
    const Title* resolve(const std::string& sourceId, const std::string& titleId,
                         const std::string& episode) const;

    const Topology& topology_;
    const Catalog& catalog_;
    const MediaGenerator& media_;
    const FaultBoard& faults_;
};

} // namespace demo
