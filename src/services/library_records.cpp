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
    // The stored form is the catalog's own, field for field and in the same order.
    return video.toCatalogJson();
}

VideoSummary videoFromJson(const Json& object) {
    // The stored form reads like a catalog object, except that an absent source stays empty.
    return VideoSummary::fromCatalogJson(object, QString());
}

} // namespace quenna
