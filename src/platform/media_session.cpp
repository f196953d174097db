/*
 * Holds one published episode at a time and signals changed() when it is replaced, edited or
 * withdrawn. The owner pointer is only compared, never dereferenced, so an update or withdrawal
 * from a page that has since been replaced does nothing.
 */
#include "platform/media_session.h"

namespace quenna {

MediaSession::MediaSession(QObject* parent) : QObject(parent) {}

void MediaSession::publish(const QObject* owner, MpvPlayer* player, const NowPlaying& now, Steps steps) {
    m_owner = owner;
    m_player = player;
    m_now = now;
    m_steps = std::move(steps);
    // Raised before changed() is emitted, so that a listener reading track() there already gets
    // the new number.
    ++m_track;
    disconnect(m_decoderConnection);
    const auto noteDecoder = [this](const QString& decoder) {
        if (decoder.isEmpty() || decoder == m_lastDecoder)
            return;
        m_lastDecoder = decoder;
        Q_EMIT lastDecoderChanged();
    };
    if (player) {
        m_decoderConnection = connect(player, &MpvPlayer::decoderChanged, this, noteDecoder);
        // The connection reports later changes only; a decoder the player already has is read
        // here.
        noteDecoder(player->decoder());
    }
    Q_EMIT changed();
}

void MediaSession::update(const QObject* owner, const NowPlaying& now) {
    if (owner != m_owner || !m_now || *m_now == now)
        return;
    m_now = now;
    Q_EMIT changed();
}

void MediaSession::withdraw(const QObject* owner) {
    // Once withdrawn, m_owner is null and a null owner would match it; the second test stops that.
    if (owner != m_owner || !m_owner)
        return;
    m_owner = nullptr;
    disconnect(m_decoderConnection);
    m_player = nullptr;
    m_now.reset();
    m_steps = {};
    Q_EMIT changed();
}

void MediaSession::next() {
    if (m_now && m_now->canGoNext && m_steps.next)
        m_steps.next();
}

void MediaSession::previous() {
    if (m_now && m_now->canGoPrevious && m_steps.previous)
        m_steps.previous();
}

} // namespace quenna
