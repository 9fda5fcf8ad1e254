/*
 * Covers the refinement effect from its JSON layout to its draw call. validLayout() is the base
 * that the layout tests change one value at a time, first as JSON for decoding and then as a
 * struct for validity. Selection and session tests use the same sort times and cells. sceneFile()
 * wraps the layout in a binary scene, which RefinementSceneData::read() checks and
 * RefinementScene::make() uploads. Bindings are compared as recorded text, and one last test reads
 * the texture back from a real Vulkan device.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "effects/RefinementScene.h"
#include "gpu/Validation.h"
#include "lid/FoldStyle.h"
#include "render/EffectMotion.h"
#include "tests/effects/RecordedPass.h"
#include "tools/collection/AssetWriters.h"

namespace snoozle {
namespace {

using collection::Bytes;
using Json = nlohmann::json;
using Step = RefinementSession::Step;

// Two bins stand side by side and share the edge x = 0.5. The times inside each sort rise
// strictly, and the second sort is found at 0.6, after the first is filed at 0.5. Other tests
// depend on these numbers, so changing one moves their expected results.
RefinementLayout validLayout() {
    RefinementLayout layout;
    layout.aspect = 1.6f;
    layout.duration = 20;
    layout.idleDuration = 4;
    layout.cellSize = 4;
    layout.phosphors = {0.5f, 2};
    layout.bins = {{0.0f, 0.8f, 0.5f, 1.0f}, {0.5f, 0.8f, 1.0f, 1.0f}};
    // The values are find, fenced, send, land, filed, bin and cells, in that order. The first sort
    // goes to bin 1 and the second to bin 0, so mixing up sort and bin indices shows.
    RefinementLayout::Sort first{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 1, {{0.2f, 0.2f}, {0.3f, 0.2f}}};
    RefinementLayout::Sort second{0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 0, {{0.6f, 0.4f}}};
    layout.sorts = {first, second};
    return layout;
}

// Goes through the writer and back into a tree, so a test can remove or replace one key and leave
// the rest valid.
Json validJson() { return Json::parse(collection::layoutJson(validLayout())); }

std::optional<RefinementLayout> decode(const Json& json) { return RefinementLayout::decode(json.dump()); }

TEST(RefinementLayoutTest, DecodingNeedsEveryKeyAndExactArities) {
    const auto layout = decode(validJson());
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->isValid());
    EXPECT_FLOAT_EQ(layout->aspect, 1.6f);
    EXPECT_EQ(layout->cellSize, 4);
    EXPECT_EQ(layout->sorts[0].cells.size(), 2u);
    EXPECT_EQ(layout->sorts[1].bin, 0);

    for (const char* key : {"aspect", "duration", "idleDuration", "cellSize", "phosphors", "bins", "sorts"}) {
        Json json = validJson();
        json.erase(key);
        EXPECT_FALSE(decode(json)) << key;
    }
    for (const char* key : {"find", "fenced", "send", "land", "filed", "bin", "cells"}) {
        Json json = validJson();
        // Takes the key from the second sort, which shows that checking does not stop at the
        // first.
        json["sorts"][1].erase(key);
        EXPECT_FALSE(decode(json)) << key;
    }
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
    };
    // Each change leaves text that parses as JSON, so the refusal comes from the type, the number
    // of values or the range. For instance 1e300 is a fine double but does not fit a float.
    const Case cases[] = {
        {"bins entry of 3", [](Json& j) { j["bins"][0] = {0, 0, 1}; }},
        {"bins entry of 5", [](Json& j) { j["bins"][0] = {0, 0, 1, 1, 1}; }},
        {"cells entry of 3", [](Json& j) { j["sorts"][0]["cells"][0] = {0.2, 0.2, 0}; }},
        {"cells entry of 1", [](Json& j) { j["sorts"][0]["cells"][0] = {0.2}; }},
        {"phosphors of 3", [](Json& j) { j["phosphors"] = {1, 1, 1}; }},
        {"string aspect", [](Json& j) { j["aspect"] = "1.6"; }},
        {"fractional cellSize", [](Json& j) { j["cellSize"] = 4.5; }},
        {"float out of range", [](Json& j) { j["sorts"][0]["find"] = 1e300; }},
        {"not an object", [](Json& j) { j = Json::array(); }},
    };
    for (const auto& c : cases) {
        Json json = validJson();
        c.change(json);
        EXPECT_FALSE(decode(json)) << c.name;
    }
    // Broken JSON gives an empty result as well; no exception reaches the caller.
    EXPECT_FALSE(RefinementLayout::decode("{"));
    Json integral = validJson();
    // A number written as 8.0 has no fraction and is accepted as the integer 8, while 4.5 above is
    // refused.
    integral["cellSize"] = 8.0;
    ASSERT_TRUE(decode(integral));
    EXPECT_EQ(decode(integral)->cellSize, 8);
}

TEST(RefinementLayoutTest, Validity) {
    struct Case {
        const char* name;
        std::function<void(RefinementLayout&)> change;
        bool valid;
    };
    // Within a sort the times must rise strictly: send equal to land is refused. Between sorts
    // equality is allowed: the second may be found at 0.5, exactly when the first is filed, but
    // not at 0.49. Cell sizes are powers of two from 4 to 256, so 48 fails although it lies in
    // range. Nine bins pass and ten do not.
    const Case cases[] = {
        {"as made", [](RefinementLayout&) {}, true},
        {"three sorts", [](RefinementLayout& l) { l.sorts.push_back(l.sorts[1]); }, false},
        {"one sort", [](RefinementLayout& l) { l.sorts.pop_back(); }, false},
        {"cellSize 48", [](RefinementLayout& l) { l.cellSize = 48; }, false},
        {"cellSize 512", [](RefinementLayout& l) { l.cellSize = 512; }, false},
        {"cellSize 2", [](RefinementLayout& l) { l.cellSize = 2; }, false},
        {"cellSize 256", [](RefinementLayout& l) { l.cellSize = 256; }, true},
        {"filed 0.5, found 0.5", [](RefinementLayout& l) { l.sorts[1].find = 0.5f; }, true},
        {"found 0.49", [](RefinementLayout& l) { l.sorts[1].find = 0.49f; }, false},
        {"aspect 0", [](RefinementLayout& l) { l.aspect = 0; }, false},
        {"duration infinite", [](RefinementLayout& l) { l.duration = INFINITY; }, false},
        {"idle negative", [](RefinementLayout& l) { l.idleDuration = -1; }, false},
        {"phosphor 0", [](RefinementLayout& l) { l.phosphors[1] = 0; }, false},
        {"one bin", [](RefinementLayout& l) { l.bins.pop_back(); }, false},
        {"ten bins", [](RefinementLayout& l) { l.bins.resize(10, l.bins[0]); }, false},
        {"nine bins", [](RefinementLayout& l) { l.bins.resize(9, l.bins[0]); }, true},
        {"empty bin", [](RefinementLayout& l) { l.bins[0][2] = l.bins[0][0]; }, false},
        {"bin past 1", [](RefinementLayout& l) { l.bins[1][2] = 1.01f; }, false},
        {"times out of order", [](RefinementLayout& l) { l.sorts[0].send = l.sorts[0].land; }, false},
        {"find at 0", [](RefinementLayout& l) { l.sorts[0].find = 0; }, false},
        {"filed past 1", [](RefinementLayout& l) { l.sorts[1].filed = 1.01f; }, false},
        {"bin index past the bins", [](RefinementLayout& l) { l.sorts[0].bin = 2; }, false},
        {"negative bin", [](RefinementLayout& l) { l.sorts[0].bin = -1; }, false},
        {"no cells", [](RefinementLayout& l) { l.sorts[1].cells.clear(); }, false},
        {"cell outside", [](RefinementLayout& l) { l.sorts[1].cells[0].y = 1.2f; }, false},
    };
    for (const auto& c : cases) {
        // A fresh layout for each case keeps one change from affecting the next.
        auto layout = validLayout();
        c.change(layout);
        EXPECT_EQ(layout.isValid(), c.valid) << c.name;
    }
}

TEST(RefinementLayoutTest, BinAtAPointTakesTheFirstOnSharedEdges) {
    const auto layout = validLayout();
    // The point lies on the right edge of bin 0 and the left edge of bin 1. Edges belong to a bin,
    // so both contain it and the lower index wins.
    EXPECT_EQ(layout.bin({0.5f, 0.9f}), 0);  // the shared edge
    EXPECT_EQ(layout.bin({0.7f, 0.9f}), 1);
    EXPECT_EQ(layout.bin({1.0f, 1.0f}), 1);
    EXPECT_EQ(layout.bin({0.0f, 0.8f}), 0);
    // Both bins start at y = 0.8, so a point at 0.5 is in neither and the result is empty rather
    // than a nearest bin.
    EXPECT_EQ(layout.bin({0.3f, 0.5f}), std::nullopt);
}

TEST(RefinementLayoutTest, ClicksHitWithinTheClickDistances) {
    RefinementLayout::Sort sort{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0, {{0.5f, 0.5f}, {0.7f, 0.5f}}};
    struct Case {
        std::vector<LayoutPoint> points;
        bool hit;
    };
    // A click may miss a cell by about 0.018 across and 0.031 down, with the axes tested
    // separately: the second case is close to both limits at once and still hits. The scribble
    // starts 0.01 from the cell at (0.7, 0.5) on both axes. The drag is 0.3 wide, too long for a
    // click, and has too few points for a lasso.
    const Case cases[] = {
        {{{0.5f, 0.5f}}, true},
        {{{0.5f + 0.0179f, 0.5f + 0.0309f}}, true},
        {{{0.5f + 0.0181f, 0.5f}}, false},
        {{{0.5f, 0.5f - 0.0311f}}, false},
        {{{0.71f, 0.51f}, {0.712f, 0.515f}, {0.715f, 0.52f}}, true},  // a tiny scribble is a click at its first point
        {{{0.45f, 0.5f}, {0.75f, 0.5f}}, false},                       // a drag longer than a click
        {{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(sort.containsSelection(c.points), c.hit);
    RefinementLayout::Sort empty = sort;
    empty.cells.clear();
    // With no cells there is nothing to hit, so even a plain click selects nothing.
    EXPECT_FALSE(empty.containsSelection({{0.5f, 0.5f}}));
}

// Gives the four corners without repeating the first, so the selection test has to close the
// outline itself.
std::vector<LayoutPoint> rectangle(float minX, float minY, float maxX, float maxY) {
    return {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
}

TEST(RefinementLayoutTest, LassosMustEncloseAllButOneCell) {
    // Five cells in a row at y = 0.3, from x = 0.3 to 0.7. One may be left out, so four must be
    // inside, and the stroke may not reach too far beyond the row either.
    RefinementLayout::Sort sort{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0,
                                {{0.3f, 0.3f}, {0.4f, 0.3f}, {0.5f, 0.3f}, {0.6f, 0.3f}, {0.7f, 0.3f}}};
    EXPECT_TRUE(sort.containsSelection(rectangle(0.25f, 0.25f, 0.75f, 0.35f)));   // all five
    EXPECT_TRUE(sort.containsSelection(rectangle(0.25f, 0.25f, 0.65f, 0.35f)));   // four of five
    EXPECT_FALSE(sort.containsSelection(rectangle(0.25f, 0.25f, 0.55f, 0.35f)));  // three of five
    // The cells begin at x = 0.3 and the stroke at 0.19. It encloses all five but reaches too far
    // out, so a huge loop around everything does not count.
    EXPECT_FALSE(sort.containsSelection(rectangle(0.19f, 0.25f, 0.75f, 0.35f)));  // 0.11 out on the left
    EXPECT_FALSE(sort.containsSelection(rectangle(0.25f, 0.25f, 0.81f, 0.35f)));  // 0.11 out on the right
    EXPECT_TRUE(sort.containsSelection(rectangle(0.25f, 0.19f, 0.75f, 0.41f)));   // 0.11 out vertically: allowed
    EXPECT_FALSE(sort.containsSelection(rectangle(0.25f, 0.17f, 0.75f, 0.35f)));  // 0.13 above
    EXPECT_FALSE(sort.containsSelection({{0.25f, 0.25f}, {0.75f, 0.35f}}));       // two points, not a click
    // A concave stroke: the even-odd rule leaves out the cells in its notch.
    const std::vector<LayoutPoint> notch = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.35f}, {0.55f, 0.35f},
                                            {0.55f, 0.28f}, {0.45f, 0.28f}, {0.45f, 0.35f}, {0.25f, 0.35f}};
    // From the cell at (0.5, 0.3) a line to the right crosses the edges at x = 0.55 and x = 0.75.
    // Two crossings are even, so it is outside. From 0.4 it crosses 0.45, 0.55 and 0.75, which is
    // odd, so that cell is inside.
    EXPECT_TRUE(sort.containsSelection(notch));  // 0.5 is left out: four of five
    RefinementLayout::Sort single{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0, {{0.5f, 0.5f}}};
    EXPECT_TRUE(single.containsSelection(rectangle(0.45f, 0.45f, 0.55f, 0.55f)));
    // Leaving out one cell of one would allow an empty lasso. This stroke ends at x = 0.49, short
    // of the cell at 0.5, and is refused, so at least one cell has to be inside.
    EXPECT_FALSE(single.containsSelection(rectangle(0.45f, 0.45f, 0.49f, 0.55f)));
}

TEST(RefinementSessionTest, AdvanceMovesOnlyWhileFiling) {
    const auto layout = validLayout();  // duration 20 s
    auto session = RefinementSession::start(layout);
    // A session starts waiting at the first sort's find time, 0.1, and not at 0.
    EXPECT_EQ(session, (RefinementSession{Step::finding, 0, 0.1f, false}));
    for (Step step : {Step::finding, Step::choosing, Step::complete}) {
        RefinementSession s{step, 0, 0.3f, false};
        // Five seconds would be 0.25 of the duration, but these steps wait for the viewer or are
        // over, so nothing changes.
        s.advance(5, layout);
        EXPECT_EQ(s, (RefinementSession{step, 0, 0.3f, false}));
    }
    RefinementSession filing{Step::filing, 0, 0.3f, true};
    // Negative time is ignored, so progress cannot run backwards.
    filing.advance(-2, layout);
    EXPECT_EQ(filing.progress, 0.3f);
    // 2 s of the 20 s duration are 0.1 of progress.
    filing.advance(2, layout);  // 0.1 on
    EXPECT_FLOAT_EQ(filing.progress, 0.4f);
    EXPECT_EQ(filing.step, Step::filing);
    // 100 s would add 5. Progress stops at the second sort's find, 0.6, and the session goes back
    // to finding with index 1, so a long pause between frames cannot skip a sort.
    filing.advance(100, layout);  // held at the next group's find
    EXPECT_EQ(filing.progress, 0.6f);
    EXPECT_EQ(filing.step, Step::finding);
    EXPECT_EQ(filing.index, 1);
    RefinementSession last{Step::filing, 1, 0.95f, false};
    // 0.5 s of 20 s is 0.025, which takes 0.95 to 0.975.
    last.advance(0.5, layout);
    EXPECT_FLOAT_EQ(last.progress, 0.975f);
    last.advance(10, layout);
    // After the last sort there is no find to stop at. Progress is held at 1, the step becomes
    // complete and the index stays on the last sort.
    EXPECT_EQ(last, (RefinementSession{Step::complete, 1, 1.0f, false}));
}

// A valid scene file: V vertices, the given indices, aperture levels filled with their level number.
collection::SceneFile sceneFile(const RefinementLayout& layout = validLayout()) {
    collection::SceneFile file;
    file.layoutJson = collection::layoutJson(layout);
    file.vertexCount = 4;
    // Two triangles over the four vertices; the largest index is 3, one below the vertex count.
    file.indices = {0, 1, 2, 2, 1, 3};
    file.partCount = 2;
    file.poseCount = 3;
    file.idleFrameCount = 5;
    // A vertex takes 20 bytes.
    for (uint32_t i = 0; i < 4 * 20; ++i) file.vertices.push_back(uint8_t(i));
    int level = 0;
    // Halves the side from the cell size down to 1, so a size of 4 gives the levels 4, 2 and 1.
    // The number of levels therefore follows from the layout.
    for (int side = layout.cellSize; side >= 1; side /= 2, ++level) {
        collection::Bytes pixels(std::size_t(side) * side * 4);
        // The level sets the base value and i % 4 the colour channel, so both a swapped level and
        // a swapped channel would show when read back.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(level * 40 + i % 4);
        file.apertureLevels.push_back(pixels);
    }
    return file;
}

// Writes in the host's byte order and checks no bounds; the offset and three more bytes must
// exist.
void put32(Bytes& b, std::size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

TEST(RefinementSceneTest, ReaderRules) {
    const Bytes good = collection::writeScene(sceneFile());
    const auto data = RefinementSceneData::read(good);
    ASSERT_TRUE(data);
    // S = 4: 4 × 4 + 2 × 2 + 1 × 1 pixels.
    std::size_t aperture = 0;
    // At four bytes a pixel, 16 + 4 + 1 pixels make 84 bytes.
    for (const auto& level : data->apertureLevels) aperture += level.size();
    EXPECT_EQ(aperture, 84u);
    EXPECT_EQ(data->apertureLevels.size(), 3u);
    EXPECT_EQ(data->vertices.size(), 80u);
    // Two parts in three poses, 32 bytes each.
    EXPECT_EQ(data->poses.size(), 2u * 3 * 32);
    // Two parts in five idle frames, 4 bytes each.
    EXPECT_EQ(data->offsets.size(), 2u * 5 * 4);

    // The JSON has no fixed length, so anything stored behind it is found from j. The header is 28
    // bytes, seven values of four: magic, J, V, I, F, P and O. The last of the six indices is at
    // 28 + j + 80 + 4 × 5.
    const std::size_t j = sceneFile().layoutJson.size();
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
    };
    const Case cases[] = {
        {"wrong magic", [](Bytes& b) { b[3] = '2'; }},
        {"one byte more", [](Bytes& b) { b.push_back(0); }},
        {"one byte less", [](Bytes& b) { b.pop_back(); }},
        {"27 bytes", [](Bytes& b) { b.resize(27); }},
        {"J = 0", [](Bytes& b) { put32(b, 4, 0); }},
        {"J = 65537", [](Bytes& b) { put32(b, 4, 65537); }},
        {"J past the end", [](Bytes& b) { b.resize(40); }},
        {"V = 2", [](Bytes& b) { put32(b, 8, 2); }},
        {"V = 1000001", [](Bytes& b) { put32(b, 8, 1000001); }},
        {"I = 4", [](Bytes& b) { put32(b, 12, 4); }},
        {"I = 3000003", [](Bytes& b) { put32(b, 12, 3000003); }},
        {"F = 0", [](Bytes& b) { put32(b, 16, 0); }},
        {"F = 4097", [](Bytes& b) { put32(b, 16, 4097); }},
        {"P = 1", [](Bytes& b) { put32(b, 20, 1); }},
        {"O = 1025", [](Bytes& b) { put32(b, 24, 1025); }},
        {"index = V", [j](Bytes& b) { put32(b, 28 + j + 80 + 4 * 5, 4); }},
        {"layout not JSON", [](Bytes& b) { b[28] = '!'; }},
    };
    for (const auto& c : cases) {
        Bytes bytes = good;
        c.change(bytes);
        EXPECT_FALSE(RefinementSceneData::read(bytes)) << c.name;
    }
    Bytes lastIndex = good;
    // The same index set to V - 1 = 3 is accepted, so the limit is exactly the vertex count.
    put32(lastIndex, 28 + j + 80 + 4 * 5, 3);
    EXPECT_TRUE(RefinementSceneData::read(lastIndex));

    // An invalid layout, and a "bins" entry of three values, are refused with every length right.
    auto invalid = validLayout();
    // The text is well-formed and has all its keys; the second sort is merely found before the
    // first is filed at 0.5. The reader thus has to check validity as well as decode.
    invalid.sorts[1].find = 0.49f;
    EXPECT_FALSE(RefinementSceneData::read(collection::writeScene(sceneFile(invalid))));
    auto threeValues = sceneFile();
    Json json = Json::parse(threeValues.layoutJson);
    json["bins"][1] = {0.5, 0.8, 1.0};
    threeValues.layoutJson = json.dump();
    EXPECT_FALSE(RefinementSceneData::read(collection::writeScene(threeValues)));
    // The aperture follows the layout's cell size.
    auto larger = validLayout();
    larger.cellSize = 16;
    EXPECT_TRUE(RefinementSceneData::read(collection::writeScene(sceneFile(larger))));
    auto mismatch = sceneFile(larger);
    // A cell size of 16 needs five levels. Without the 1 × 1 level the file is four bytes short.
    mismatch.apertureLevels.pop_back();
    EXPECT_FALSE(RefinementSceneData::read(collection::writeScene(mismatch)));
}

TEST(RefinementSceneTest, DrawBindings) {
    auto device = gpu::Device::makeRecording();
    const Bytes bytes = collection::writeScene(sceneFile());
    auto scene = RefinementScene::make(*device, *RefinementSceneData::read(bytes));
    ASSERT_TRUE(scene);
    // The recorded lines name resources by label, so the labels must be set before the draw.
    scene->vertices->setLabel("vertices");
    scene->indices->setLabel("indices");
    scene->poses->setLabel("poses");
    scene->offsets->setLabel("offsets");
    scene->aperture->setLabel("aperture");
    // Parts, poses and idle frames; the fourth slot stays 0 here and is filled at draw time from
    // the last argument of draw().
    EXPECT_EQ(scene->counts, (std::array<uint32_t, 4>{2, 3, 5, 0}));
    EXPECT_EQ(scene->indexCount, 6u);
    // Each pair is a sort's send and filed times, 0.3 to 0.5 and 0.8 to 1.0.
    EXPECT_EQ(scene->flights, (std::vector<std::vector<float>>{{0.3f, 0.5f}, {0.8f, 1.0f}}));
    EXPECT_EQ(scene->aperture->pixelFormat(), gpu::PixelFormat::RGBA8Unorm);
    // A 4 × 4 aperture has the levels 4, 2 and 1.
    EXPECT_EQ(scene->aperture->mipmapLevelCount(), 3u);

    // Without a clock: scene time = progress × 20 s, idle loop of 4 s; a target twice as wide as the layout.
    const auto lines = test::recordPass(
        *device, [&](gpu::RenderEncoder& encoder) { scene->draw(encoder, 0.25f, 3.2f, nullptr, true); });
    // The pose is (3 - 1) × 0.25 = 0.5. Scene time is 0.25 × 20 = 5 s, 1 s into the second idle
    // loop, so the idle frame is 4 × 1 / 4 = 1. The layout's aspect of 1.6 over the target's 3.2
    // gives the horizontal fit 0.5. Integers show as tiny floats because the log prints raw bytes:
    // 2 is 2.8e-45, rounded to 3e-45.
    const std::vector<std::string> expected{
        "vertexBuffer 1 vertices 0",
        "vertexBuffer 2 poses 0",
        "vertexBuffer 3 offsets 0",
        "vertexBytes 4 16 0.5 0.5 0.5 1",  // (P-1)p, reaches = p, (O-1) × (5 mod 4) / 4
        "vertexBytes 5 16 3e-45 4e-45 7e-45 1e-45",  // (2, 3, 5, 1) as integers
        "vertexBytes 6 16 0.5 1 0.5 2",
        "fragmentTexture 7 aperture",
        "drawIndexed triangle 6 u32 indices 0 1",
    };
    EXPECT_EQ(lines, expected);

    // With a clock: its elapsed time and reaches, and the feed recorded.
    LiveEffectClock clock(FoldStyle::Case::agent, 10);
    // The clock began at 10, so 3 s have passed. That elapsed time drives the idle loop instead of
    // progress × duration.
    clock.now = 13;
    const auto clocked = test::recordPass(
        *device, [&](gpu::RenderEncoder& encoder) { scene->draw(encoder, 0.25f, 1.0f, &clock, false); });
    // The checks below read lines by position, so a wrong count has to stop the test here.
    ASSERT_EQ(clocked.size(), 8u);
    EXPECT_EQ(clocked[3], "vertexBytes 4 16 0.5 0.5 0.5 3");  // 3 s into the 4 s idle loop
    EXPECT_EQ(clocked[4], "vertexBytes 5 16 3e-45 4e-45 7e-45 0");
    // The target is now narrower than the layout, so the fit moves to the other axis: 1.0 / 1.6 =
    // 0.625, with the horizontal fit at 1.
    EXPECT_EQ(clocked[5], "vertexBytes 6 16 1 0.625 0.5 2");
    ASSERT_TRUE(clock.lastFeed);
    EXPECT_EQ(clock.lastFeed->progress, 0.25f);
    // The feed stores the clock's own time, 13, and not the 3 s elapsed.
    EXPECT_EQ(clock.lastFeed->time, 13);
}

// Lavapipe: every aperture level arrives as stored.
TEST(RefinementSceneGpuTest, ApertureLevelsReadBack) {
    // Drops messages left by earlier tests, so any found at the end belong to this one.
    gpu::validation::clear();
    const auto device = gpu::Device::systemDefault();
    ASSERT_TRUE(device) << "no Vulkan device";
    auto layout = validLayout();
    // 32 gives six levels, 32 down to 1, which includes rows of just 8 and 4 bytes where a wrong
    // row length in the upload would show.
    layout.cellSize = 32;
    const auto file = sceneFile(layout);
    const Bytes bytes = collection::writeScene(file);
    const auto scene = RefinementScene::make(*device, *RefinementSceneData::read(bytes));
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->aperture->mipmapLevelCount(), 6u);
    uint32_t side = 32;
    // The side halves together with the level, so the read region always matches the size of that
    // level.
    for (uint32_t level = 0; level < 6; ++level, side /= 2) {
        Bytes pixels(std::size_t(side) * side * 4);
        ASSERT_TRUE(scene->aperture->getBytes(pixels.data(), side * 4, gpu::Region::make2D(0, 0, side, side), level));
        EXPECT_EQ(pixels, file.apertureLevels[level]) << level;
    }
    EXPECT_EQ(std::memcmp(scene->vertices->contents(), file.vertices.data(), 80), 0);
    // Each validation message fails the test by itself, even when all the bytes came back right.
    for (const auto& message : gpu::validation::messages()) ADD_FAILURE() << "Vulkan validation: " << message;
}

}  // namespace
}  // namespace snoozle
