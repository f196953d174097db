#pragma once
// Frees space by dropping what can be rebuilt: decoded images in memory, the image disk cache, the
// ad pack's files and the stored index pages. The user's data (the preference store) is never
// touched.

#include <QCoroTask>

namespace quenna {

class AdService;
class ImageCache;
class IndexPageCache;

class CacheMaintenanceService {
public:
    CacheMaintenanceService(ImageCache& images, IndexPageCache& indexPages);

    // In order: the decoded images in memory, the image disk cache, the ad cache, then the index
    // pages. A failing step ends the operation with its failure; the steps before it stay done.
    QCoro::Task<void> clearNonCoreCaches(AdService& ads);

private:
    ImageCache& m_images;
    IndexPageCache& m_indexPages;
};

} // namespace quenna
