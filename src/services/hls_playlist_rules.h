#pragma once
// The rules on single playlist lines and addresses that the flattening applies, and its ad removal
// and marker tidying on a whole text.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace quenna {

// When more than half of the media lines share one directory, drops the others with the tags that
// lead up to them; then tidies the markers as cleanupDiscontinuity does.
QString removeInsertedAdsByDominantMediaPath(const QString& text);
// Drops discontinuity markers before the first media line and at the end, and collapses runs of
// them into one before the next media line or segment tag.
QString cleanupDiscontinuity(const QStringList& lines);
// Every URI="..." (or '...') attribute of a tag line made absolute against baseUri.
QString rewriteTagUri(const QString& line, const QUrl& baseUri);
// reference resolved against base; an empty reference names base itself. An address that does
// not parse raises FormatError.
QUrl absoluteUri(const QString& reference, const QUrl& base);
// The key of the directory a media line is in: scheme, host, port beside the default, path.
QString mediaDirectory(const QString& line);
bool isPlaylistUri(const QString& text);
// A playlist under an "/embed/" path: the sites' player pages, rewritten by the client.
bool isEmbedPlaylist(const QUrl& uri);
bool isHttp(const QUrl& uri);
bool looksLikeHls(const QString& text);
// Every "\r\n", "\n" or "\r" ends a line; empty lines are kept.
QStringList splitLines(const QString& text);

} // namespace quenna
