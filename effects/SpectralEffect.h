#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "gpu/Gpu.h"
#include "render/EffectEngine.h"

namespace snoozle {

// Draws "Spectral": the desktop's light integrated down each column, stretched into ribbons printed
// from a fixed ribbon texture, a bloom of its brightest parts, composited over the desktop. One
// compute pass, three full-screen triangles and one blur per frame; the working textures are made
// on the first frame and again only when the working size changes.
class SpectralEffect final : public EffectEngine::SpectralRenderer {
public:
    // What construction can fail with besides the loader's and the pipelines' gpu::Error.
    class RendererError : public std::runtime_error {
    public:
        enum class Code { missingShader, missingRibbonPrint };
        static RendererError missingShader();
        static RendererError missingRibbonPrint();
        Code code() const { return code_; }
        friend bool operator==(const RendererError& a, const RendererError& b) { return a.code_ == b.code_; }

    private:
        RendererError(Code code, const char* description) : std::runtime_error(description), code_(code) {}
        Code code_;
    };

    // The column kernel's workgroup width, as "spectralIntegrateColumns" declares its local size.
    static constexpr uint32_t integrationGroupWidth = 64;
    // Working textures never grow wider than this; larger destinations are drawn scaled down.
    static constexpr uint32_t maxWorkingWidth = 2560;
    static constexpr uint32_t maxColumns = 1024;
    static constexpr float bloomSigma = 4.0f;

    // Without an asset directory the ribbon print comes from the application's resources.
    // Throws RendererError, or gpu::Error from the loader or a pipeline.
    SpectralEffect(std::shared_ptr<gpu::Device> device, const std::shared_ptr<gpu::Library>& library,
                   gpu::PixelFormat outputFormat, std::optional<std::filesystem::path> assetDirectory);

    // True when the frame was drawn into `destination` (whose load and store actions are kept).
    // Passes encoded before a failing one stay in the command buffer.
    bool encode(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source,
                const gpu::RenderPassDescriptor& destination, float progress, float strength, float velocity,
                LiveEffectClock* clock) override;
    void dropTextures() override;

    const std::shared_ptr<gpu::Device>& device() const { return device_; }
    const std::shared_ptr<gpu::RenderPipeline>& ribbons() const { return ribbons_; }
    const std::shared_ptr<gpu::RenderPipeline>& bloomSeed() const { return bloomSeed_; }
    const std::shared_ptr<gpu::RenderPipeline>& composite() const { return composite_; }
    const std::shared_ptr<gpu::ComputePipeline>& integrateColumns() const { return integrateColumns_; }
    const gpu::ImageGaussianBlur& bloomBlur() const { return *bloomBlur_; }
    const std::shared_ptr<gpu::Texture>& ribbonPrint() const { return ribbonPrint_; }
    const std::shared_ptr<gpu::Texture>& light() const { return light_; }
    const std::shared_ptr<gpu::Texture>& highlights() const { return highlights_; }
    const std::shared_ptr<gpu::Texture>& bloom() const { return bloom_; }
    const std::shared_ptr<gpu::Texture>& columns() const { return columns_; }

private:
    bool prepareTextures(uint32_t width, uint32_t height);

    std::shared_ptr<gpu::Device> device_;
    std::shared_ptr<gpu::RenderPipeline> ribbons_;
    std::shared_ptr<gpu::RenderPipeline> bloomSeed_;
    std::shared_ptr<gpu::RenderPipeline> composite_;
    std::shared_ptr<gpu::ComputePipeline> integrateColumns_;
    std::unique_ptr<gpu::ImageGaussianBlur> bloomBlur_;
    std::shared_ptr<gpu::Texture> ribbonPrint_;
    std::shared_ptr<gpu::Texture> light_;
    std::shared_ptr<gpu::Texture> highlights_;
    std::shared_ptr<gpu::Texture> bloom_;
    std::shared_ptr<gpu::Texture> columns_;
};

}  // namespace snoozle
