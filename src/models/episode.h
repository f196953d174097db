#pragma once
// One playable episode: a display name and the media address handed to playback (may be empty).

#include <QList>
#include <QString>

namespace quenna {

struct Episode {
    QString name;
    QString url;

    // Parses a detail's "play" text: groups split at "$$$", items at "#", each item "name$address"
    // (trimmed; items without a name or without "$" are skipped; later "$" stay in the address).
    static QList<Episode> parsePlayText(const QString& play);

    bool operator==(const Episode&) const = default;
};

} // namespace quenna
