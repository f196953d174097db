/*
 * Orders two version texts by their first three runs of digits, treating everything else as
 * separators. "v2.0 beta" is read as 2, 0, 0 and so equals "2.0.0".
 */
#include "services/version_compare.h"

#include "core/errors.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>

namespace quenna {

namespace {

std::array<qint64, 3> versionNumbers(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[^0-9]+"));
    // Skipping empty parts drops the piece before a leading "v", which would otherwise fail to
    // convert and raise the error below.
    const QStringList pieces = text.split(separators, Qt::SkipEmptyParts);
    std::array<qint64, 3> numbers{0, 0, 0};
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        numbers[i] = pieces[i].toLongLong(&ok);
        if (!ok)
            throw FormatError(QStringLiteral("Version number too large: %1").arg(text));
    }
    return numbers;
}

} // namespace

int compareVersions(const QString& a, const QString& b) {
    const auto left = versionNumbers(a);
    const auto right = versionNumbers(b);
    // Numbers are compared, not text, so 1.10 is higher than 1.9.
    for (int i = 0; i < 3; ++i)
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    return 0;
}

} // namespace quenna
