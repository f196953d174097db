// The switchboard of injected faults. Written by the admin API, read by every
// listener on every request; one mutex guards it all (requests are few).
#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

namespace demo {

enum class DeadMode {
    None,
    Refuse, // nothing listens: connection refused
    Close,  // accepts and closes without a byte of answer
    Hang,   // accepts and never answers (client time-outs)
};

const char* deadModeName(DeadMode mode);
std::optional<DeadMode> parseDeadMode(const std::string& text);

struct ListenerFault {
    DeadMode dead = DeadMode::None;
    int delayMs = 0;               // added to the listener's own delay
    int errorStatus = 0;           // answer every request with this 5xx status
    std::optional<int> apiVersion; // reported instead of 1
    bool empty() const { return dead == DeadMode::None && !delayMs && !errorStatus && !apiVersion; }
};

enum class AdImageFault { None, NotFound, WrongType };

class FaultBoard {
public:
    ListenerFault listener(const std::string& id) const;
    void setListener(const std::string& id, const ListenerFault& fault);

    AdImageFault adImage(const std::string& mark) const;
    void setAdImage(const std::string& mark, AdImageFault fault);

    // Episodes ("SRC/ID/EP") whose playlists answer 404 on the media host.
    bool episodeMissing(const std::string& key) const;
    void setEpisodeMissing(const std::string& key, bool missing);

    // Every catalog reply carries hostile data: pages of 5 000 titles with extreme names and
    // counts, and details with 20 000 episodes.
    bool hostileCatalog() const;
    void setHostileCatalog(bool on);

    // Overrides merged into the runtime configuration ("latest_version",
    // "force_update", ...).
    nlohmann::ordered_json configOverrides() const;
    void mergeConfigOverrides(const nlohmann::ordered_json& patch);

    // Milliseconds added before every answer of every listener but the admin port, as a slow
    // network would add them (on top of each listener's own delay).
    int latencyMs() const;
    void setLatencyMs(int ms);

    void reset();
    nlohmann::ordered_json describe() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, ListenerFault> listeners_;
    std::map<std::string, AdImageFault> adImages_;
    std::set<std::string> missingEpisodes_;
    bool hostileCatalog_ = false;
    int latencyMs_ = 0;
    nlohmann::ordered_json config_ = nlohmann::ordered_json::object();
};

} // namespace demo
