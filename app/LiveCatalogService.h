#pragma once

#include <functional>

#include "app/AppServices.h"

namespace snoozle {

// Runs `work` on a thread of its own at the background niceness (10, or the process's own when that
// is lower still) and waits for it; what it throws is thrown here.
void runAtLowPriority(const std::function<void()>& work);
constexpr int kLowPriorityNice = 10;

// The live catalog, its fetch, the collection pack and engines on the system's GPU device.
class LiveCatalogService final : public CatalogService {
public:
    std::optional<Prepared> fetch(std::int64_t after, std::stop_token stop) override;
    void installPack(std::optional<std::string> version, std::optional<CatalogSnapshot> snapshot,
                     std::stop_token stop) override;
    std::optional<std::filesystem::path> installedPack(std::optional<std::string> version) override;
    // Built at low priority (runAtLowPriority), so a refresh never competes with the frames on screen.
    std::shared_ptr<CatalogEngine> buildEngine(std::optional<std::filesystem::path> pack,
                                               std::optional<CatalogSnapshot> snapshot) override;
    // Throws std::runtime_error naming the file and the system's reason.
    void writeActive(const std::string& envelope) override;
    std::optional<CatalogSnapshot> active() override;
    void replaceActive(CatalogSnapshot snapshot) override;
};

}  // namespace snoozle
