/*
 * Saves a small picture, commits one image ad that points to it, reloads the cache under the same
 * token and asserts that a pre-roll pick returns it.
 */
#include "support/preroll_ad.h"

#include "models/ad_item.h"
#include "services/ad_service.h"
#include "support/run_task.h"

#include <QImage>
#include <gtest/gtest.h>

namespace testing_support {

// A failed ASSERT returns from this function only, so the calling test carries on unless it checks
// for the failure.
void cachePreRollAd(quenna::AdService& ads, const QString& dir) {
    const QString picture = dir + "/preroll.png";
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    quenna::AdItem item;
    item.mark = "a101";
    item.status = "1";
    item.type = "image";
    item.title = "广告一";
    item.localPic = picture;
    runTask(ads.commit("tok", "http://127.0.0.1/ads.js", {item}));
    runTask(ads.loadTokenCache("tok"));
    ASSERT_EQ(ads.pick(quenna::AdGroup::preroll, 1).size(), 1);
}

} // namespace testing_support
