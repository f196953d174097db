/*
 * Filters control characters in one pass shared by the single-line and the running form, which
 * differ only in how line breaks are treated. Shortening is a separate step that filters nothing.
 */
#include "core/display_text.h"

namespace quenna {

namespace {

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

QString withoutControls(QStringView text, bool keepLineBreaks) {
    QString shown;
    shown.reserve(text.size());
    bool lastWasBlank = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t code = text[i].unicode();
        if (keepLineBreaks && (code == u'\n' || code == u'\r')) {
            // "\r\n" and a lone "\r" end a line as "\n" does.
            if (code == u'\n' || i + 1 == text.size() || text[i + 1] != u'\n')
                shown.append(u'\n');
            lastWasBlank = false;
            continue;
        }
        if (code == u'\t' || code == u'\n' || code == u'\r') {
            // A run of breaks and tabs reads as one gap.
            if (!lastWasBlank)
                shown.append(u' ');
            // Only blanks made here count: a real space followed by a tab still gives two spaces.
            lastWasBlank = true;
            continue;
        }
        // The blank flag stays as it is, so tab, NUL, tab is still one gap.
        if (isControl(code))
            continue;
        shown.append(text[i]);
        lastWasBlank = false;
    }
    return shown;
}

} // namespace

QString singleLineText(QStringView text) {
    return withoutControls(text, false);
}

QString runningText(QStringView text) {
    return withoutControls(text, true);
}

QString boundedText(QStringView text, qsizetype maxLength) {
    if (text.size() <= maxLength || maxLength < 1)
        return text.toString();
    qsizetype kept = maxLength - 1;
    // With a limit of 3, "a", a surrogate pair and "b" keep two units at first; the second is half
    // a pair, so the result is "a…".
    if (kept > 0 && text[kept - 1].isHighSurrogate())
        --kept;
    return text.first(kept).toString() + u'…';
}

} // namespace quenna
