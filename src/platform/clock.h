#pragma once
// The source of time for every rule that depends on it; tests pin and move it.

#include <QDateTime>
#include <optional>

namespace quenna {

class Clock {
public:
    qint64 nowMs() const;
    qint64 nowUs() const;
    // Local wall time with microsecond precision.
    QDateTime localNow() const;

    // Test hooks: freeze the clock at an instant, then move it by hand.
    void setNowUs(qint64 us) { m_fixedUs = us; }
    void setNowMs(qint64 ms) { m_fixedUs = ms * 1000; }
    void advanceMs(qint64 ms);
    bool isFixed() const { return m_fixedUs.has_value(); }

private:
    std::optional<qint64> m_fixedUs;
};

} // namespace quenna
