/*
 * Encodes one frame of a catalog style as a chain of passes on the caller's command buffer:
 * optional blur, exposure or reflection of the source, a scene draw into scene_, optional glow or
 * diffusion, and a composite into the caller's pass. The style picks the pipeline, the assets and
 * the kind of draw, and progress, passed through the clock when there is one, drives them all.
 * Textures held in members carry results from pass to pass, so the order of the steps matters. The
 * destination is opened only for the composite, so a false return comes before this code has drawn
 * into it.
 */
#include <algorithm>
#include <cassert>
#include <span>

#include "effects/CatalogBytes.h"
#include "effects/CatalogEffect.h"
#include "render/EffectMotion.h"
#include "render/FestoonPose.h"
#include "render/GarlandSway.h"

namespace snoozle {

namespace {

using C = FoldStyle::Case;

bool any(const FoldStyle& style, std::initializer_list<C> kinds) {
    return std::find(kinds.begin(), kinds.end(), style.kind()) != kinds.end();
}

// Only these kinds renew blurred_ through encodeSourceBlur. Other styles may still have blurred_
// bound at fragment texture 1, but nothing is blurred for them in this frame.
bool inSourceBlurSet(const FoldStyle& s) {
    return any(s, {C::frozen, C::crystalFerns, C::paperCrane, C::paper, C::sandstormV2, C::sandstormV3});
}
bool inGlowSet(const FoldStyle& s) {
    return any(s, {C::matrix, C::hyperspace, C::minecraft, C::inferno, C::crt, C::eclipse, C::aura, C::telemetry,
                   C::severance, C::flood});
}
bool inCompositeFlagOneSet(const FoldStyle& s) { return any(s, {C::burn, C::crt, C::eclipse, C::stoneGateV2}); }
// Styles whose scene shader takes a second pair of plate textures at 6 and 7 and a PlateGlow
// block. One of them is known by its fragment name rather than by its kind.
bool bindsGlowInScene(const FoldStyle& s) {
    return any(s, {C::garland, C::stoneGateV2}) ||
           s.catalogFragment() == std::optional<std::string_view>("photoPlateFragment");
}

// Callers name T explicitly, because a vector or array argument does not deduce a span's element
// type. The length goes over in bytes, so 15 floats are sent as 60.
template <typename T>
void fragmentBytes(gpu::RenderEncoder& encoder, std::span<const T> values, uint32_t index) {
    encoder.setFragmentBytes(values.data(), values.size_bytes(), index);
}

}  // namespace

bool CatalogEffect::encode(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source,
                           const gpu::RenderPassDescriptor& destination, const FoldStyle& style, float progress,
                           float strength, float velocity, LiveEffectClock* clock, bool handSorting) {
    // 1. Pipeline.
    const auto own = pipelines_.find(style);
    // Every pipeline must already be in pipelines_: a style without one fails here rather than
    // being built during the frame.
    if (own == pipelines_.end() || !source) return false;
    // 2. Destination texture.
    const auto& output = destination.colorAttachments[0].texture;
    if (!output) return false;
    // 3. Working textures.
    if (!prepare(output->width(), output->height()) || !scene_ || !reduced_ || !blurred_) return false;
    if (quarterTexturesFresh_ && !clearQuarterTextures(command)) return false;
    // 4. Surface style.
    const bool handOff = style.kind() == C::agent && (progress > 0.7f || (clock && !clock->releases().empty()));
    const FoldStyle surface = handOff ? FoldStyle(C::bloodV2) : style;
    if (!prepareAssets(style, surface)) return false;
    // 5.
    const float p = clock ? clock->pose(progress) : progress;
    // Not const, because the curtain step below may overwrite the settled value before the timing
    // is bound.
    EffectTiming timing = EffectTiming::of(clock, p);
    // 6. Source blur.
    if (inSourceBlurSet(style) && !encodeSourceBlur(command, source)) return false;
    // 7. Frame parameters.
    const float aspect = float(output->width()) / float(std::max<uint32_t>(output->height(), 1));
    // The height is raised to at least 1 so that the division cannot be by zero.
    const FrameParameters parameters{p, strength, velocity, aspect};
    // 8. Radial exposure.
    if (style.kind() == C::hyperspace) {
        if (!encodeRadialExposure(command, source, scene_->width(), scene_->height(), p, strength) || !radialA_)
            return false;
    } else {
        // Textures that only one style needs are released as soon as a frame of another style is
        // encoded. The same is done below for the reflection, the backing, the multisample and
        // depth targets and the glow.
        radialA_.reset();
        radialB_.reset();
    }
    // 9. Mercury reflection.
    std::shared_ptr<gpu::Texture> reflection;
    if (any(style, {C::mercury, C::mercuryCast})) {
        reflection = prepareMercuryReflection(command, source);
        if (!reflection) return false;
    } else {
        mercuryReflection_.reset();
    }
    // 10.
    const float meshProgress = handOff ? std::clamp((p - 0.7f) / 0.3f, 0.0f, 1.0f) : p;
    // Looked up by surface, so a handed-off agent frame draws the bloodV2 mesh. The plates on the
    // next line go by the style itself.
    const bool hasMesh = meshURLs_.contains(surface) && selectedMesh_;
    const bool hasPlates = plateURLs_.contains(style);
    // 11, 12. Plates.
    const bool exact = exactPlates_ || garlandRows_ || style.kind() == C::sandstormV3;
    std::optional<PlateSample> plate, glowPlate;
    if (selectedPlate_) plate = selectedPlate_->second->sample(p, exact);
    if (selectedGlow_) glowPlate = selectedGlow_->second->sample(p, exact);
    // Garland rows cannot be drawn without their glow plate, and a style with plate files cannot
    // be drawn without a sample. Both cases fail before the scene pass is begun.
    if (garlandRows_ && !glowPlate) return false;
    if (hasPlates && !plate) return false;
    // 13. Curtain.
    auto drawing = own->second;
    CurtainSwayBytes sway{0, 0};
    // While the curtain hangs still, with both weights exactly 0, the plain curtains pipeline
    // draws it if there is one. Without a clock the weights stay 0, so a clockless frame takes
    // this path too.
    if (curtainRig_) {
        if (clock) {
            const auto weights = clock->sway(p, *curtainRig_);
            sway = {weights[0], weights[1]};
        }
        if (sway.hem == 0 && sway.pleats == 0) {
            if (auto curtains = pipelines_.find(FoldStyle(C::curtains)); curtains != pipelines_.end()) {
                drawing = curtains->second;
                timing.settled = p;
            }
        }
    }
    // 14. Scene source.
    std::shared_ptr<gpu::Texture> sceneSource = source;
    // On a hand-off the agent's own pipeline first draws into liquidBacking_, and the bloodV2
    // pipeline then takes that texture as its source. The backing must therefore be encoded before
    // the scene pass that samples it.
    if (handOff) {
        const auto blood = pipelines_.find(FoldStyle(C::bloodV2));
        if (blood == pipelines_.end()) return false;
        if (!encodeLiquidBacking(command, source, own->second, parameters, timing)) return false;
        sceneSource = liquidBacking_;
        drawing = blood->second;
    } else {
        liquidBacking_.reset();
    }

    // 15. Scene pass: the draw, then its attachments.
    enum class Draw { crystals, refinement, mesh, crane, origami, fullScreen };
    // The order of the tests is the priority: crystals win over a mesh, and a mesh wins over the
    // built-in crane and origami shapes.
    Draw draw = Draw::fullScreen;
    if (crystals_) draw = Draw::crystals;
    else if (refinement_ && style.kind() == C::severance) draw = Draw::refinement;
    else if (hasMesh) draw = Draw::mesh;
    else if (style.kind() == C::paperCrane) draw = Draw::crane;
    else if (style.kind() == C::origami) draw = Draw::origami;

    gpu::RenderPassDescriptor pass;
    auto& colour = pass.colorAttachments[0];
    colour.clearColor = {0, 0, 0, 0};
    colour.storeAction = gpu::StoreAction::Store;
    // Everything but the full-screen triangle leaves pixels it does not cover: those are cleared.
    colour.loadAction =
        draw == Draw::fullScreen && !cameraMaterial_ ? gpu::LoadAction::DontCare : gpu::LoadAction::Clear;
    uint32_t samples = 1;
    // Only these draws are multisampled, and a setting of 0 or 1 means a single sample. The choice
    // must agree with the sample count the pipeline was built with, which is checked below.
    if (hasMesh || style.kind() == C::severance || crystals_) samples = meshSamples_ < 2 ? 1 : meshSamples_;
    if (samples < 2) {
        meshColor_.reset();
        colour.texture = scene_;
    } else {
        // The multisampled target is kept from frame to frame and remade when the sample count
        // changes. It resolves into scene_, so the later passes read the same texture with or
        // without multisampling.
        if (!meshColor_ || meshColor_->sampleCount() != samples)
            meshColor_ = makeTarget("meshColor", gpu::PixelFormat::RGBA16Float, scene_->width(), scene_->height(),
                                    gpu::TextureUsageRenderTarget, samples);
        if (!meshColor_) return false;
        colour.texture = meshColor_;
        colour.resolveTexture = scene_;
        colour.storeAction = gpu::StoreAction::MultisampleResolve;
    }
    const bool depth = hasMesh || style.kind() == C::paperCrane;
    if (depth) {
        // The attachments of one pass must have equal sample counts, so the depth target follows
        // the colour target's count. Its contents are dropped after the pass because no later step
        // reads them.
        if (!meshDepth_ || meshDepth_->sampleCount() != samples)
            meshDepth_ = makeTarget("meshDepth", gpu::PixelFormat::Depth32Float, scene_->width(), scene_->height(),
                                    gpu::TextureUsageRenderTarget, samples);
        if (!meshDepth_) return false;
        pass.depthAttachment.texture = meshDepth_;
        pass.depthAttachment.loadAction = gpu::LoadAction::Clear;
        pass.depthAttachment.storeAction = gpu::StoreAction::DontCare;
        pass.depthAttachment.clearDepth = 1.0;
    } else {
        meshDepth_.reset();
    }
    // A pipeline built for another kind of pass cannot draw into this one.
    const auto& made = drawing->descriptor();
    const bool matches = made.rasterSampleCount == samples &&
                         made.depthAttachmentPixelFormat ==
                             (depth ? gpu::PixelFormat::Depth32Float : gpu::PixelFormat::Invalid);
    // With assertions on, a mismatch stops the program here; with NDEBUG defined, the frame fails
    // through the return below.
    assert(matches && "a catalog pipeline differs from its scene pass");
    if (!matches) return false;

    auto encoder = command.makeRenderCommandEncoder(pass);
    if (!encoder) return false;
    encoder->setLabel(made.label);
    encoder->setRenderPipeline(drawing);
    auto& e = *encoder;
    // Bindings in table order; a later one at the same index wins.
    e.setFragmentTexture(sceneSource, 0);
    // Slot 1 holds one of three things: the radial exposure for hyperspace, the reflection for the
    // mercury styles, or the blurred texture for the rest.
    e.setFragmentTexture(style.kind() == C::hyperspace ? radialA_ : reflection ? reflection : blurred_, 1);
    if (!crystals_) {
        e.setFragmentTexture(glyphs_, 2);
        e.setFragmentTexture(frost_, 3);
        e.setFragmentTexture(flowField_, 4);
    }
    // Comes after the general bindings because the mercury controls replace the flow field at 4.
    // When they are absent, the flow field stays there.
    if (style.kind() == C::mercury) {
        if (mercuryControls_) e.setFragmentTexture(mercuryControls_, 4);
        if (mercuryLight_) e.setFragmentTexture(mercuryLight_, 5);
    }
    if (style.kind() == C::vacuum) e.setFragmentTexture(vacuumSurface_, 6);
    if (auto it = surfaces_.find(surface); it != surfaces_.end()) e.setFragmentTexture(it->second, 7);
    // The camera material takes over slots 6 and 7, replacing any surface texture just bound at 7.
    if (cameraMaterial_) {
        e.setFragmentTexture(cameraMaterial_->light, 6);
        e.setFragmentTexture(cameraMaterial_->paint, 7);
    }
    if (selectedDetails_)
        for (const auto& [slot, texture] : selectedDetails_->textures) e.setFragmentTexture(texture, uint32_t(slot));
    else if (handOff)
        e.setFragmentTexture(flowField_, 8);
    if (style.kind() == C::aura) e.setFragmentTexture(auraFill_, 8);
    // The curtain field also claims slot 7. The sway uses fragment bytes 1, the index a plate's
    // blend is written to further down.
    if (curtainRig_) {
        e.setFragmentTexture(curtainRig_->field, 7);
        e.setFragmentBytes(&sway, sizeof sway, 1);
    }
    e.setFragmentBytes(&parameters, sizeof parameters, 0);
    e.setFragmentBytes(&timing, sizeof timing, 4);
    // The table is read on the CPU as well as bound for the shader, so the buffer must be
    // CPU-visible and hold at least tableEntries values. With a clock the sampled rows are then
    // advanced in place to the current time before they are sent.
    if (garlandRows_) {
        e.setFragmentBuffer(garlandRows_, 0, 10);
        const std::span<const Float4> table(static_cast<const Float4*>(garlandRows_->contents()),
                                            GarlandSway::tableEntries);
        auto rows = GarlandSway::sample(table, p);
        if (clock) clock->garlandSway().advance(rows, clock->now);
        fragmentBytes<Float4>(e, rows, 11);
    } else if (style.kind() == C::garland) {
        // Without a clock the 15 lamps hang at angle 0 and time is derived from the pose, so p =
        // 0.5 stands for 1.6. With lamp tracks both stages get full poses at index 10; without
        // them the fragment stage gets the bare angles there.
        const std::vector<float> angles = clock ? clock->lampAngles(p) : std::vector<float>(15, 0.0f);
        if (lampTracks_) {
            const float t = clock ? float(clock->now - clock->start()) : p * 3.2f;
            const auto poses = FestoonPose::sample(*lampTracks_, p, t, aspect, angles);
            e.setVertexBytes(poses.data(), poses.size() * sizeof(Float4), 10);
            fragmentBytes<Float4>(e, poses, 10);
        } else {
            fragmentBytes<float>(e, angles, 10);
        }
    }
    if (slime_) {
        const auto surfaceValues = clock ? clock->slimeSurface(p, slime_->rig) : slime_->sample(p);
        fragmentBytes<float>(e, surfaceValues, 8);
    }
    // Bound for every style, with the empty history standing in when there is no clock, so the
    // index is never left unset.
    fragmentBytes<float>(e, clock ? clock->crossings() : LiveEffectClock::emptyHistory(), 5);
    // The two plate frames and the fraction between them replace whatever was bound at textures 4
    // and 5 and at bytes 1.
    if (plate) {
        e.setFragmentTexture(plate->first, 4);
        e.setFragmentTexture(plate->second, 5);
        const PlateBlend blend{plate->fraction};
        e.setFragmentBytes(&blend, sizeof blend, 1);
        if (bindsGlowInScene(style)) {
            e.setFragmentTexture(glowPlate ? glowPlate->first : plate->first, 6);
            e.setFragmentTexture(glowPlate ? glowPlate->second : plate->second, 7);
            // Without a glow plate the scene plate's own textures fill slots 6 and 7, and the
            // third value is 0 to tell the shader so. The last value is the index of the final
            // plate frame: 120 frames give 119.
            const PlateGlow block{
                glowPlate ? glowPlate->fraction : 0.0f, clock ? float(clock->now - clock->start()) : p * 7.0f,
                glowPlate ? 1.0f : 0.0f, garlandRows_ ? float(selectedPlate_->second->frameCount() - 1) : 0.0f};
            e.setFragmentBytes(&block, sizeof block, 2);
        }
    }

    switch (draw) {
    case Draw::crystals: crystals_->draw(e, parameters, timing, clock, scene_->width(), scene_->height()); break;
    case Draw::refinement: refinement_->draw(e, p, aspect, clock, handSorting); break;
    case Draw::mesh: {
        e.setDepthState(meshDepthState_);
        // These two meshes move in the vertex stage, so they need the timing and a history there
        // as well. Index 5 carries brick phases for bricksV2 and crossings for blockfallV2.
        if (any(style, {C::bricksV2, C::blockfallV2})) {
            e.setVertexBytes(&timing, sizeof timing, 4);
            if (!clock) {
                const auto& history = LiveEffectClock::emptyHistory();
                e.setVertexBytes(history.data(), sizeof history, 5);
            } else if (style.kind() == C::bricksV2) {
                const auto& phases = clock->brickPhases();
                e.setVertexBytes(phases.data(), phases.size() * sizeof(float), 5);
            } else {
                const auto& crossings = clock->crossings();
                e.setVertexBytes(crossings.data(), sizeof crossings, 5);
            }
        }
        e.setVertexBytes(&parameters, sizeof parameters, 0);
        const SurfaceHandOff handOffBytes{handOff ? 1u : 0u};
        e.setFragmentBytes(&handOffBytes, sizeof handOffBytes, 3);
        // The mesh gets the remapped progress as an argument, while the bound parameters still
        // carry p.
        selectedMesh_->second.draw(e, meshProgress, clock);
        break;
    }
    case Draw::crane:
        e.setDepthState(meshDepthState_);
        e.setVertexBytes(&parameters, sizeof parameters, 0);
        // No vertex buffer is bound for the crane or the origami. Their 39 and 48 vertices, 13 and
        // 16 triangles, have to come from the vertex function.
        e.drawPrimitives(gpu::PrimitiveType::Triangle, 0, 39);
        break;
    case Draw::origami:
        e.setVertexBytes(&parameters, sizeof parameters, 0);
        e.drawPrimitives(gpu::PrimitiveType::Triangle, 0, 48);
        break;
    case Draw::fullScreen: e.drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3); break;
    }
    // A command buffer takes one open encoder at a time, so this one must end before the passes
    // below begin.
    e.endEncoding();
    encoder.reset();

    // 16. Crystal diffusion.
    if (crystals_ && !encodeCrystalDiffusion(command)) return false;
    // 17. Highlights and glow.
    float glowWeight = 0;
    if (inGlowSet(style)) {
        if (!encodeHighlights(command)) return false;
        glowWeight = style.kind() == C::matrix ? 1.0f : style.kind() == C::hyperspace ? 0.65f : 0.35f;
    } else {
        bright_.reset();
        glow_.reset();
    }

    // 18. Composite into the caller's pass.
    auto composite = command.makeRenderCommandEncoder(destination);
    if (!composite) return false;
    composite->setLabel("Composite material effect");
    composite->setRenderPipeline(crystals_ ? crystalComposite_ : composite_);
    composite->setFragmentTexture(scene_, 0);
    composite->setFragmentTexture(source, 1);
    composite->setFragmentTexture(crystalDiffusion_ ? crystalDiffusion_->texture : glow_ ? glow_ : scene_, 2);
    if (crystals_) {
        composite->setFragmentTexture(blurred_, 3);
        composite->setFragmentBytes(crystals_->optics.data(), sizeof crystals_->optics, 3);
        composite->setFragmentBytes(crystals_->pane.data(), sizeof crystals_->pane, 4);
    }
    const bool geometry =
        hasPlates || hasMesh || any(style, {C::garland, C::stoneGateV2, C::flood}) || style.comparisonBase();
    // The bits are independent and add up: stoneGateV2 is in the first set and counts as geometry,
    // which gives 1 + 2 = 3. They follow the style, not the surface, so a handed-off agent frame
    // does not set the bloodV2 bit.
    const CompositeFlags flags{(inCompositeFlagOneSet(style) ? 1u : 0u) | (geometry ? 2u : 0u) |
                               (style.kind() == C::bloodV2 ? 4u : 0u) | (style.kind() == C::windowFrost ? 8u : 0u)};
    composite->setFragmentBytes(&flags, sizeof flags, 2);
    composite->setFragmentBytes(&parameters, sizeof parameters, 0);
    const CompositeGlow glowControls{glowWeight, style.kind() == C::hyperspace ? 1.0f : 0.0f};
    composite->setFragmentBytes(&glowControls, sizeof glowControls, 1);
    composite->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
    composite->endEncoding();
    return true;
}

}  // namespace snoozle
