/*
 * Fades from one theme to another: setDark fixes the two ends, and each tick of the animation
 * blends them into the shown theme and announces it.
 */
#include "views/components/theme.h"

namespace quenna {

Theme::Theme(QObject* parent)
    : QObject(parent), m_from(AppTheme::light()), m_target(m_from), m_shown(m_from) {
    m_animation.setDuration(200);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = AppTheme::blend(m_from, m_target, value.toDouble());
        Q_EMIT changed();
    });
}

void Theme::setDark(bool dark) {
    if (dark == m_target.isDark)
        return;
    m_animation.stop();
    // A switch in mid-fade starts from the blend on screen, so turning back does not first jump to
    // a full theme.
    m_from = m_shown;
    m_target = dark ? AppTheme::dark() : AppTheme::light();
    Q_EMIT darkChanged();
    if (m_animation.duration() <= 0) {
        m_shown = m_target;
        Q_EMIT changed();
        return;
    }
    m_animation.start();
}

void Theme::setAnimationMs(int ms) {
    if (ms == m_animation.duration())
        return;
    m_animation.setDuration(std::max(ms, 0));
    Q_EMIT animationMsChanged();
}

} // namespace quenna
