/*
 * Splits a play text into one flat list of episodes, in text order across its groups.
 */
#include "models/episode.h"

#include "core/display_text.h"

namespace quenna {

QList<Episode> Episode::parsePlayText(const QString& play) {
    QList<Episode> episodes;
    for (const QString& group : play.split(QStringLiteral("$$$"))) {
        for (const QString& rawItem : group.split(u'#')) {
            const QString item = rawItem.trimmed();
            const qsizetype dollar = item.indexOf(u'$');
            // Position 0 means an empty name, -1 no separator. "EP1$a$b" gives "EP1" and "a$b";
            // "EP1$" is kept with an empty address.
            if (item.isEmpty() || dollar <= 0)
                continue;
            episodes.append({singleLineText(item.left(dollar).trimmed()), item.mid(dollar + 1).trimmed()});
        }
    }
    return episodes;
}

} // namespace quenna
