/*
 * Bundles pointers to the program's long-lived services and gives them out in two ways. C++
 * callers use accessors, nearly all of which return references, while QML reads four properties
 * that are plain pointers. The set arrives once as a Parts value and has no setter, which is what
 * lets those properties be CONSTANT. Whatever it points at must therefore outlive it.
 */
#pragma once
// The one handle a view has on the services: handed to the root view as a required property and
// passed on to every screen. It owns nothing; the composition root owns what it points at.

#include "app/streaming_app.h"
#include "platform/image_cache.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quenna {

// Declaring these is enough because they are only pointed or referred to here; the four types used
// in Q_PROPERTY are included instead, since moc needs them complete.
class Clock;
class HttpClient;
class IndexPageCache;
class MediaSession;
class LocalLibraryService;
class Paths;
class PlaybackPreferences;
class PreferenceStore;
class StreamingApi;
class UrlOpener;

class AppServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppServices is made by the program and handed to the root view")
    Q_PROPERTY(quenna::StreamingApp* app READ app CONSTANT)
    Q_PROPERTY(quenna::AdService* ads READ adsObject CONSTANT)
    Q_PROPERTY(quenna::EndpointManager* endpoints READ endpointsObject CONSTANT)
    Q_PROPERTY(quenna::ImageCache* imageCache READ imageCacheObject CONSTANT)

public:
    // Every pointer starts as null, and the accessors returning references dereference without a
    // check, so fill in each entry before its accessor is used.
    struct Parts {
        StreamingApp* app = nullptr;
        StreamingApi* api = nullptr;
        LocalLibraryService* library = nullptr;
        PlaybackPreferences* playback = nullptr;
        ImageCache* images = nullptr;
        IndexPageCache* indexPages = nullptr;
        UrlOpener* urlOpener = nullptr;
        PreferenceStore* preferences = nullptr;
        const Paths* paths = nullptr;
        Clock* clock = nullptr;
        HttpClient* http = nullptr;
        MediaSession* mediaSession = nullptr;
    };

    explicit AppServices(Parts parts, QObject* parent = nullptr);

    StreamingApp* app() const { return m_parts.app; }
    StreamingApi& api() const { return *m_parts.api; }
    // Unlike their neighbours, this and ads() have no pointer of their own in Parts.
    EndpointManager& endpoints() const;
    AdService& ads() const;
    LocalLibraryService& library() const { return *m_parts.library; }
    PlaybackPreferences& playback() const { return *m_parts.playback; }
    ImageCache& images() const { return *m_parts.images; }
    IndexPageCache& indexPages() const { return *m_parts.indexPages; }
    UrlOpener& urlOpener() const { return *m_parts.urlOpener; }
    PreferenceStore& preferences() const { return *m_parts.preferences; }
    const Paths& paths() const { return *m_parts.paths; }
    Clock& clock() const { return *m_parts.clock; }
    HttpClient& http() const { return *m_parts.http; }
    MediaSession& mediaSession() const { return *m_parts.mediaSession; }

private:
    // QML properties need object pointers, so these adapt the reference accessors.
    AdService* adsObject() const { return &ads(); }
    EndpointManager* endpointsObject() const { return &endpoints(); }
    ImageCache* imageCacheObject() const { return m_parts.images; }

    Parts m_parts;
};

} // namespace quenna
