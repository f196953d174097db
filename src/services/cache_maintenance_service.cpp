/*
 * Runs the clearing steps strictly in sequence, the two image steps directly and the others
 * awaited, so the service and the ads reference must outlive the task.
 */
#include "services/cache_maintenance_service.h"

#include "platform/image_cache.h"
#include "services/ad_service.h"
#include "services/index_page_cache.h"

namespace quenna {

CacheMaintenanceService::CacheMaintenanceService(ImageCache& images, IndexPageCache& indexPages)
    : m_images(images), m_indexPages(indexPages) {}

QCoro::Task<void> CacheMaintenanceService::clearNonCoreCaches(AdService& ads) {
    m_images.clearMemory();
    m_images.clearDisk();
    co_await ads.clearCache();
    co_await m_indexPages.clear();
}

} // namespace quenna
