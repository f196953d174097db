/*
 * Carries the support address and release pages from a configuration's JSON into the preference
 * store and back out as a RuntimeClientConfig.
 */
#include "services/runtime_config_service.h"

#include "core/errors.h"
#include "services/stored_settings.h"

namespace quenna {

RuntimeClientConfig RuntimeConfigService::load(const PreferenceStore& store) {
    return {read(store, settings::kSupportAddress).trimmed(), read(store, settings::kReleasePages)};
}

void RuntimeConfigService::save(PreferenceStore& store, const Json& data) {
    const QString support = textOf(data, "support").trimmed();
    QStringList pages;
    if (const Json* list = fieldOf(data, "pages"); list && !list->is_null()) {
        // Thrown before either write below, so a malformed list leaves both stored values as they
        // were.
        if (!list->is_array())
            throw TypeError(QStringLiteral("config \"pages\" is not an array"));
        for (const Json& item : *list) {
            const QString page = textForm(item).trimmed();
            // Compared after trimming, first occurrence kept: " a", "a" and "" give just "a".
            if (!page.isEmpty() && !pages.contains(page))
                pages.append(page);
        }
    }
    if (!support.isEmpty())
        write(store, settings::kSupportAddress, support);
    if (!pages.isEmpty())
        write(store, settings::kReleasePages, pages);
}

} // namespace quenna
