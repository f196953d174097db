#pragma once
// One-shot and periodic timers on the UI thread, handed out as handles that cancel their timer when
// dropped. A scheduler switched to manual time fires nothing by itself: advance() moves its time and
// fires what falls due, in order, so that time rules are tested without sleeping.

#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace quenna {

class TimerScheduler;

// Cancels its timer when reset or destroyed; empty handles are inactive.
class TimerHandle {
public:
    TimerHandle() = default;
    TimerHandle(TimerHandle&& other) noexcept;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle();

    void cancel();
    // Still waiting to fire (a one-shot timer that fired is no longer active).
    bool isActive() const;
    explicit operator bool() const { return isActive(); }

private:
    friend class TimerScheduler;
    TimerHandle(std::weak_ptr<TimerScheduler*> owner, quint64 id) : m_owner(std::move(owner)), m_id(id) {}
    std::weak_ptr<TimerScheduler*> m_owner;
    quint64 m_id = 0;
};

class TimerScheduler {
public:
    TimerScheduler();
    ~TimerScheduler();
    TimerScheduler(const TimerScheduler&) = delete;
    TimerScheduler& operator=(const TimerScheduler&) = delete;

    TimerHandle singleShot(std::chrono::milliseconds delay, std::function<void()> fire);
    TimerHandle periodic(std::chrono::milliseconds interval, std::function<void()> fire);

    // Test hooks: from now on timers run on a manual time that only advance() moves.
    void setManual(bool manual);
    bool isManual() const { return m_manual; }
    // Moves manual time forward, firing every timer that falls due on the way in time order.
    void advance(std::chrono::milliseconds by);
    // Timers still waiting.
    int pendingCount() const { return static_cast<int>(m_entries.size()); }

private:
    friend class TimerHandle;
    struct Entry {
        std::chrono::milliseconds interval{0};
        bool repeating = false;
        std::chrono::milliseconds due{0}; // manual time
        std::function<void()> fire;
        std::unique_ptr<QTimer> timer; // real time
    };
    TimerHandle start(std::chrono::milliseconds interval, bool repeating, std::function<void()> fire);
    void cancel(quint64 id);
    bool isPending(quint64 id) const { return m_entries.contains(id); }
    void fireEntry(quint64 id);

    std::shared_ptr<TimerScheduler*> m_self;
    std::map<quint64, Entry> m_entries;
    quint64 m_nextId = 1;
    // The timer whose callback is running (0: none).
    quint64 m_firing = 0;
    bool m_manual = false;
    std::chrono::milliseconds m_now{0};
};

} // namespace quenna
