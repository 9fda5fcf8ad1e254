#pragma once

// Draws catalog styles with the real effect engine and the release collection over a desktop
// picture on the GPU, as the gallery's stills are drawn, with a strength of choice.
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/CatalogSnapshot.h"
#include "effects/CatalogRenderers.h"
#include "gpu/Gpu.h"
#include "gpu/Validation.h"
#include "lid/FoldStyle.h"
#include "platform/Paths.h"
#include "render/EffectEngine.h"
#include "tests/support/TempDir.h"

namespace snoozle::test {

// A style's file stem: its raw value in lower case with spaces as hyphens.
inline std::string styleStem(const FoldStyle& style) {
    std::string stem(style.rawValue());
    for (auto& c : stem) c = c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    return stem;
}

inline std::optional<FoldStyle> styleWithStem(const std::string& stem) {
    for (const auto& s : FoldStyle::allCases())
        if (styleStem(s) == stem) return s;
    return std::nullopt;
}

class EngineLooks {
public:
    // `cards`: the catalog's cards beside the built-in styles; the programs of free cards come from the
    // application's resources, those of the others from the collection.
    EngineLooks(std::shared_ptr<gpu::Device> device, const std::filesystem::path& collection, const QImage& desktop,
                std::vector<CatalogRelease::Card> cards = {})
        : device_(std::move(device)) {
        const std::filesystem::path resources = home_.path() / "catalog";
        std::filesystem::create_directories(resources);
        for (const char* folder : {"Included", "Programs"})
            if (std::filesystem::exists(platform::applicationResources() / folder))
                std::filesystem::copy(platform::applicationResources() / folder, resources / folder,
                                      std::filesystem::copy_options::recursive);
        CatalogRelease release;
        release.revision = 1;
        release.cards = std::move(cards);
        engine_ = std::make_unique<EffectEngine>(device_, collection, nullptr, CatalogSnapshot(release, resources),
                                                 effects::catalogRenderers());
        const QImage picture = desktop.convertToFormat(QImage::Format_ARGB32);
        width_ = uint32_t(picture.width());
        height_ = uint32_t(picture.height());
        auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, width_, height_, false);
        source_ = device_->makeTexture(descriptor);
        std::vector<uint8_t> bytes(std::size_t(width_) * height_ * 4);
        for (uint32_t y = 0; y < height_; ++y)
            std::memcpy(bytes.data() + std::size_t(y) * width_ * 4, picture.constScanLine(int(y)), width_ * 4);
        source_->replaceRegion(gpu::Region::make2D(0, 0, width_, height_), 0, bytes.data(), width_ * 4);
        descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
        output_ = device_->makeTexture(descriptor);
    }

    EffectEngine& engine() { return *engine_; }
    int width() const { return int(width_); }
    int height() const { return int(height_); }

    // One still at progress p (no clock); a null image when the engine drew nothing.
    QImage draw(const FoldStyle& style, float p, float strength = 1.0f) {
        gpu::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = output_;
        pass.colorAttachments[0].loadAction = gpu::LoadAction::Clear;
        pass.colorAttachments[0].storeAction = gpu::StoreAction::Store;
        pass.colorAttachments[0].clearColor = {0, 0, 0, 1};
        auto command = engine_->commands()->commandBuffer();
        if (!command) return {};
        if (!engine_->encode(*command, source_, pass, style, p, strength, 0.0f, float(width_) / float(height_),
                             nullptr, false))
            return {};
        if (!command->commit()) return {};
        command->waitUntilCompleted();
        if (command->status() == gpu::CommandBufferStatus::Error) return {};
        QImage image(int(width_), int(height_), QImage::Format_RGB32);
        std::vector<uint8_t> bytes(std::size_t(width_) * height_ * 4);
        if (!output_->getBytes(bytes.data(), std::size_t(width_) * 4, gpu::Region::make2D(0, 0, width_, height_), 0))
            return {};
        for (uint32_t y = 0; y < height_; ++y)
            std::memcpy(image.scanLine(int(y)), bytes.data() + std::size_t(y) * width_ * 4, std::size_t(width_) * 4);
        return image;
    }

private:
    std::shared_ptr<gpu::Device> device_;
    TempDir home_;
    std::unique_ptr<EffectEngine> engine_;
    uint32_t width_ = 0, height_ = 0;
    std::shared_ptr<gpu::Texture> source_, output_;
};

// A suite of stills on one engine: the device and the engine live as long as the suite, and the
// validation layer stays silent through each test.
class EngineLooksTest : public ::testing::Test {
protected:
    static void startEngine(const std::filesystem::path& collection, const QImage& desktop,
                            std::vector<CatalogRelease::Card> cards = {}) {
        device = gpu::Device::systemDefault();
        if (device) looks = std::make_unique<EngineLooks>(device, collection, desktop, std::move(cards));
    }
    static void TearDownTestSuite() {
        looks.reset();
        device.reset();
    }
    void SetUp() override {
        gpu::validation::clear();
        ASSERT_TRUE(device) << "no Vulkan device";
    }
    void TearDown() override {
        for (const auto& message : gpu::validation::messages()) ADD_FAILURE() << "Vulkan validation: " << message;
    }

    static inline std::shared_ptr<gpu::Device> device;
    static inline std::unique_ptr<EngineLooks> looks;
};

}  // namespace snoozle::test
