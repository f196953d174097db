/*
 * Maps ad groups to names and back, with the spelling held only in adGroupName, which the reverse
 * lookup compares against.
 */
#include "models/ad_group.h"

#include <array>

namespace quenna {

namespace {

// A group left out here keeps its name but can no longer be found by adGroupFromName.
constexpr std::array<AdGroup, 4> kGroups = {AdGroup::preroll, AdGroup::poster, AdGroup::banner,
                                            AdGroup::text};

} // namespace

QString adGroupName(AdGroup group) {
    switch (group) {
    case AdGroup::preroll:
        return QStringLiteral("preroll");
    case AdGroup::poster:
        return QStringLiteral("poster");
    case AdGroup::banner:
        return QStringLiteral("banner");
    case AdGroup::text:
        return QStringLiteral("text");
    }
    return {};
}

std::optional<AdGroup> adGroupFromName(const QString& name) {
    // The match is exact: "Poster" finds nothing.
    for (AdGroup group : kGroups)
        if (adGroupName(group) == name)
            return group;
    return std::nullopt;
}

} // namespace quenna
