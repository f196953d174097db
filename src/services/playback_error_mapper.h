#pragma once
// Turns what went wrong on the playback road (engine error texts, exceptions of the catalog client
// and of media opening, fixed situations) into PlaybackFailure values. Pure functions; never fails.

#include "services/playback_error.h"

#include <exception>
#include <optional>

namespace quenna {

class PlaybackErrorMapper {
public:
    static PlaybackFailure _f(const QString& code, const QString& stage, const QString& message,
                              const QString& detail, int generation, bool retryable, int priority,
                              std::optional<QString> host = std::nullopt);

    // From a playback engine error text, by an ordered table of substring tests; addresses in the
    // text are read only for whether they point at a playlist.
    static PlaybackFailure fromNative(const QString& text, int generation, std::optional<QString> host,
                                      const QString& stage);
    // From an error raised while opening media: by its kind where it carries one (transport cause,
    // timeout, HTTP status), else by its text; an unrecognised text gives P007.
    static PlaybackFailure openException(const std::exception& error, int generation,
                                         std::optional<QString> host);
    // From an error of the catalog client while loading the detail record.
    static PlaybackFailure fromApi(const std::exception& error, int generation);
    // From an error while reading (saving false) or writing (saving true) the resume position.
    static PlaybackFailure progressError(const std::exception& error, int generation, bool saving);

    static PlaybackFailure metadataTimeout(int generation, std::optional<QString> host);
    static PlaybackFailure invalidUrl(int generation);
    static PlaybackFailure noEpisode(int generation);
};

} // namespace quenna
