/*
 * Clears both image stores in the caller's own turn and suspends only for the ads, which must
 * outlive the task.
 */
#include "services/cache_maintenance_service.h"

#include "platform/image_cache.h"
#include "services/ad_service.h"

namespace quenna {

CacheMaintenanceService::CacheMaintenanceService(ImageCache& images) : m_images(images) {}

QCoro::Task<void> CacheMaintenanceService::clearNonCoreCaches(AdService& ads) {
    m_images.clearMemory();
    m_images.clearDisk();
    co_await ads.clearCache();
}

} // namespace quenna
