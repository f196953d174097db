#pragma once
// A pre-roll ad ("a101", "广告一") with its picture in the ad store's cache, as a fetched ad pack
// leaves it: what makes a detail screen count a pre-roll down.

#include <QString>

namespace quenna {
class AdService;
}

namespace testing_support {

// The picture is written into dir. Fails the running test when the store does not pick the ad.
void cachePreRollAd(quenna::AdService& ads, const QString& dir);

} // namespace testing_support
