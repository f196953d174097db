/*
 * Reaches the endpoint and ad services through the API pointer, which must be non-null when they
 * are requested.
 */
#include "app/app_services.h"

#include "services/streaming_api.h"

namespace quenna {

AppServices::AppServices(Parts parts, QObject* parent) : QObject(parent), m_parts(parts) {}

EndpointManager& AppServices::endpoints() const {
    return m_parts.api->endpoints();
}

AdService& AppServices::ads() const {
    return m_parts.api->ads();
}

} // namespace quenna
