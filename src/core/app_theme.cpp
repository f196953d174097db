/*
 * Builds the light and dark themes as plain values and blends one into the other. blend() walks
 * the member pointers from colorFields(), so a colour field left out of that list would not fade
 * but jump to the target's value. A new colour therefore has to be set in both themes and added to
 * the list.
 */
#include "core/app_theme.h"

namespace quenna {

namespace {

// This constructor ignores the top byte and makes the colour opaque, so six digits are enough and
// an alpha given here would be lost.
QColor rgb(QRgb value) {
    return QColor(value);
}

// The top byte is the alpha: a six-digit value here would be fully transparent.
QColor argb(quint32 value) {
    return QColor::fromRgba(value);
}

} // namespace

// Roles generated from the brand blue as seed (tonal-spot scheme), light brightness, with
// surface, surface container and its low step set to white and the high step to #F8FAFC.
AppTheme AppTheme::light() {
    // Fields not set below, such as cardRadius and textFieldFocusWidth, keep the defaults of the
    // struct.
    AppTheme t;
    t.isDark = false;
    t.primary = rgb(0x3E5F90);
    t.onPrimary = rgb(0xFFFFFF);
    t.primaryContainer = rgb(0xD5E3FF);
    t.onPrimaryContainer = rgb(0x244777);
    t.secondary = rgb(0x555F71);
    t.onSecondary = rgb(0xFFFFFF);
    t.secondaryContainer = rgb(0xD9E3F8);
    t.onSecondaryContainer = rgb(0x3D4758);
    t.tertiary = rgb(0x6E5676);
    t.error = rgb(0xBA1A1A);
    t.onError = rgb(0xFFFFFF);
    t.errorContainer = rgb(0xFFDAD6);
    t.onErrorContainer = rgb(0x93000A);
    t.surface = rgb(0xFFFFFF);
    t.onSurface = rgb(0x191C20);
    t.surfaceVariant = rgb(0xE0E2EC);
    t.onSurfaceVariant = rgb(0x43474E);
    t.outline = rgb(0x74777F);
    t.outlineVariant = rgb(0xC4C6CF);
    t.inverseSurface = rgb(0x2E3035);
    t.inverseOnSurface = rgb(0xF0F0F7);
    t.inversePrimary = rgb(0xA7C8FF);
    t.surfaceContainerLowest = rgb(0xFFFFFF);
    t.surfaceContainerLow = rgb(0xFFFFFF);
    t.surfaceContainer = rgb(0xFFFFFF);
    t.surfaceContainerHigh = rgb(0xF8FAFC);
    t.surfaceContainerHighest = rgb(0xE1E2E9);
    t.scrim = rgb(0x000000);

    t.brand = rgb(0x168CFF);
    // Page, dialogs, cards and fields are all white in this theme, so it is the translucent
    // borders that set a card or a field off from the page.
    t.pageBackground = rgb(0xFFFFFF);
    t.dialogBackground = rgb(0xFFFFFF);
    t.navigationBarBackground = rgb(0xFFFFFF);
    // 0x1A is 26 of 255, about 10 % of the brand blue, so the background shows through; the rail
    // and the selected chip use the same tint.
    t.navigationBarIndicator = argb(0x1A168CFF);
    t.navigationRailBackground = rgb(0xFFFFFF);
    t.navigationRailIndicator = argb(0x1A168CFF);
    t.cardColor = rgb(0xFFFFFF);
    t.cardBorderColor = argb(0x2E607D8B); // blue-grey at 18 %
    t.textFieldFill = rgb(0xFFFFFF);
    t.textFieldBorder = argb(0x38607D8B); // blue-grey at 22 %
    t.textFieldFocusBorder = rgb(0x168CFF);
    t.chipBackground = rgb(0xFFFFFF);
    t.chipSelected = argb(0x1A168CFF);
    t.chipBorder = argb(0x38607D8B);
    // Both radii equal the struct's defaults here; the dark theme changes them to 18 and 14.
    t.chipRadius = 8;
    t.filledButtonRadius = 20;
    return t;
}

// Roles generated with dark brightness around the surface #07111F, then this client's blues.
AppTheme AppTheme::dark() {
    AppTheme t;
    t.isDark = true;
    // The brand blue itself, the same value as brand below, where the light theme has a muted blue
    // as primary.
    t.primary = rgb(0x168CFF);
    // Darker than the tonal scheme's role: labels on the bright brand blue need 4.5:1.
    t.onPrimary = rgb(0x001226);
    // The primary, secondary and error containers swap the light theme's pairs: its container
    // colour becomes the text colour here and the other way round.
    t.primaryContainer = rgb(0x244777);
    t.onPrimaryContainer = rgb(0xD5E3FF);
    t.secondary = rgb(0x3AB5FF);
    t.onSecondary = rgb(0x273141);
    t.secondaryContainer = rgb(0x3D4758);
    t.onSecondaryContainer = rgb(0xD9E3F8);
    t.tertiary = rgb(0xDBBDE2);
    t.error = rgb(0xFFB4AB);
    t.onError = rgb(0x690005);
    t.errorContainer = rgb(0x93000A);
    t.onErrorContainer = rgb(0xFFDAD6);
    t.surface = rgb(0x07111F);
    t.onSurface = rgb(0xE1E2E9);
    t.surfaceVariant = rgb(0x43474E);
    t.onSurfaceVariant = rgb(0xC4C6CF);
    // The same value serves as the card, text field and chip border below; change them together to
    // keep the edges alike.
    t.outline = rgb(0x253B58);
    t.outlineVariant = rgb(0x43474E);
    // The inverse roles lean on the light theme: this text colour's partner #2E3035 is its inverse
    // surface, and #3E5F90 is its primary.
    t.inverseSurface = rgb(0xE1E2E9);
    t.inverseOnSurface = rgb(0x2E3035);
    t.inversePrimary = rgb(0x3E5F90);
    t.surfaceContainerLowest = rgb(0x0C0E13);
    t.surfaceContainerLow = rgb(0x191C20);
    // This step is also the background of dialogs, cards, text fields and chips below.
    t.surfaceContainer = rgb(0x0D1A2B);
    t.surfaceContainerHigh = rgb(0x122238);
    t.surfaceContainerHighest = rgb(0x32353A);
    t.scrim = rgb(0x000000);

    t.brand = rgb(0x168CFF);
    t.pageBackground = rgb(0x07111F);
    t.dialogBackground = rgb(0x0D1A2B);
    // 0xF2 is 242 of 255, about 95 %, so the bar is slightly translucent while the rail below is
    // opaque.
    t.navigationBarBackground = argb(0xF20A1625);
    // 0x26 is 38 of 255, about 15 %: a stronger tint than the light theme's 10 %.
    t.navigationBarIndicator = argb(0x26168CFF);
    t.navigationRailBackground = rgb(0x081524);
    t.navigationRailIndicator = argb(0x26168CFF);
    t.cardColor = rgb(0x0D1A2B);
    t.cardBorderColor = rgb(0x253B58);
    t.textFieldFill = rgb(0x0D1A2B);
    t.textFieldBorder = rgb(0x253B58);
    t.textFieldFocusBorder = rgb(0x168CFF);
    t.chipBackground = rgb(0x0D1A2B);
    t.chipSelected = argb(0x26168CFF);
    t.chipBorder = rgb(0x253B58);
    t.chipRadius = 18;
    t.filledButtonRadius = 14;
    return t;
}

const std::array<QColor AppTheme::*, 43>& AppTheme::colorFields() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The size must match the list: with fewer entries the rest would be null member
    // pointers, which blend() would dereference; with more it does not compile.
    static const std::array<QColor AppTheme::*, 43> fields{
        &AppTheme::primary,
        &AppTheme::onPrimary,
        &AppTheme::primaryContainer,
        &AppTheme::onPrimaryContainer,
        &AppTheme::secondary,
        &AppTheme::onSecondary,
        &AppTheme::secondaryContainer,
        &AppTheme::onSecondaryContainer,
        &AppTheme::tertiary,
        &AppTheme::error,
        &AppTheme::onError,
        &AppTheme::errorContainer,
        &AppTheme::onErrorContainer,
        &AppTheme::surface,
        &AppTheme::onSurface,
        &AppTheme::surfaceVariant,
        &AppTheme::onSurfaceVariant,
        &AppTheme::outline,
        &AppTheme::outlineVariant,
        &AppTheme::inverseSurface,
        &AppTheme::inverseOnSurface,
        &AppTheme::inversePrimary,
        &AppTheme::surfaceContainerLowest,
        &AppTheme::surfaceContainerLow,
        &AppTheme::surfaceContainer,
        &AppTheme::surfaceContainerHigh,
        &AppTheme::surfaceContainerHighest,
        &AppTheme::scrim,
        &AppTheme::brand,
        &AppTheme::pageBackground,
        &AppTheme::dialogBackground,
        &AppTheme::navigationBarBackground,
        &AppTheme::navigationBarIndicator,
        &AppTheme::navigationRailBackground,
        &AppTheme::navigationRailIndicator,
        &AppTheme::cardColor,
        &AppTheme::cardBorderColor,
        &AppTheme::textFieldFill,
        &AppTheme::textFieldBorder,
        &AppTheme::textFieldFocusBorder,
        &AppTheme::chipBackground,
        &AppTheme::chipSelected,
        &AppTheme::chipBorder,
    };
    return fields;
}

AppTheme AppTheme::blend(const AppTheme& a, const AppTheme& b, double t) {
    // Starting from b means that isDark, radii and widths switch at once, even at t = 0; only the
    // colours move gradually.
    AppTheme out = b;
    // Returning b itself avoids rounding in the float channels, so the finished blend compares
    // equal to b. There is no such guard below 0, where mix would run past a; t must not be
    // negative.
    if (t >= 1.0)
        return out;
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    for (QColor AppTheme::*field : colorFields()) {
        const QColor& from = a.*field;
        const QColor& to = b.*field;
        // Alpha is mixed like the other channels: the card border goes from 46 of 255 in light to
        // opaque in dark, so halfway from light to dark it is about 59 % opaque.
        out.*field =
            QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                             float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
    }
    return out;
}

} // namespace quenna
