#pragma once
// One user-facing playback failure: a "P" code, the sentence shown to the user, where on the
// playback road it happened and how much it says (priority) compared with other failures.

#include <QString>
#include <optional>

namespace quenna {

struct PlaybackFailure {
    QString code;
    QString stage;
    QString message;
    // The technical text the failure was made from; logged, never shown.
    QString detail;
    std::optional<QString> host;
    int generation = 0;
    bool retryable = false;
    int priority = 0;

    // The only form in which a failure reaches the screen: message（code）.
    QString displayMessage() const;

    bool operator==(const PlaybackFailure&) const = default;
};

} // namespace quenna
