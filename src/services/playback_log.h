#pragma once
// The one-line diagnostic log of the playback road, on standard output, with tokens and signed
// parts of addresses blanked out.

#include "services/playback_error.h"

#include <QString>
#include <functional>
#include <optional>

namespace quenna {

class Clock;

class PlaybackLog {
public:
    using Sink = std::function<void(const QString& line)>;

    // "[" timestamp "][PLAY][" tag "] " + the redacted text.
    static void info(const QString& tag, const QString& text);
    // "[" timestamp "][PLAY][ERROR][" code "] stage=… host=… generation=… retryable=…[ secondary=…]
    // native="…"".
    static void failure(const PlaybackFailure& failure,
                        const std::optional<PlaybackFailure>& secondary = std::nullopt);
    // Blanks out the segment after /embed/, /_token_… segments and secret query values.
    static QString redact(const QString& text);
    // Local ISO 8601 time with milliseconds, and microseconds only when they are not zero.
    static QString timestamp(qint64 epochUs);

    // Where lines go (standard output when empty) and which clock stamps them (the system clock
    // when null); for tests and tools.
    static void setSink(Sink sink);
    static void setClock(const Clock* clock);
};

} // namespace quenna
