/*
 * Milliseconds and local time both derive from nowUs(), so a pinned instant governs them too.
 */
#include "platform/clock.h"

#include <chrono>

namespace quenna {

qint64 Clock::nowUs() const {
    if (m_fixedUs)
        return *m_fixedUs;
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 Clock::nowMs() const {
    const qint64 us = nowUs();
    // Floors before 1970 too: -1 us gives -1 ms, where plain division gives 0.
    return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

QDateTime Clock::localNow() const {
    return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::LocalTime);
}

void Clock::advanceMs(qint64 ms) {
    // A running clock is frozen by this.
    m_fixedUs = nowUs() + ms * 1000;
}

} // namespace quenna
