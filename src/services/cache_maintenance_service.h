#pragma once
// Frees space by dropping what can be rebuilt: decoded images in memory, the image disk cache and
// the ad pack's files. The user's data (the preference store) is never touched.

#include <QCoroTask>

namespace quenna {

class AdService;
class ImageCache;

class CacheMaintenanceService {
public:
    explicit CacheMaintenanceService(ImageCache& images);

    // In order: the decoded images in memory, the image disk cache, then the ad cache. A failing
    // step ends the operation with its failure; the steps before it stay done.
    QCoro::Task<void> clearNonCoreCaches(AdService& ads);

private:
    ImageCache& m_images;
};

} // namespace quenna
