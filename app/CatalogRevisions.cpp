#include "app/CatalogRevisions.h"

namespace snoozle {
namespace {

class NoRevisions final : public CatalogRevisions {
    class Idle final : public Task {
    public:
        void cancel() override { cancelled_ = true; }
        bool cancelled() const override { return cancelled_; }

    private:
        bool cancelled_ = false;
    };

public:
    std::unique_ptr<Task> observe(Handler) override { return std::make_unique<Idle>(); }
};

}  // namespace

std::shared_ptr<CatalogRevisions> CatalogRevisions::none() { return std::make_shared<NoRevisions>(); }

std::shared_ptr<CatalogRevisions> CatalogRevisions::standard() { return none(); }

}  // namespace snoozle
