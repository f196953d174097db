#include "services/library_records.h"

#include "services/stored_settings.h"

namespace quenna {

QString favoritesKey(const QString& sourceId) {
    return settings::kFavorites.at(sourceId).key();
}

QString historyKey(const QString& sourceId) {
    return settings::kHistory.at(sourceId).key();
}

QString videoIdentity(const VideoSummary& video) {
    return video.source + QChar(u'\0') + video.id;
}

Json videoToJson(const VideoSummary& video) {
    Json object = Json::object();
    object["id"] = toStd(video.id);
    object["source"] = toStd(video.source);
    object["pid"] = video.pid;
    object["name"] = toStd(video.name);
    object["image"] = toStd(video.image);
    object["type"] = toStd(video.type);
    object["class"] = toStd(video.videoClass);
    object["year"] = toStd(video.year);
    object["duration"] = toStd(video.duration);
    return object;
}

VideoSummary videoFromJson(const Json& object) {
    // The stored form reads like a catalog object, except that an absent source stays empty.
    return VideoSummary::fromCatalogJson(object, QString());
}

} // namespace quenna
