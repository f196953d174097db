#pragma once
// The two visual themes: Material colour roles around the brand blue plus the shapes the views use
// (radii, borders, navigation colours). Plain values: both are pure and cheap to call.

#include <QColor>
#include <array>

namespace quenna {

struct AppTheme {
    bool isDark = false;

    // Material colour roles (generated from the brand blue as seed, then overridden per theme).
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor inverseOnSurface;
    QColor inversePrimary;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor scrim;

    // This client's own surfaces and shapes.
    QColor brand;
    QColor pageBackground;
    QColor dialogBackground;
    QColor navigationBarBackground;
    QColor navigationBarIndicator;
    QColor navigationRailBackground;
    QColor navigationRailIndicator;
    QColor cardColor;
    QColor cardBorderColor;
    QColor textFieldFill;
    QColor textFieldBorder;
    QColor textFieldFocusBorder;
    QColor chipBackground;
    QColor chipSelected;
    QColor chipBorder;
    int cardRadius = 16;
    int cardBorderWidth = 1;
    int textFieldRadius = 16;
    double textFieldFocusWidth = 1.3;
    int chipRadius = 8;
    int filledButtonRadius = 20;

    static AppTheme light();
    static AppTheme dark();

    // Every colour field, so that a theme change can be animated field by field.
    static const std::array<QColor AppTheme::*, 43>& colorFields();
    // The colours blended from a (t = 0) to b (t = 1); everything else is b's.
    static AppTheme blend(const AppTheme& a, const AppTheme& b, double t);

    bool operator==(const AppTheme&) const = default;
};

} // namespace quenna
