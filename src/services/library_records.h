#pragma once
// The stored form of favorites and watch history: where each source's lists are kept, how a title
// is recognised in them, and the video object an entry holds.

#include "core/json_text.h"
#include "models/video_summary.h"

#include <QString>

namespace quenna {

QString favoritesKey(const QString& sourceId);
QString historyKey(const QString& sourceId);
// source, U+0000, id: equal for the same title, different for the same id in two sources.
QString videoIdentity(const VideoSummary& video);
// The stored video object: id, source, pid (a number), name, image, type, class, year, duration.
Json videoToJson(const VideoSummary& video);
// Strings by their text form (absent is empty, no default source); "pid" a number or absent.
VideoSummary videoFromJson(const Json& object);

} // namespace quenna
