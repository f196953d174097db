/*
 * Stores injected faults as deviations from normal: the maps and the set hold only what is
 * switched on, so an absent key reads as "no fault" and setting a fault back to its default erases
 * its entry. Each FaultBoard method holds the mutex for its whole body and getters return copies,
 * so callers never keep a reference into the board, but two successive calls may see different
 * states.
 */
#include "fault_board.h"

namespace demo {

const char* deadModeName(DeadMode mode) {
    switch (mode) {
    case DeadMode::None:
        return "none";
    case DeadMode::Refuse:
        return "refuse";
    case DeadMode::Close:
        return "close";
    case DeadMode::Hang:
        return "hang";
    }
    return "none";
}

std::optional<DeadMode> parseDeadMode(const std::string& text) {
    // Comparing with deadModeName keeps the spellings in one place, but a new mode must also join
    // this list. The match is exact: "hang" parses, "Hang" gives nullopt.
    for (auto m : {DeadMode::None, DeadMode::Refuse, DeadMode::Close, DeadMode::Hang})
        if (text == deadModeName(m))
            return m;
    return std::nullopt;
}

ListenerFault FaultBoard::listener(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = listeners_.find(id);
    return it == listeners_.end() ? ListenerFault{} : it->second;
}

void FaultBoard::setListener(const std::string& id, const ListenerFault& fault) {
    std::lock_guard lock(mutex_);
    // The whole entry is replaced, not merged: storing only delayMs 200 over an errorStatus of 503
    // drops the 503.
    if (fault.empty())
        listeners_.erase(id);
    else
        listeners_[id] = fault;
}

AdImageFault FaultBoard::adImage(const std::string& mark) const {
    std::lock_guard lock(mutex_);
    const auto it = adImages_.find(mark);
    return it == adImages_.end() ? AdImageFault::None : it->second;
}

void FaultBoard::setAdImage(const std::string& mark, AdImageFault fault) {
    std::lock_guard lock(mutex_);
    if (fault == AdImageFault::None)
        adImages_.erase(mark);
    else
        adImages_[mark] = fault;
}

bool FaultBoard::hostileCatalog() const {
    std::lock_guard lock(mutex_);
    return hostileCatalog_;
}

void FaultBoard::setHostileCatalog(bool on) {
    std::lock_guard lock(mutex_);
    hostileCatalog_ = on;
}

bool FaultBoard::episodeMissing(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return missingEpisodes_.count(key) != 0;
}

void FaultBoard::setEpisodeMissing(const std::string& key, bool missing) {
    std::lock_guard lock(mutex_);
    if (missing)
        missingEpisodes_.insert(key);
    else
        missingEpisodes_.erase(key);
}

int FaultBoard::latencyMs() const {
    std::lock_guard lock(mutex_);
    return latencyMs_;
}

void FaultBoard::setLatencyMs(int ms) {
    std::lock_guard lock(mutex_);
    latencyMs_ = ms;
}

nlohmann::ordered_json FaultBoard::configOverrides() const {
    std::lock_guard lock(mutex_);
    return config_;
}

void FaultBoard::mergeConfigOverrides(const nlohmann::ordered_json& patch) {
    std::lock_guard lock(mutex_);
    // Merges top-level keys only: a nested object replaces the old one whole, and a null is stored
    // as a value rather than removing the key.
    for (const auto& [k, v] : patch.items())
        config_[k] = v;
}

void FaultBoard::reset() {
    // One lock spans all the fields, so no single call sees a half-reset board. An HttpListener
    // keeps its own mode until its setDeadMode is called.
    std::lock_guard lock(mutex_);
    listeners_.clear();
    adImages_.clear();
    missingEpisodes_.clear();
    hostileCatalog_ = false;
    latencyMs_ = 0;
    config_ = nlohmann::ordered_json::object();
}

nlohmann::ordered_json FaultBoard::describe() const {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json j;
    j["listeners"] = nlohmann::ordered_json::object();
    for (const auto& [id, f] : listeners_) {
        nlohmann::ordered_json e;
        e["dead"] = deadModeName(f.dead);
        e["delay_ms"] = f.delayMs;
        e["error_status"] = f.errorStatus;
        // Null means no override, which keeps it distinct from an override of 0.
        e["api_version"] = f.apiVersion ? nlohmann::ordered_json(*f.apiVersion) : nlohmann::ordered_json();
        j["listeners"][id] = e;
    }
    j["ad_images"] = nlohmann::ordered_json::object();
    // setAdImage never stores None, so two outcomes suffice here.
    for (const auto& [mark, f] : adImages_)
        j["ad_images"][mark] = f == AdImageFault::NotFound ? "404" : "wrong-type";
    j["missing_episodes"] = missingEpisodes_;
    j["hostile_catalog"] = hostileCatalog_;
    j["latency_ms"] = latencyMs_;
    j["config"] = config_;
    return j;
}

} // namespace demo
