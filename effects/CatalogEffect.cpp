/*
 * Builds the parts of the catalog effect that stay the same from frame to frame: one pipeline per
 * style, the shared pipelines and filters, the fixed textures and the tables of asset files. The
 * function names in the shader library decide which variant a style gets, and the file tables
 * follow the same decisions, so the two must change together. Pipelines come before the tables
 * because some files are looked up only for styles that have one. contains later combines both: a
 * style is available when it has a pipeline and its listed files exist.
 */
#include "effects/CatalogEffect.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

#include "platform/Paths.h"

namespace snoozle {

namespace {

using C = FoldStyle::Case;
using gpu::PixelFormat;

bool selectable(C kind) {
    const auto& all = FoldStyle::allCases();
    return std::any_of(all.begin(), all.end(), [kind](const FoldStyle& style) { return style.kind() == kind; });
}

// The name under which a style's files are stored.
std::string fileStem(const FoldStyle& style) {
    // These styles have files that aren't named after their raw value. The others use it in lower
    // case with dashes for spaces, so "Paper Crane" would become "paper-crane".
    switch (style.kind()) {
    case C::moria: return "lord-of-the-rings";
    case C::starWars: return "star-wars";
    case C::ghostbusters:
    case C::ghostbustersV2: return "ghostbusters";
    case C::mercuryCast: return "mercury-cast";
    default: break;
    }
    std::string stem(style.rawValue());
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // a plain char can hold.
    for (auto& c : stem) c = c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    return stem;
}

// Pipelines with these vertex functions get a depth attachment and the mesh sample count. A new
// mesh vertex function has to be added here, or its pipeline is built without either.
bool isMeshVertex(const std::string& vertex) {
    static const std::set<std::string> names{"blenderSurfaceVertex", "studioSurfaceVertex", "festoonVertex",
                                             "cathedralVertex",      "castBlockVertex",     "courtPanelVertex",
                                             "obsidianVertex",       "bloodGlossVertex"};
    return names.contains(vertex);
}

// Fragments listed here are blended over what is already in the target; the others replace it,
// unless their vertex function turns blending on.
bool blendsFragment(const std::string& fragment) {
    static const std::set<std::string> names{"cameraMaterial",      "ghostbustersMaterial", "runoffMaterial",
                                             "doorStageMaterial",   "venomSatinMaterial",   "obsidianFragment",
                                             "zipperStudioV2",      "bricksV2Fragment",     "blockfallV2Fragment",
                                             "basketballProFragment", "footballV2Fragment"};
    return names.contains(fragment);
}

}  // namespace

CatalogEffect::RendererError CatalogEffect::RendererError::missingAsset(const std::string& name) {
    return RendererError(Code::missingAsset, name,
                         "Snoozle couldn't load the effect texture \"" + name + ".png\".");
}

CatalogEffect::RendererError CatalogEffect::RendererError::missingDepthState() {
    return RendererError(Code::missingDepthState, {}, "Vulkan could not prepare depth testing for the paper folds.");
}

// Throws when a required shader function or a bundled file is missing. With an explicit
// assetDirectory, paths are recorded without checking that the files exist, and contains finds out
// later.
CatalogEffect::CatalogEffect(std::shared_ptr<gpu::Device> device, const std::shared_ptr<gpu::Library>& library,
                             PixelFormat outputFormat, std::optional<std::filesystem::path> assetDirectory)
    : device_(std::move(device)) {
    // Tests the member, because the `device` parameter has already been moved from.
    if (!device_ || !library) throw gpu::Error("The catalog renderer needs a device and a shader library.");
    // 1.
    meshSamples_ = device_->supportsTextureSampleCount(4) ? 4 : 1;

    // 2. Construction facts.
    std::vector<FoldStyle> cameraStyles;
    // The styles collected here share one pipeline and later get a mesh and a pair of material
    // files each.
    for (const auto& style : FoldStyle::allCases())
        if (style.catalogFragment() == std::optional<std::string_view>("cameraMaterial")) cameraStyles.push_back(style);
    const auto names = library->functionNames();
    const std::set<std::string> functionNames(names.begin(), names.end());
    const auto has = [&](const std::string& name) { return functionNames.contains(name); };
    // The garland has several forms. With garlandRowsFragment it is drawn from a plate and
    // festoonVertex is ignored. Without it, festoonVertex brings in a mesh, and the plate is used
    // only if festoonFragment is missing.
    const bool hasGarlandRows = has("garlandRowsFragment");
    const bool hasFestoonVertex = !hasGarlandRows && has("festoonVertex");
    const bool garlandOnPlates = hasGarlandRows || !has("festoonFragment");
    // In an explicit directory a missing origami mesh means falling back to the folded paper.
    // Without a directory the file isn't tested here, and its absence makes resource throw further
    // down.
    const bool usesOrigamiMesh =
        has("studioPaper") && (!assetDirectory || std::filesystem::exists(*assetDirectory / "origami-v2.bin"));

    // Throws if either function is missing, so callers ask has() first for functions that are
    // optional.
    const auto pipeline = [&](const std::string& fragment, PixelFormat format, const std::string& vertex) {
        gpu::RenderPipelineDescriptor descriptor;
        descriptor.label = fragment;
        descriptor.vertexFunction = library->makeFunction(vertex);
        descriptor.fragmentFunction = library->makeFunction(fragment);
        if (!descriptor.vertexFunction) throw gpu::Error("The shader library has no function \"" + vertex + "\".");
        if (!descriptor.fragmentFunction) throw gpu::Error("The shader library has no function \"" + fragment + "\".");
        const bool mesh = isMeshVertex(vertex);
        // The crane is depth-tested like a mesh but stays out of the multisampling below.
        if (mesh || vertex == "craneVertex") descriptor.depthAttachmentPixelFormat = PixelFormat::Depth32Float;
        // The crystal and refinement vertices are multisampled without a depth attachment. The
        // count is 4, or 1 on a device that lacks 4.
        descriptor.rasterSampleCount =
            mesh || vertex == "crystalGrowthVertex" || vertex == "refinementVertex" ? meshSamples_ : 1;
        auto& color = descriptor.colorAttachments[0];
        color.pixelFormat = format;
        if (vertex == "crystalGrowthVertex" || vertex == "refinementVertex" || blendsFragment(fragment)) {
            color.blendingEnabled = true;
            // Blends premultiplied colour: 0.4 with alpha 0.5 over 0.6 gives 0.4 + 0.6 x 0.5 =
            // 0.7.
            color.sourceRGBBlendFactor = color.sourceAlphaBlendFactor = gpu::BlendFactor::One;
            color.destinationRGBBlendFactor = color.destinationAlphaBlendFactor = gpu::BlendFactor::OneMinusSourceAlpha;
            color.rgbBlendOperation = color.alphaBlendOperation = gpu::BlendOperation::Add;
        }
        return device_->makeRenderPipeline(descriptor);
    };

    // 3. One camera pipeline for every camera style.
    std::unordered_map<FoldStyle, std::shared_ptr<gpu::RenderPipeline>> rows;
    // Built even if no style uses it, so the library must have both functions.
    const auto camera = pipeline("cameraMaterial", PixelFormat::RGBA16Float, "studioSurfaceVertex");
    for (const auto& style : cameraStyles) rows[style] = camera;

    // 4. Material overrides.
    const auto material = [&](const std::string& fragment) {
        return pipeline(fragment, PixelFormat::RGBA16Float, "studioSurfaceVertex");
    };
    // These assignments replace a camera pipeline set above. Where the function is missing, the
    // earlier entry, if there is one, stays.
    if (has("venomSatinMaterial")) rows[C::venomV2] = material("venomSatinMaterial");
    if (has("ghostbustersMaterial")) rows[C::ghostbusters] = material("ghostbustersMaterial");
    // This style has no fallback: without runoffMaterial it is left with no pipeline, the walk
    // below skips it as well, and contains returns false.
    rows.erase(C::ghostbustersV2);
    if (has("runoffMaterial")) rows[C::ghostbustersV2] = material("runoffMaterial");
    if (has("doorStageMaterial")) {
        // One pipeline object serves all three styles.
        const auto doors = material("doorStageMaterial");
        for (const C kind : {C::moria, C::starWars, C::starWarsV2}) rows[kind] = doors;
    }

    // 5. The style walk.
    const auto vertexFor = [&](const FoldStyle& style) -> std::string {
        switch (style.kind()) {
        case C::crystalFerns: return "crystalGrowthVertex";
        case C::mirrorV2:
        case C::blindsV2:
        case C::zipperV2:
        case C::origamiPro: return "studioSurfaceVertex";
        case C::origami: return usesOrigamiMesh ? "studioSurfaceVertex" : "paperFoldVertex";
        case C::bloodV2: return "blenderSurfaceVertex";
        case C::bloodPro: return "bloodGlossVertex";
        case C::paperCrane: return "craneVertex";
        case C::garland: return hasFestoonVertex ? "festoonVertex" : "foldVertex";
        case C::stoneGateV2: return has("cathedralVertex") ? "cathedralVertex" : "foldVertex";
        case C::bricksV2:
        case C::blockfallV2: return "castBlockVertex";
        case C::venomPro: return "obsidianVertex";
        case C::basketballPro:
        case C::footballV2: return "courtPanelVertex";
        default: return "foldVertex";
        }
    };
    for (const auto& style : FoldStyle::allCases()) {
        // Entries from steps 3 and 4 win over the style's own fragment.
        if (rows.contains(style) || style.kind() == C::ghostbustersV2) continue;
        const auto catalogFragment = style.catalogFragment();
        if (!catalogFragment) continue;
        const std::string own(*catalogFragment);
        std::string fragment;
        // The order counts: special variants come before the style's own fragment, and the photo
        // plate is the fallback of the garland and the stone gate only when their own is missing.
        if (style.kind() == C::origami && !usesOrigamiMesh) fragment = "origamiFragment";
        else if (style.kind() == C::garland && hasGarlandRows) fragment = "garlandRowsFragment";
        else if (style.kind() == C::spruceV2 && has("spruceV2Fragment")) fragment = "spruceV2Fragment";
        else if (has(own)) fragment = own;
        else if (style.kind() == C::garland || style.kind() == C::stoneGateV2) fragment = "photoPlateFragment";
        else fragment = own;
        // A missing fragment drops the style without an error. A missing vertex function still
        // throws in pipeline.
        if (!has(fragment)) continue;
        rows[style] = pipeline(fragment, PixelFormat::RGBA16Float, vertexFor(style));
    }

    // 6. The mesh depth state.
    gpu::DepthStencilDescriptor depth;
    depth.depthWriteEnabled = true;
    // At equal depth the later draw wins, so coinciding surfaces aren't rejected.
    depth.depthCompareFunction = gpu::CompareFunction::LessEqual;
    meshDepthState_ = device_->makeDepthState(depth);
    if (!meshDepthState_) throw RendererError::missingDepthState();
    // Moved now because the mesh table below consults pipelines_; `rows` is empty from here on.
    pipelines_ = std::move(rows);

    // 7. Shared pipelines.
    composite_ = pipeline("effectComposite", outputFormat, "foldVertex");
    crystalComposite_ = pipeline("crystalGlassComposite", outputFormat, "foldVertex");
    highlights_ = pipeline("effectHighlights", PixelFormat::RGBA16Float, "foldVertex");
    radialExposure_ = pipeline("hyperspaceExposure", PixelFormat::RGBA16Float, "foldVertex");

    // 8. Filters and the loader.
    downsample_ = std::make_unique<gpu::ImageBilinearScale>(device_);
    // Shared by the source blur and the highlight glow, with a fixed sigma of 5.
    blur_ = std::make_unique<gpu::ImageGaussianBlur>(device_, 5.0f);
    loader_ = std::make_unique<gpu::TextureLoader>(device_);

    // 9. Asset tables.
    const auto resource = [&](const std::string& name, const std::string& extension) -> std::filesystem::path {
        // An explicit directory returns the path unchecked. For the application's resources, a
        // missing file throws and ends the construction.
        if (assetDirectory) return *assetDirectory / (name + "." + extension);
        auto file = platform::applicationResources() / (name + "." + extension);
        if (!std::filesystem::exists(file)) throw RendererError::missingAsset(name);
        return file;
    };
    const auto resources = [&](const std::vector<FoldStyle>& styles, const std::string& extension) {
        std::unordered_map<FoldStyle, std::filesystem::path> urls;
        for (const auto& style : styles) urls[style] = resource(fileStem(style), extension);
        return urls;
    };
    // Leaves out styles absent from allCases, so that their files aren't required.
    const auto keepSelectable = [](std::vector<FoldStyle> styles) {
        std::erase_if(styles, [](const FoldStyle& style) { return !selectable(style.kind()); });
        return styles;
    };

    // 9.1 Meshes.
    std::vector<FoldStyle> meshStyles = keepSelectable({C::bloodV2, C::mirrorV2, C::minecraftV2});
    meshStyles.insert(meshStyles.end(), cameraStyles.begin(), cameraStyles.end());
    meshURLs_ = resources(meshStyles, "bin");
    // The venom variants share one mesh file. Reading one entry while inserting another is fine
    // here, since an unordered_map keeps references to its elements valid when it grows.
    if (meshURLs_.contains(C::venom)) {
        meshURLs_[C::venomV2] = meshURLs_.at(C::venom);
        meshURLs_[C::venomPro] = meshURLs_.at(C::venom);
    }
    if (meshURLs_.contains(C::bloodV2)) meshURLs_[C::bloodPro] = meshURLs_.at(C::bloodV2);
    const std::pair<C, const char*> studioMeshes[] = {
        {C::blindsV2, "blinds-studio"},   {C::zipperV2, "zipper-studio"},       {C::origamiPro, "origami-studio"},
        {C::bricksV2, "bricks-v2"},       {C::blockfallV2, "blockfall-v2"},     {C::basketballPro, "basketball-pro"},
        {C::footballV2, "football-v2"}};
    // Looked up only for styles that got a pipeline, so a library without these fragments doesn't
    // need their mesh files.
    for (const auto& [kind, file] : studioMeshes)
        if (pipelines_.contains(kind)) meshURLs_[kind] = resource(file, "bin");
    if (usesOrigamiMesh) meshURLs_[C::origami] = resource("origami-v2", "bin");
    if (has("cathedralVertex")) meshURLs_[C::stoneGateV2] = resource("cathedral-hinges", "bin");
    if (hasFestoonVertex) meshURLs_[C::garland] = resource("festoon-g50", "bin");

    // 9.2 - 9.7
    if (hasGarlandRows) garlandRowsURL_ = resource("garland-rows", "f32");
    for (const auto& style : cameraStyles) {
        const std::string stem = fileStem(style);
        CameraMaterialFiles files;
        // Venom and the two ghostbusters styles have their paint in a png of a fixed name; the
        // rest use a jpg named after the stem. The light is a png named after the stem for each of
        // them.
        if (style.kind() == C::venom) files.paint = resource("venom-micro", "png");
        else if (style.kind() == C::ghostbusters || style.kind() == C::ghostbustersV2)
            files.paint = resource("ghostbusters", "png");
        else files.paint = resource(stem, "jpg");
        files.light = resource(stem + "-light", "png");
        cameraMaterialURLs_[style] = std::move(files);
    }
    refinementURL_ = resource("severance", "mdr");
    std::vector<FoldStyle> plateStyles{C::sandstormV3, C::dustV2, C::spruce, C::spruceV2};
    if (garlandOnPlates) plateStyles.emplace_back(C::garland);
    // Matches the pipeline walk: without cathedralFragment the stone gate falls back to the photo
    // plate and needs a plate file.
    if (!has("cathedralFragment")) plateStyles.emplace_back(C::stoneGateV2);
    plateURLs_ = resources(plateStyles, "plate");
    if (garlandOnPlates) glowURLs_[C::garland] = resource("garland-glow", "plate");
    curtainRigURL_ = resource("curtains-v3", "drape");
    crystalURL_ = resource("crystal-ferns", "frost");

    // 9.8 Fixed textures and surfaces.
    const auto load = [&](const std::string& name, const std::string& extension, bool mipmaps) {
        gpu::TextureLoader::Options options;
        // Texel values are read as stored, with no sRGB conversion.
        options.sRGB = false;
        options.originTopLeft = true;
        options.generateMipmaps = mipmaps;
        auto texture = loader_->load(resource(name, extension), options);
        if (texture) texture->setLabel(name + "." + extension);
        return texture;
    };
    // The mercury textures are requested only if the style can be chosen, so otherwise their files
    // may be absent.
    const bool mercury = selectable(C::mercury);
    glyphs_ = load("code-glyphs", "png", true);
    frost_ = load("lake-fracture", "png", true);
    surfaces_[C::ghost] = frost_;
    vacuumSurface_ = load("vacuum-surface", "png", true);
    const auto paperTooth = load("paper-tooth", "png", true);
    // The four paper styles share one texture, which is loaded once.
    for (const C kind : {C::origamiPro, C::origami, C::paper, C::paperCrane}) surfaces_[kind] = paperTooth;
    const auto seaLace = load("sea-lace", "png", true);
    for (const C kind : {C::flood, C::floodPro}) surfaces_[kind] = seaLace;
    if (mercury) {
        mercuryControls_ = load("mercury-controls", "ktx", false);
        mercuryLight_ = load("mercury-light", "png", true);
    }
    const auto bloodLight = load("blood-v2-light", "png", true);
    for (const C kind : {C::bloodV2, C::bloodPro}) surfaces_[kind] = bloodLight;
    surfaces_[C::pitstop] = load("pit-door", "png", true);
    surfaces_[C::hyperspace] = load("hyperspace-exposure", "png", false);
    if (mercury) surfaces_[C::mercury] = load("mercury-outline", "png", false);

    // 9.9
    assetRoot_ = resource("studio-flow", "png").parent_path();

    // 9.10 Detail maps: the table, then the rows that replace (or, for Silk V2, extend) it.
    detailMaps_ = {
        {C::windowFrost, {{"window-frost.png", 7, true}}},
        {C::frozen, {{"frozen-fractures.ktx", 7, false}}},
        {C::bricks, {{"bricks-v1-resin.png", 7, false}}},
        {C::bloodV2, {{"blood-v2-pool.ktx", 8, false}}},
        {C::silkV2, {{"silk-v2-fibres.png", 7, true}}},
        {C::paper, {{"paper-backing.png", 8, false}}},
        {C::ghostbusters, {{"ghostbusters-ectoplasm.ktx", 8, false}}},
        {C::ghostbustersV2, {{"specter-runoff.ktx", 8, false}}},
        {C::minecraftV2, {{"minecraft-v2-atlas.png", 7, true}}},
        {C::mercuryCast,
         {{"mercury-cast-controls.ktx", 4, false},
          {"mercury-cast-light.png", 5, true},
          {"mercury-cast-outline.png", 7, false}}},
        {C::snowfall, {{"snowfall-field.ktx", 7, false}}},
        {C::sandstormV3, {{"sandstorm-v3-grain.png", 6, true}, {"sandstorm-v3-bed.png", 7, true}}},
    };
    auto& maps = detailMaps_;
    maps[C::slimeV2] = {{"specter-studio.ktx", 10, false}, {"slime-v2-veils.ktx", 11, false}};
    maps[C::bloodPro] = maps[C::bloodV2];
    maps[C::venomPro] = {{"venom-micro.png", 7, true}, {"festoon-room.ktx", 8, true}};
    maps[C::snowfallV2] = maps[C::snowfall];
    maps[C::sandPro] = maps[C::sandstormV3];
    maps[C::origamiPro] = {{"origami-light.png", 8, false}};
    maps[C::zipperV2] = {{"zipper-light.png", 6, true}, {"zipper.jpg", 7, true}, {"zipper-grain.png", 8, true}};
    maps[C::silkPro] = {{"silk-v2-fibres.png", 7, true}, {"silk-v2-air.png", 8, true}, {"silk-studio.png", 9, true}};
    maps[C::bricksV2] = {{"festoon-room.ktx", 7, true}};
    // Has to follow the bricksV2 row directly above, which it copies.
    maps[C::blockfallV2] = maps[C::bricksV2];
    maps[C::basketballPro] = {{"basketball-v2.jpg", 7, true}, {"basketball-pro-grain.png", 8, true}};
    maps[C::footballV2] = {{"football.jpg", 7, true}};
    // Added only if the file exists, so Silk V2 stays available without it. Silk Pro lists the
    // same file unconditionally and isn't available without it.
    if (std::filesystem::exists(assetRoot_ / "silk-v2-air.png")) maps[C::silkV2].push_back({"silk-v2-air.png", 8, true});
    if (has("spruceV2Fragment")) maps[C::spruceV2] = {{"spruce-v2.motion.png", 8, false}};
    if (hasFestoonVertex) maps[C::garland] = {{"festoon-room.ktx", 7, true}};
    // Applies when festoonFragment is present but festoonVertex and the rows are not. A garland
    // drawn from a plate without festoonVertex gets no detail maps.
    if (!hasFestoonVertex && !garlandOnPlates)
        maps[C::garland] = {{"festoon-glass.png", 7, false}, {"festoon-cover.png", 8, false}, {"festoon-rail.png", 9, false}};
    // Follows the three forms of the gate: a mesh with its studio and visibility maps, a flat
    // version with one leaves image, or the photo plate, which has no detail maps.
    if (has("cathedralVertex"))
        maps[C::stoneGateV2] = {{"cathedral-studio.jpg", 7, true}, {"cathedral-visibility.ktx", 8, false}};
    else if (has("cathedralFragment")) maps[C::stoneGateV2] = {{"cathedral-leaves.jpg", 7, false}};
    // Swaps the single runoff map for the set of three only if the body file exists; without it
    // the shorter row stays and the style remains available.
    if (has("runoffMaterial") && std::filesystem::exists(assetRoot_ / "specter-body.ktx"))
        maps[C::ghostbustersV2] = {
            {"specter-runoff.ktx", 8, false}, {"specter-body.ktx", 9, false}, {"specter-studio.ktx", 10, false}};

    // 9.11 The winter stage.
    if (has("winterSurfaceFragment")) winter_ = std::make_unique<WinterStage>(device_, *library, outputFormat, assetRoot_);

    // 9.12
    flowField_ = load("studio-flow", "png", true);
    auraFill_ = load("aura-fill", "png", true);
}

// Looks at the disk on each call, so the answer can change when files are added or removed after
// construction.
bool CatalogEffect::contains(const FoldStyle& style) const {
    if (!pipelines_.contains(style)) return false;
    std::vector<std::filesystem::path> files;
    if (auto it = meshURLs_.find(style); it != meshURLs_.end()) files.push_back(it->second);
    if (auto it = plateURLs_.find(style); it != plateURLs_.end()) files.push_back(it->second);
    if (style.kind() == C::slimeV2) files.push_back(assetRoot_ / "slime-v2-motion.json");
    if (style.kind() == C::garland) {
        // The pivots are needed only for the mesh form of the garland.
        if (meshURLs_.contains(style)) files.push_back(assetRoot_ / "festoon-pivots.f32");
        if (garlandRowsURL_) {
            files.push_back(*garlandRowsURL_);
            // The glow is required together with the row data; a garland on a plate without rows
            // is accepted without it.
            if (auto it = glowURLs_.find(style); it != glowURLs_.end()) files.push_back(it->second);
        }
    }
    if (auto it = cameraMaterialURLs_.find(style); it != cameraMaterialURLs_.end()) {
        files.push_back(it->second.paint);
        files.push_back(it->second.light);
    }
    if (auto it = detailMaps_.find(style); it != detailMaps_.end())
        for (const auto& map : it->second) files.push_back(assetRoot_ / map.file);
    // An empty list passes, so a style with a pipeline and no files of its own is available.
    return std::all_of(files.begin(), files.end(), [](const auto& file) { return std::filesystem::exists(file); });
}

}  // namespace snoozle
