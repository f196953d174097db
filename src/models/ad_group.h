#pragma once
// The kinds of placement an ad can fill; an ad's slot code (mark) decides which one it serves.

#include <QString>
#include <optional>

namespace quenna {

enum class AdGroup {
    preroll, // "a101".."a115", needs a cached image
    poster,  // "c111".."c115", needs a cached image
    banner,  // "d101".."d110", needs a cached image
    text,    // "901".."950", shown by its title
};

// "preroll", "poster", "banner", "text"; empty for anything else.
QString adGroupName(AdGroup group);
// The group of a name as adGroupName writes it.
std::optional<AdGroup> adGroupFromName(const QString& name);

// The placement name a click reports: "client://" + screen + "/" + slot.
inline QString adPlacement(const QString& screen, const QString& slot) {
    return QStringLiteral("client://") + screen + u'/' + slot;
}

} // namespace quenna
