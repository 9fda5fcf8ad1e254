/*
 * Turns a style request into loaded assets and sizes the main working textures. prepareAssets
 * settles the surface and checks the remembered failure, then prepareKinds walks the asset kinds
 * in a fixed order and ends in preparePlates. Each step keeps what already matches, loads what is
 * needed or drops what the selection does not use, and the first required asset that fails ends
 * the walk with false. The garland rows are settled before the plates because their presence
 * decides how strict the plate check is. Separately, prepare and releaseTextures make and drop the
 * render targets.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "effects/CatalogEffect.h"
#include "effects/LittleEndian.h"
#include "render/FestoonPose.h"
#include "render/GarlandSway.h"

namespace snoozle {

namespace {

using C = FoldStyle::Case;

bool is(const FoldStyle& style, C kind) { return style.kind() == kind; }

// An empty optional answers false, so callers treat nothing loaded and loaded for another style
// alike.
template <typename Stored>
bool belongs(const std::optional<Stored>& entry, const FoldStyle& style) {
    return entry && entry->first == style;
}

// Reads a regular file of exactly `length` bytes; the size is checked before reading and again after.
std::optional<std::vector<uint8_t>> readExactly(const std::filesystem::path& file, std::size_t length) {
    struct stat info {};
    // Directories and pipes are refused here, before fopen, as is a file of the wrong size, so no
    // buffer is allocated for them.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || std::size_t(info.st_size) != length)
        return std::nullopt;
    // unique_ptr does not run its deleter on a null pointer, so a failed fopen does not reach
    // fclose.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!stream) return std::nullopt;
    // One byte more than expected is requested: a file that grew since the size check then yields
    // length + 1 bytes and is refused, and one that shrank yields too few.
    std::vector<uint8_t> bytes(length + 1);
    const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), stream.get());
    if (read != length) return std::nullopt;
    bytes.resize(length);
    return bytes;
}

// Extension of the timing data that goes with a surface's mesh, or nothing for a surface without
// any. The views point at string literals, so they stay valid after the return.
std::optional<std::string_view> timingExtension(const FoldStyle& surface) {
    switch (surface.kind()) {
    case C::bloodV2:
    case C::bloodPro: return "drops";
    case C::venom:
    case C::venomV2:
    case C::venomPro: return "motion";
    default: return std::nullopt;
    }
}

}  // namespace

bool CatalogEffect::prepareAssets(const FoldStyle& style, const std::optional<FoldStyle>& surfaceStyle) {
    // 1. The winter stage's frame textures go on every call.
    if (winter_) winter_->clear();
    // 7. The surface; "007" always holds the "Blood V2" mesh.
    FoldStyle surface = surfaceStyle.value_or(style);
    // Overrides even a surface passed in by the caller, and comes before the failure check so that
    // the remembered pair holds the surface really used.
    if (is(style, C::agent)) surface = C::bloodV2;

    // A repeat of the failed pair stops here, before any file is touched.
    if (failedPreparation_ && failedPreparation_->style == style && failedPreparation_->surface == surface) return false;
    failedPreparation_.reset();
    // A rejected glow is forgotten when another style is asked for, so returning to the first
    // style tries its file once more.
    if (rejectedGlow_ && !(*rejectedGlow_ == style)) rejectedGlow_.reset();
    if (prepareKinds(style, surface)) return true;
    failedPreparation_ = Prepared{style, surface};
    return false;
}

// Steps return at the first failure. Later steps have not run by then, so their fields may still
// hold assets of the previous selection.
bool CatalogEffect::prepareKinds(const FoldStyle& style, const FoldStyle& surface) {
    // 2. Crystals.
    if (is(style, C::crystalFerns)) {
        if (!crystals_) crystals_ = CrystalFerns::load(*device_, crystalURL_);
        if (!crystals_) return false;
    } else {
        // The diffusion serves the crystal style, so it goes together with the crystals.
        crystals_.reset();
        crystalDiffusion_.reset();
    }
    // 3. Curtain rig.
    if (is(style, C::curtainsV3)) {
        if (!curtainRig_) curtainRig_ = CurtainDrape::load(*device_, curtainRigURL_);
        if (!curtainRig_) return false;
    } else {
        curtainRig_.reset();
    }
    // 4. Gel.
    if (is(style, C::slime) || is(style, C::slimeV2)) {
        // Both slime styles share one field, so a held playback is not enough: its style must
        // match as well, or switching between the two would keep the wrong motion. After a failed
        // load slime_ is empty, which makes this test ask for a new load.
        if (!(slime_ && activeSlimeStyle_ && *activeSlimeStyle_ == style)) {
            slime_ = SlimePlayback::load(assetRoot_ / (is(style, C::slime) ? "slime-motion.json" : "slime-v2-motion.json"));
            activeSlimeStyle_ = style;
            if (!slime_) return false;
        }
    } else {
        slime_.reset();
    }
    // 5. Number-sorting scene.
    if (is(style, C::severance)) {
        if (!refinement_) refinement_ = RefinementScene::load(*device_, refinementURL_);
        if (!refinement_) return false;
    } else {
        refinement_.reset();
    }
    // 6. Detail maps.
    if (auto it = detailMaps_.find(style); it == detailMaps_.end()) {
        selectedDetails_.reset();
    } else if (!(selectedDetails_ && selectedDetails_->style == style)) {
        const bool noOrigin = is(style, C::ghostbusters) || is(style, C::ghostbustersV2) || is(style, C::slimeV2);
        // Collected locally and moved into the member after the last map has loaded, so a failure
        // halfway leaves no partial set behind.
        SelectedDetails loaded{style, {}};
        for (const auto& map : it->second) {
            gpu::TextureLoader::Options options;
            options.sRGB = false;
            options.generateMipmaps = map.mipmaps;
            // The origin flag is off for the maps of three styles and for two files whichever
            // style uses them; other maps have it on.
            options.originTopLeft =
                !(noOrigin || map.file == "festoon-room.ktx" || map.file == "cathedral-visibility.ktx");
            try {
                loaded.textures.emplace_back(map.slot, loadTexture(assetRoot_ / map.file, options));
            } catch (const gpu::Error&) {
                return false;
            }
        }
        selectedDetails_ = std::move(loaded);
    }
    // 8. Garland rows.
    if (is(style, C::garland) && garlandRowsURL_) {
        // The table does not depend on a surface, so one buffer serves until another style is
        // prepared.
        if (!garlandRows_) {
            const auto bytes = readExactly(*garlandRowsURL_, GarlandSway::tableBytes);
            if (!bytes) return false;
            garlandRows_ = device_->makeBuffer(bytes->data(), bytes->size());
            if (!garlandRows_) return false;
        }
    } else {
        garlandRows_.reset();
    }
    // 9. Lamp tracks, little-endian four-float records.
    if (is(surface, C::garland) && meshURLs_.contains(surface)) {
        if (!lampTracks_) {
            const auto bytes = readExactly(assetRoot_ / "festoon-pivots.f32", FestoonPose::tableBytes);
            if (!bytes) return false;
            std::vector<std::array<float, 4>> tracks(FestoonPose::tableEntries);
            for (std::size_t i = 0; i < tracks.size(); ++i)
                for (int k = 0; k < 4; ++k) {
                    // Each record takes 16 bytes and each float 4, so float 3 of record 2 starts
                    // at byte 2 * 16 + 3 * 4 = 44. The table must hold at least 16 bytes per
                    // entry, as nothing is checked here. Assembling the bits first and copying
                    // them into the float keeps the result independent of the machine's byte
                    // order.
                    const uint32_t bits = le::load32(bytes->data() + i * 16 + k * 4);
                    std::memcpy(&tracks[i][k], &bits, 4);
                }
            lampTracks_ = std::move(tracks);
        }
    } else {
        lampTracks_.reset();
    }
    // 10. Mesh of the surface.
    if (auto it = meshURLs_.find(surface); it == meshURLs_.end()) {
        selectedMesh_.reset();
    } else if (!belongs(selectedMesh_, surface)) {
        // The old mesh is released before the new one loads, so the two are not in memory
        // together. If the load fails, no mesh is left.
        selectedMesh_.reset();
        if (auto mesh = BlenderMesh::load(*device_, it->second, timingExtension(surface)))
            selectedMesh_.emplace(surface, std::move(*mesh));
        if (!selectedMesh_) return false;
    }
    // 11. Camera material.
    if (auto it = cameraMaterialURLs_.find(style); it == cameraMaterialURLs_.end()) {
        cameraMaterial_.reset();
    } else if (!(cameraMaterial_ && cameraMaterial_->style == style)) {
        gpu::TextureLoader::Options paint;
        // Venom and venomV2 paint is read as plain values; venomPro is not in the test and gets
        // sRGB like the others.
        paint.sRGB = !(is(style, C::venom) || is(style, C::venomV2));
        paint.generateMipmaps = true;
        paint.originTopLeft = true;
        gpu::TextureLoader::Options light;
        // The sRGB option of the light texture is not set and keeps the loader's default.
        light.generateMipmaps = is(style, C::zipper);
        light.originTopLeft = true;
        try {
            auto paintTexture = loadTexture(it->second.paint, paint);
            auto lightTexture = loadTexture(it->second.light, light);
            cameraMaterial_ = CameraMaterial{style, std::move(paintTexture), std::move(lightTexture)};
        } catch (const gpu::Error&) {
            return false;
        }
    }
    // 12. Plates.
    return preparePlates(style);
}

// A style without a plate file needs nothing here and succeeds, even if it has a glow entry.
// Otherwise the plate is required and the glow optional, unless garland rows are loaded.
bool CatalogEffect::preparePlates(const FoldStyle& style) {
    const auto plateURL = plateURLs_.find(style);
    if (plateURL == plateURLs_.end()) {
        selectedPlate_.reset();
        selectedGlow_.reset();
        return true;
    }
    if (!belongs(selectedPlate_, style)) {
        // A failed load leaves this empty, and the checks at the end turn that into false.
        selectedPlate_.reset();
        if (auto plate = WeatherPlate::load(device_, plateURL->second)) {
            plate->prepare(0);
            selectedPlate_.emplace(style, std::move(plate));
        }
    }
    if (auto glowURL = glowURLs_.find(style); glowURL == glowURLs_.end()) {
        selectedGlow_.reset();
    } else if (!belongs(selectedGlow_, style)) {
        selectedGlow_.reset();
        // Skips a glow file that has already failed for this style; selectedGlow_ then stays
        // empty.
        if (!(rejectedGlow_ && *rejectedGlow_ == style)) {
            if (auto glow = WeatherPlate::load(device_, glowURL->second)) {
                glow->prepare(0);
                selectedGlow_.emplace(style, std::move(glow));
            } else {
                rejectedGlow_ = style;
            }
        }
    }
    if (garlandRows_) {
        if (!selectedPlate_ || !selectedGlow_) return false;
        const std::size_t frames = selectedPlate_->second->frameCount();
        // Plate and glow must have equally many frames, and the steps between them must divide 120
        // evenly. With 61 frames there are 60 steps and the check passes; with 50 there are 49 and
        // it fails. Testing for two frames first keeps a single frame from causing a division by
        // zero.
        return frames == selectedGlow_->second->frameCount() && frames >= 2 && 120 % (frames - 1) == 0;
    }
    return selectedPlate_.has_value();
}

std::pair<uint32_t, uint32_t> CatalogEffect::workingSize(uint32_t width, uint32_t height) {
    // Capping the scale at 1 means small outputs are not enlarged, and a width of zero is taken as
    // one to avoid dividing by zero. 5120 by 2880 gets 0.5 and becomes 2560 by 1440. Height has no
    // cap of its own, and a side that rounds down to zero becomes 1.
    const double scale = std::min(1.0, 2560.0 / double(std::max<uint32_t>(width, 1)));
    return {std::max<uint32_t>(1, uint32_t(double(width) * scale)), std::max<uint32_t>(1, uint32_t(double(height) * scale))};
}

std::shared_ptr<gpu::Texture> CatalogEffect::loadTexture(const std::filesystem::path& file,
                                                         const gpu::TextureLoader::Options& options) const {
    auto texture = loader_->load(file, options);
    if (texture) texture->setLabel(file.filename().string());
    return texture;
}

std::shared_ptr<gpu::Texture> CatalogEffect::makeTarget(const char* label, gpu::PixelFormat format, uint32_t width,
                                                        uint32_t height, uint32_t usage, uint32_t samples) const {
    auto descriptor = gpu::TextureDescriptor::texture2D(format, width, height, false);
    // More than one sample needs the multisample texture type as well as the count; setting the
    // count alone would leave a plain 2D texture.
    if (samples > 1) descriptor.textureType = gpu::TextureType::Type2DMultisample;
    descriptor.sampleCount = samples;
    descriptor.usage = usage;
    descriptor.storageMode = gpu::StorageMode::Private;
    auto texture = device_->makeTexture(descriptor);
    if (texture) texture->setLabel(label);
    return texture;
}

bool CatalogEffect::prepare(uint32_t width, uint32_t height) {
    const auto [w, h] = workingSize(width, height);
    // Division drops the remainder, and sides below 4 would become 0, so they are set to 1.
    const uint32_t qw = w < 4 ? 1 : w / 4, qh = h < 4 ? 1 : h / 4;
    // The quarter targets are tested for presence alone because their size follows from that of
    // the scene. An earlier attempt that made just some of the three fails this test and is
    // repeated.
    if (scene_ && scene_->width() == w && scene_->height() == h && reduced_ && blurred_) return true;
    // Must come before the new targets are made, since it resets these same members along with
    // others left from the previous size.
    releaseTextures();
    const uint32_t usage = gpu::TextureUsageShaderRead | gpu::TextureUsageShaderWrite | gpu::TextureUsageRenderTarget;
    scene_ = makeTarget("scene", gpu::PixelFormat::RGBA16Float, w, h, usage);
    reduced_ = makeTarget("reduced", gpu::PixelFormat::BGRA8Unorm, qw, qh, usage);
    blurred_ = makeTarget("blurred", gpu::PixelFormat::BGRA8Unorm, qw, qh, usage);
    quarterTexturesFresh_ = true;
    return scene_ && reduced_ && blurred_;
}

// Can be called repeatedly or before anything was made, as resetting an empty pointer does
// nothing.
void CatalogEffect::releaseTextures() {
    if (winter_) winter_->clear();
    crystalDiffusion_.reset();
    meshColor_.reset();
    meshDepth_.reset();
    liquidBacking_.reset();
    mercuryReflection_.reset();
    for (auto* texture : {&scene_, &reduced_, &blurred_, &bright_, &glow_, &radialA_, &radialB_}) texture->reset();
    // The blurred picture went with its texture, so a source drawn unchanged must not be taken as
    // already blurred.
    blurValid_ = false;
}

}  // namespace snoozle
