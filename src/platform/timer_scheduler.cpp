#include "platform/timer_scheduler.h"

namespace quenna {

TimerHandle::TimerHandle(TimerHandle&& other) noexcept : m_owner(std::move(other.m_owner)), m_id(other.m_id) {
    other.m_id = 0;
}

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
        cancel();
        m_owner = std::move(other.m_owner);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

TimerHandle::~TimerHandle() {
    cancel();
}

void TimerHandle::cancel() {
    if (m_id == 0)
        return;
    if (auto owner = m_owner.lock())
        (*owner)->cancel(m_id);
    m_id = 0;
    m_owner.reset();
}

bool TimerHandle::isActive() const {
    if (m_id == 0)
        return false;
    auto owner = m_owner.lock();
    return owner && (*owner)->isPending(m_id);
}

TimerScheduler::TimerScheduler() : m_self(std::make_shared<TimerScheduler*>(this)) {}

TimerScheduler::~TimerScheduler() {
    // Handles that outlive the scheduler find it gone through the weak pointer.
    m_self.reset();
}

TimerHandle TimerScheduler::singleShot(std::chrono::milliseconds delay, std::function<void()> fire) {
    return start(delay, false, std::move(fire));
}

TimerHandle TimerScheduler::periodic(std::chrono::milliseconds interval, std::function<void()> fire) {
    return start(interval, true, std::move(fire));
}

TimerHandle TimerScheduler::start(std::chrono::milliseconds interval, bool repeating,
                                  std::function<void()> fire) {
    const quint64 id = m_nextId++;
    Entry entry;
    entry.interval = interval;
    entry.repeating = repeating;
    entry.due = m_now + interval;
    entry.fire = std::move(fire);
    if (!m_manual) {
        entry.timer = std::make_unique<QTimer>();
        entry.timer->setSingleShot(!repeating);
        entry.timer->setInterval(interval);
        QObject::connect(entry.timer.get(), &QTimer::timeout, entry.timer.get(),
                         [this, id] { fireEntry(id); });
        entry.timer->start();
    }
    m_entries.emplace(id, std::move(entry));
    return TimerHandle(m_self, id);
}

void TimerScheduler::cancel(quint64 id) {
    auto found = m_entries.find(id);
    if (found == m_entries.end())
        return;
    // A timer cancelled from its own callback is still sending its signal: its QTimer goes once
    // control is back in the event loop. Any other goes at once, so that nothing is left for an
    // event loop that may never run again.
    if (found->second.timer && id == m_firing)
        found->second.timer.release()->deleteLater();
    m_entries.erase(found);
}

void TimerScheduler::fireEntry(quint64 id) {
    auto found = m_entries.find(id);
    if (found == m_entries.end())
        return;
    // The callback may cancel or start timers, or destroy the timer's owner; work on a copy.
    std::function<void()> fire = found->second.fire;
    const std::weak_ptr<TimerScheduler*> alive = m_self;
    m_firing = id;
    if (found->second.repeating)
        found->second.due += found->second.interval;
    else
        cancel(id);
    fire();
    if (alive.lock())
        m_firing = 0;
}

void TimerScheduler::setManual(bool manual) {
    if (m_manual == manual)
        return;
    m_manual = manual;
    for (auto& [id, entry] : m_entries) {
        if (manual) {
            entry.timer.reset();
            entry.due = m_now + entry.interval;
        } else {
            entry.timer = std::make_unique<QTimer>();
            entry.timer->setSingleShot(!entry.repeating);
            entry.timer->setInterval(entry.interval);
            const quint64 entryId = id;
            QObject::connect(entry.timer.get(), &QTimer::timeout, entry.timer.get(),
                             [this, entryId] { fireEntry(entryId); });
            entry.timer->start();
        }
    }
}

void TimerScheduler::advance(std::chrono::milliseconds by) {
    const std::chrono::milliseconds target = m_now + by;
    std::weak_ptr<TimerScheduler*> alive = m_self;
    while (alive.lock()) {
        // The earliest due timer; equal due times fire in the order they were started.
        auto next = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->second.due <= target && (next == m_entries.end() || it->second.due < next->second.due))
                next = it;
        if (next == m_entries.end())
            break;
        m_now = next->second.due;
        fireEntry(next->first);
    }
    if (alive.lock())
        m_now = target;
}

} // namespace quenna
