#pragma once
// Keeps the support address and release pages of the runtime configuration in the preference
// store, so they are known even when the service cannot be reached.

#include "core/json_text.h"
#include "models/runtime_client_config.h"

namespace quenna {

class PreferenceStore;

class RuntimeConfigService {
public:
    static RuntimeClientConfig load(const PreferenceStore& store);
    // Writes only what the configuration carries: an empty support address or an empty page list
    // never erases what was stored. A "pages" that is not an array raises TypeError.
    static void save(PreferenceStore& store, const Json& data);
};

} // namespace quenna
