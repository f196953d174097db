#include "core/app_theme.h"

#include <QColor>

namespace quenna {

namespace {

// Material colour roles generated from the brand blue as seed (tonal-spot scheme), with this
// client's fixed overrides applied on top.
QVariantMap lightRoles() {
    return {
        {"primary", QColor(QRgb(0x3E5F90))},
        {"onPrimary", QColor(QRgb(0xFFFFFF))},
        {"primaryContainer", QColor(QRgb(0xD5E3FF))},
        {"onPrimaryContainer", QColor(QRgb(0x244777))},
        {"secondary", QColor(QRgb(0x555F71))},
        {"onSecondary", QColor(QRgb(0xFFFFFF))},
        {"secondaryContainer", QColor(QRgb(0xD9E3F8))},
        {"onSecondaryContainer", QColor(QRgb(0x3D4758))},
        {"tertiary", QColor(QRgb(0x6E5676))},
        {"onTertiary", QColor(QRgb(0xFFFFFF))},
        {"tertiaryContainer", QColor(QRgb(0xF8D8FE))},
        {"onTertiaryContainer", QColor(QRgb(0x553E5D))},
        {"error", QColor(QRgb(0xBA1A1A))},
        {"onError", QColor(QRgb(0xFFFFFF))},
        {"errorContainer", QColor(QRgb(0xFFDAD6))},
        {"onErrorContainer", QColor(QRgb(0x93000A))},
        {"background", QColor(QRgb(0xF9F9FF))},
        {"onBackground", QColor(QRgb(0x191C20))},
        {"surface", QColor(QRgb(0xFFFFFF))},
        {"onSurface", QColor(QRgb(0x191C20))},
        {"surfaceVariant", QColor(QRgb(0xE0E2EC))},
        {"onSurfaceVariant", QColor(QRgb(0x43474E))},
        {"outline", QColor(QRgb(0x74777F))},
        {"outlineVariant", QColor(QRgb(0xC4C6CF))},
        {"shadow", QColor(QRgb(0x000000))},
        {"scrim", QColor(QRgb(0x000000))},
        {"inverseSurface", QColor(QRgb(0x2E3035))},
        {"inverseOnSurface", QColor(QRgb(0xF0F0F7))},
        {"inversePrimary", QColor(QRgb(0xA7C8FF))},
        {"surfaceDim", QColor(QRgb(0xD9DAE0))},
        {"surfaceBright", QColor(QRgb(0xF9F9FF))},
        {"surfaceContainerLowest", QColor(QRgb(0xFFFFFF))},
        {"surfaceContainerLow", QColor(QRgb(0xFFFFFF))},
        {"surfaceContainer", QColor(QRgb(0xFFFFFF))},
        {"surfaceContainerHigh", QColor(QRgb(0xF8FAFC))},
        {"surfaceContainerHighest", QColor(QRgb(0xE1E2E9))},
        {"surfaceTint", QColor(QRgb(0x3E5F90))},
    };
}

QVariantMap darkRoles() {
    return {
        {"primary", QColor(QRgb(0x168CFF))},
        {"onPrimary", QColor(QRgb(0x03305F))},
        {"primaryContainer", QColor(QRgb(0x244777))},
        {"onPrimaryContainer", QColor(QRgb(0xD5E3FF))},
        {"secondary", QColor(QRgb(0x3AB5FF))},
        {"onSecondary", QColor(QRgb(0x273141))},
        {"secondaryContainer", QColor(QRgb(0x3D4758))},
        {"onSecondaryContainer", QColor(QRgb(0xD9E3F8))},
        {"tertiary", QColor(QRgb(0xDBBDE2))},
        {"onTertiary", QColor(QRgb(0x3E2845))},
        {"tertiaryContainer", QColor(QRgb(0x553E5D))},
        {"onTertiaryContainer", QColor(QRgb(0xF8D8FE))},
        {"error", QColor(QRgb(0xFFB4AB))},
        {"onError", QColor(QRgb(0x690005))},
        {"errorContainer", QColor(QRgb(0x93000A))},
        {"onErrorContainer", QColor(QRgb(0xFFDAD6))},
        {"background", QColor(QRgb(0x111318))},
        {"onBackground", QColor(QRgb(0xE1E2E9))},
        {"surface", QColor(QRgb(0x07111F))},
        {"onSurface", QColor(QRgb(0xE1E2E9))},
        {"surfaceVariant", QColor(QRgb(0x43474E))},
        {"onSurfaceVariant", QColor(QRgb(0xC4C6CF))},
        {"outline", QColor(QRgb(0x253B58))},
        {"outlineVariant", QColor(QRgb(0x43474E))},
        {"shadow", QColor(QRgb(0x000000))},
        {"scrim", QColor(QRgb(0x000000))},
        {"inverseSurface", QColor(QRgb(0xE1E2E9))},
        {"inverseOnSurface", QColor(QRgb(0x2E3035))},
        {"inversePrimary", QColor(QRgb(0x3E5F90))},
        {"surfaceDim", QColor(QRgb(0x111318))},
        {"surfaceBright", QColor(QRgb(0x37393E))},
        {"surfaceContainerLowest", QColor(QRgb(0x0C0E13))},
        {"surfaceContainerLow", QColor(QRgb(0x191C20))},
        {"surfaceContainer", QColor(QRgb(0x0D1A2B))},
        {"surfaceContainerHigh", QColor(QRgb(0x122238))},
        {"surfaceContainerHighest", QColor(QRgb(0x32353A))},
        {"surfaceTint", QColor(QRgb(0xA7C8FF))},
    };
}

QColor argb(quint32 value) {
    return QColor::fromRgba(value);
}

} // namespace

QVariantMap AppTheme::light() {
    QVariantMap theme = lightRoles();
    theme.insert({
        {"isDark", false},
        {"brand", QColor(QRgb(0x168CFF))},
        {"pageBackground", QColor(Qt::white)},
        {"dialogBackground", QColor(Qt::white)},
        {"navigationBarBackground", QColor(Qt::white)},
        {"navigationBarIndicator", argb(0x1A168CFF)},
        {"navigationRailBackground", QColor(Qt::white)},
        {"navigationRailIndicator", argb(0x1A168CFF)},
        {"cardColor", QColor(Qt::white)},
        {"cardRadius", 16},
        {"cardBorderColor", argb(0x2E607D8B)},
        {"cardBorderWidth", 1},
        {"textFieldFill", QColor(Qt::white)},
        {"textFieldRadius", 16},
        {"textFieldBorder", argb(0x38607D8B)},
        {"textFieldFocusBorder", QColor(QRgb(0x168CFF))},
        {"textFieldFocusWidth", 1.3},
        {"chipBackground", QColor(Qt::white)},
        {"chipSelected", argb(0x1A168CFF)},
        {"chipBorder", argb(0x38607D8B)},
        {"chipRadius", 8},
        {"filledButtonRadius", 20},
    });
    return theme;
}

QVariantMap AppTheme::dark() {
    QVariantMap theme = darkRoles();
    theme.insert({
        {"isDark", true},
        {"brand", QColor(QRgb(0x168CFF))},
        {"pageBackground", QColor(QRgb(0x07111F))},
        {"dialogBackground", QColor(QRgb(0x0D1A2B))},
        {"navigationBarBackground", argb(0xF20A1625)},
        {"navigationBarIndicator", argb(0x33168CFF)},
        {"navigationRailBackground", QColor(QRgb(0x081524))},
        {"navigationRailIndicator", argb(0x33168CFF)},
        {"cardColor", QColor(QRgb(0x0D1A2B))},
        {"cardRadius", 16},
        {"cardBorderColor", QColor(QRgb(0x253B58))},
        {"cardBorderWidth", 1},
        {"textFieldFill", QColor(QRgb(0x0D1A2B))},
        {"textFieldRadius", 16},
        {"textFieldBorder", QColor(QRgb(0x253B58))},
        {"textFieldFocusBorder", QColor(QRgb(0x168CFF))},
        {"textFieldFocusWidth", 1.3},
        {"chipBackground", QColor(QRgb(0x0D1A2B))},
        {"chipSelected", argb(0x33168CFF)},
        {"chipBorder", QColor(QRgb(0x253B58))},
        {"chipRadius", 18},
        {"filledButtonRadius", 14},
    });
    return theme;
}

} // namespace quenna
