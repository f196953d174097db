/*
 * Keeps three copies of a theme: where a fade starts, where it ends and what is on screen. `dark`
 * answers from the end of the fade, while the colours and measures read the on-screen copy, so
 * bindings follow the blend tick by tick. Those properties share one notify signal, which makes a
 * tick refresh them together. The animation only supplies the weight between the two ends; with a
 * duration of 0 it is bypassed and the new theme is shown in one step.
 */
#pragma once
// The theme in force, for every view: the colours and shapes of the light or dark theme, blended
// over 200 ms when the choice changes so that the whole window fades to the new look at once.
// One instance per QML engine; the root view binds `dark` to the application's theme mode.

#include "core/app_theme.h"

#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

namespace quenna {

// A further colour needs a property that notifies with `changed` and a getter that reads m_shown.
// A getter that read m_target would skip the fade and show its new value too early.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(int animationMs READ animationMs WRITE setAnimationMs NOTIFY animationMsChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor inverseOnSurface READ inverseOnSurface NOTIFY changed)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor brand READ brand NOTIFY changed)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)
    Q_PROPERTY(QColor dialogBackground READ dialogBackground NOTIFY changed)
    Q_PROPERTY(QColor navigationBarBackground READ navigationBarBackground NOTIFY changed)
    Q_PROPERTY(QColor navigationBarIndicator READ navigationBarIndicator NOTIFY changed)
    Q_PROPERTY(QColor navigationRailBackground READ navigationRailBackground NOTIFY changed)
    Q_PROPERTY(QColor navigationRailIndicator READ navigationRailIndicator NOTIFY changed)
    Q_PROPERTY(QColor cardColor READ cardColor NOTIFY changed)
    Q_PROPERTY(QColor cardBorderColor READ cardBorderColor NOTIFY changed)
    Q_PROPERTY(QColor textFieldFill READ textFieldFill NOTIFY changed)
    Q_PROPERTY(QColor textFieldBorder READ textFieldBorder NOTIFY changed)
    Q_PROPERTY(QColor textFieldFocusBorder READ textFieldFocusBorder NOTIFY changed)
    Q_PROPERTY(QColor chipBackground READ chipBackground NOTIFY changed)
    Q_PROPERTY(QColor chipSelected READ chipSelected NOTIFY changed)
    Q_PROPERTY(QColor chipBorder READ chipBorder NOTIFY changed)
    Q_PROPERTY(int cardRadius READ cardRadius NOTIFY changed)
    Q_PROPERTY(int cardBorderWidth READ cardBorderWidth NOTIFY changed)
    Q_PROPERTY(int textFieldRadius READ textFieldRadius NOTIFY changed)
    Q_PROPERTY(double textFieldFocusWidth READ textFieldFocusWidth NOTIFY changed)
    Q_PROPERTY(int chipRadius READ chipRadius NOTIFY changed)
    Q_PROPERTY(int filledButtonRadius READ filledButtonRadius NOTIFY changed)
    // The application's Material Icons font family.
    Q_PROPERTY(QString iconFont READ iconFont CONSTANT)

public:
    // The default argument lets the QML engine construct the singleton itself. All three copies
    // start light, so setDark(false) on a new object does nothing and the first setDark(true)
    // fades from light.
    explicit Theme(QObject* parent = nullptr);

    // The theme that was chosen, not the one on screen: after setDark(true) the answer changes at
    // once, while the colours are still close to light.
    bool dark() const { return m_target.isDark; }
    // Repeating the current choice is ignored. Otherwise darkChanged comes once and first,
    // followed by `changed` on the ticks of the fade, or by a single `changed` when the duration
    // is 0.
    void setDark(bool dark);
    // The duration is stored in the animation alone, so there is no second copy to keep in step.
    int animationMs() const { return m_animation.duration(); }
    // A negative value is stored as 0, since Qt refuses negative durations; the next setDark then
    // switches without a fade.
    void setAnimationMs(int ms);
    // The whole blended theme, for C++ callers. The reference points at a member that the next
    // tick overwrites, so copy it to keep one moment of a fade.
    const AppTheme& shown() const { return m_shown; }

    // The getters from here on return single fields of the shown theme. 50 ms into a 200 ms fade
    // the animation's value is 0.25, and they return the blend made with that weight.
    QColor primary() const { return m_shown.primary; }
    QColor onPrimary() const { return m_shown.onPrimary; }
    QColor primaryContainer() const { return m_shown.primaryContainer; }
    QColor onPrimaryContainer() const { return m_shown.onPrimaryContainer; }
    QColor secondary() const { return m_shown.secondary; }
    QColor onSecondary() const { return m_shown.onSecondary; }
    QColor secondaryContainer() const { return m_shown.secondaryContainer; }
    QColor onSecondaryContainer() const { return m_shown.onSecondaryContainer; }
    QColor tertiary() const { return m_shown.tertiary; }
    QColor error() const { return m_shown.error; }
    QColor onError() const { return m_shown.onError; }
    QColor errorContainer() const { return m_shown.errorContainer; }
    QColor onErrorContainer() const { return m_shown.onErrorContainer; }
    QColor surface() const { return m_shown.surface; }
    QColor onSurface() const { return m_shown.onSurface; }
    QColor surfaceVariant() const { return m_shown.surfaceVariant; }
    QColor onSurfaceVariant() const { return m_shown.onSurfaceVariant; }
    QColor outline() const { return m_shown.outline; }
    QColor outlineVariant() const { return m_shown.outlineVariant; }
    QColor inverseSurface() const { return m_shown.inverseSurface; }
    QColor inverseOnSurface() const { return m_shown.inverseOnSurface; }
    QColor inversePrimary() const { return m_shown.inversePrimary; }
    QColor surfaceContainerLowest() const { return m_shown.surfaceContainerLowest; }
    QColor surfaceContainerLow() const { return m_shown.surfaceContainerLow; }
    QColor surfaceContainer() const { return m_shown.surfaceContainer; }
    QColor surfaceContainerHigh() const { return m_shown.surfaceContainerHigh; }
    QColor surfaceContainerHighest() const { return m_shown.surfaceContainerHighest; }
    QColor scrim() const { return m_shown.scrim; }
    QColor brand() const { return m_shown.brand; }
    QColor pageBackground() const { return m_shown.pageBackground; }
    QColor dialogBackground() const { return m_shown.dialogBackground; }
    QColor navigationBarBackground() const { return m_shown.navigationBarBackground; }
    QColor navigationBarIndicator() const { return m_shown.navigationBarIndicator; }
    QColor navigationRailBackground() const { return m_shown.navigationRailBackground; }
    QColor navigationRailIndicator() const { return m_shown.navigationRailIndicator; }
    QColor cardColor() const { return m_shown.cardColor; }
    QColor cardBorderColor() const { return m_shown.cardBorderColor; }
    QColor textFieldFill() const { return m_shown.textFieldFill; }
    QColor textFieldBorder() const { return m_shown.textFieldBorder; }
    QColor textFieldFocusBorder() const { return m_shown.textFieldFocusBorder; }
    QColor chipBackground() const { return m_shown.chipBackground; }
    QColor chipSelected() const { return m_shown.chipSelected; }
    QColor chipBorder() const { return m_shown.chipBorder; }
    // The measures come from the blended copy too, so a layout bound to one is evaluated again on
    // each tick, not just when the theme is chosen.
    int cardRadius() const { return m_shown.cardRadius; }
    int cardBorderWidth() const { return m_shown.cardBorderWidth; }
    int textFieldRadius() const { return m_shown.textFieldRadius; }
    // Returned as a double so that a fraction of a pixel is kept, which an int would cut off.
    double textFieldFocusWidth() const { return m_shown.textFieldFocusWidth; }
    int chipRadius() const { return m_shown.chipRadius; }
    int filledButtonRadius() const { return m_shown.filledButtonRadius; }
    // The same in both themes, hence CONSTANT: bindings read it without waiting for a signal.
    static QString iconFont() { return QStringLiteral("Material Icons"); }

Q_SIGNALS:
    // Sent once m_target is replaced but before m_shown moves: a slot that reads dark() gets the
    // new choice, one that reads primary() still gets the old colour.
    void darkChanged();
    void animationMsChanged();
    // Must follow the assignment to m_shown, or bindings would read the old values again and stay
    // there until the next tick.
    void changed();

private:
    // What was on screen when the fade began, which may itself be a blend. It has to stay declared
    // before the other two, because the constructor initialises them from it and members are
    // initialised in order of declaration.
    AppTheme m_from;
    // Kept after the fade is over, as dark() reads it and setDark compares against it.
    AppTheme m_target;
    // Written by a tick or by a switch without a fade, and `changed` follows both.
    AppTheme m_shown;
    // Runs from 0.0 (m_from) to 1.0 (m_target). Declared last, it is destroyed first, while the
    // themes that its ticks use still exist.
    QVariantAnimation m_animation;
};

} // namespace quenna
