/*
 * Joins message and code in full-width brackets; detail stays out.
 */
#include "services/playback_error.h"

namespace quenna {

QString PlaybackFailure::displayMessage() const {
    return message + u'（' + code + u'）';
}

} // namespace quenna
