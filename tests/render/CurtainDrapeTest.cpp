/*
 * Checks that a curtain rig is read from XML and binary property lists, refused when it breaks a
 * rule, and turned into a texture, and that the sway built on its two modes acts like a damped
 * spring. The helpers make the input in memory: Rig prints an XML file with replaceable parts,
 * BinaryPlist assembles a binary one object by object, and bytesOf hands either to the reader. The
 * sway tests need no file; they feed positions and times to CurtainSway, its Oscillator or
 * LiveEffectClock. The texture tests upload the displacement bytes and read them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>

#include "gpu/RecordingDevice.h"
#include "render/CurtainDrape.h"
#include "render/EffectMotion.h"
#include "render/PropertyList.h"
#include "tests/support/TempDir.h"

using namespace snoozle;

namespace {

// The span points into the string and owns nothing, so a temporary string may be passed only
// within the expression that reads it.
std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Packs three bytes into 24 bits and prints them as four characters; a last group of one or two
// bytes is filled up with two or one '='. The 96 bytes of the default rig give 128 characters, so
// the break after the 76th falls inside the data and the reader has to skip whitespace there.
std::string base64(const std::vector<uint8_t>& data) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        uint32_t v = uint32_t(data[i]) << 16;
        if (i + 1 < data.size()) v |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < data.size()) v |= data[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < data.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < data.size() ? alphabet[v & 63] : '=';
        if (out.size() % 77 == 76) out += "\n\t";
    }
    return out;
}

// The parts are whole elements, tags included, so a test can swap the type as well as the value,
// such as a real where an integer belongs.
struct Rig {
    std::string columns = "<integer>4</integer>";
    std::string rows = "<integer>3</integer>";
    std::string hemPeriod = "<real>0.9</real>";
    std::string hemDamping = "<real>0.2</real>";
    std::string pleatDamping = "<real>0.35</real>";
    // Four columns by three rows at 8 bytes a cell, 96 in all. It does not follow columns and
    // rows, so a test that changes those must set it too, or the size check alone would refuse the
    // rig.
    std::size_t dataBytes = 4 * 8 * 3;
    bool withPleats = true;

    // Besides the keys the rig needs, the text holds things a reader must get past: a DOCTYPE, a
    // comment, an escaped ampersand, an integer where the result is a real, an exponent and
    // unrelated keys.
    std::string xml() const {
        std::vector<uint8_t> data(dataBytes);
        // Neighbouring bytes differ, so shifted data would show. Values wrap at 256: byte 5 is 35,
        // byte 37 is 259 - 256 = 3.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
        std::string s =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n<dict>\n"
            "\t<key>columns</key>" + columns + "\n\t<key>rows</key>" + rows +
            "\n\t<!-- the two modes -->\n"
            "\t<key>hem</key><dict><key>period</key>" + hemPeriod + "<key>dampingRatio</key>" + hemDamping +
            "<key>excursion</key><real>0.05</real><key>note</key><string>a &amp; b</string></dict>\n";
        if (withPleats)
            s += "\t<key>pleats</key><dict><key>period</key><integer>1</integer><key>dampingRatio</key>" +
                 pleatDamping + "<key>excursion</key><real>3e-2</real></dict>\n";
        s += "\t<key>displacements</key><data>\n\t" + base64(data) + "\n\t</data>\n"
             "\t<key>extra</key><array><true/><false/><date>2024-05-01T12:00:00Z</date></array>\n"
             "</dict>\n</plist>\n";
        return s;
    }
};

// A minimal binary property-list writer: 4-byte offsets, 1-byte references.
class BinaryPlist {
public:
    // Marker 0x13 stands for an integer of 2^3 = 8 bytes, highest byte first. Like the other
    // builders, it returns the object's index, which is what a dictionary stores as a reference.
    int integer(int64_t v) {
        std::string o(1, char(0x13));
        for (int i = 7; i >= 0; --i) o += char((uint64_t(v) >> (8 * i)) & 0xFF);
        return add(o);
    }
    int real(double d) {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        std::string o(1, char(0x23));
        for (int i = 7; i >= 0; --i) o += char((u >> (8 * i)) & 0xFF);
        return add(o);
    }
    int string(const std::string& s) { return add(sized(0x50, s.size()) + s); }
    int data(const std::vector<uint8_t>& d) { return add(sized(0x40, d.size()) + std::string(d.begin(), d.end())); }
    // The key references come first, then the value references in the same order. Each takes one
    // byte, so indices must stay below 256, and children must be added before their dictionary
    // because their indices are needed here.
    int dict(const std::vector<std::pair<int, int>>& entries) {
        std::string o = sized(0xD0, entries.size());
        for (auto& e : entries) o += char(e.first);
        for (auto& e : entries) o += char(e.second);
        return add(o);
    }
    // Lays out header, objects, offset table and trailer, noting where each object starts. Offsets
    // count from the start of the file, so the first object is at 8, right after the header.
    std::string finish(int top) const {
        std::string out = "bplist00";
        std::vector<uint32_t> offsets;
        for (auto& o : objects_) {
            offsets.push_back(uint32_t(out.size()));
            out += o;
        }
        const uint64_t table = out.size();
        for (uint32_t off : offsets)
            for (int i = 3; i >= 0; --i) out += char((off >> (8 * i)) & 0xFF);
        // Byte 6 of the trailer gives the size of an offset and byte 7 that of a reference. Three
        // big-endian 8-byte numbers follow: object count, index of the top object and position of
        // the offset table.
        std::string trailer(32, '\0');
        trailer[6] = 4;
        trailer[7] = 1;
        auto put = [&](int at, uint64_t v) {
            for (int i = 0; i < 8; ++i) trailer[at + i] = char((v >> (8 * (7 - i))) & 0xFF);
        };
        put(8, objects_.size());
        put(16, uint64_t(top));
        put(24, table);
        return out + trailer;
    }
    // Open to tests so that they can push raw bytes; an object's position here is its reference
    // number.
    std::vector<std::string> objects_;

private:
    // A count below 15 fits in the low half of the marker; otherwise that half is 0xF and a 4-byte
    // integer object follows. The 13 characters of "displacements" give 0x5D, while 32 data bytes
    // give 0x4F 0x12 00 00 00 20.
    static std::string sized(int marker, std::size_t n) {
        if (n < 15) return std::string(1, char(marker | int(n)));
        std::string o(1, char(marker | 0x0F));
        o += char(0x12);
        for (int i = 3; i >= 0; --i) o += char((n >> (8 * i)) & 0xFF);
        return o;
    }
    int add(std::string o) {
        objects_.push_back(std::move(o));
        return int(objects_.size() - 1);
    }
};

// Two columns by two rows need 2 * 8 * 2 = 32 data bytes; any other dataBytes makes a well-formed
// file with a rig of the wrong size. Key names are stored again for each mode, giving 23 objects,
// which one-byte references can still address.
std::string binaryRig(std::size_t dataBytes = 2 * 8 * 2) {
    BinaryPlist p;
    auto mode = [&](double period, double damping, double excursion) {
        return p.dict({{p.string("period"), p.real(period)},
                       {p.string("dampingRatio"), p.real(damping)},
                       {p.string("excursion"), p.real(excursion)}});
    };
    const int hem = mode(0.8, 0.25, 0.04);
    const int pleats = mode(0.5, 0.4, 0.02);
    const int top = p.dict({{p.string("columns"), p.integer(2)},
                            {p.string("rows"), p.integer(2)},
                            {p.string("hem"), hem},
                            {p.string("pleats"), pleats},
                            {p.string("displacements"), p.data(std::vector<uint8_t>(dataBytes, 0x3C))}});
    return p.finish(top);
}

}  // namespace

// The doubles are compared exactly, so text such as 0.9 or 3e-2 must be rounded to the same value
// as the C++ literal.
TEST(CurtainDrapeTest, ReadsXmlRig) {
    const auto rig = CurtainDrape::read(bytesOf(Rig{}.xml()));
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->columns, 4);
    EXPECT_EQ(rig->rows, 3);
    EXPECT_EQ(rig->hem.period, 0.9);
    EXPECT_EQ(rig->hem.dampingRatio, 0.2);
    EXPECT_EQ(rig->hem.excursion, 0.05);
    EXPECT_EQ(rig->pleats.period, 1.0);
    EXPECT_EQ(rig->pleats.excursion, 0.03);
    ASSERT_EQ(rig->displacements.size(), 96u);
    EXPECT_EQ(rig->displacements[5], uint8_t(35));
}

TEST(CurtainDrapeTest, ReadsBinaryRig) {
    const auto rig = CurtainDrape::read(bytesOf(binaryRig()));
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->columns, 2);
    EXPECT_EQ(rig->hem.dampingRatio, 0.25);
    EXPECT_EQ(rig->pleats.period, 0.5);
    EXPECT_EQ(rig->displacements, std::vector<uint8_t>(32, 0x3C));
    // The file itself is intact; it is refused because 31 bytes cannot fill a 2 by 2 field.
    EXPECT_FALSE(CurtainDrape::read(bytesOf(binaryRig(31))));
}

TEST(CurtainDrapeTest, RejectsRuleBreaks) {
    struct Case {
        const char* name;
        Rig rig;
        bool accepted;
    };
    auto with = [](auto change) {
        Rig r;
        change(r);
        return r;
    };
    // Cases that change a dimension mostly resize the data to match, so that only the limit can
    // decide: 513 columns come with 513 * 8 * 3 bytes. Columns must lie in 2 to 512, damping
    // strictly between 0 and 1, and the period must be positive and finite. The huge number does
    // not fit in 64 bits and must not wrap into the valid range.
    const Case cases[] = {
        {"columns 1", with([](Rig& r) { r.columns = "<integer>1</integer>"; r.dataBytes = 1 * 8 * 3; }), false},
        {"columns 513", with([](Rig& r) { r.columns = "<integer>513</integer>"; r.dataBytes = 513 * 8 * 3; }), false},
        {"columns 2", with([](Rig& r) { r.columns = "<integer>2</integer>"; r.dataBytes = 2 * 8 * 3; }), true},
        {"columns 512", with([](Rig& r) { r.columns = "<integer>512</integer>"; r.dataBytes = 512 * 8 * 3; }), true},
        {"rows 513", with([](Rig& r) { r.rows = "<integer>513</integer>"; r.dataBytes = 4 * 8 * 513; }), false},
        {"columns as real", with([](Rig& r) { r.columns = "<real>4</real>"; }), false},
        {"damping 0", with([](Rig& r) { r.hemDamping = "<real>0</real>"; }), false},
        {"damping 1", with([](Rig& r) { r.pleatDamping = "<real>1</real>"; }), false},
        {"period 0", with([](Rig& r) { r.hemPeriod = "<real>0</real>"; }), false},
        {"period infinite", with([](Rig& r) { r.hemPeriod = "<real>+infinity</real>"; }), false},
        {"period nan", with([](Rig& r) { r.hemPeriod = "<real>nan</real>"; }), false},
        {"period text", with([](Rig& r) { r.hemPeriod = "<string>0.9</string>"; }), false},
        {"one byte short", with([](Rig& r) { r.dataBytes -= 1; }), false},
        {"one byte long", with([](Rig& r) { r.dataBytes += 1; }), false},
        {"no pleats", with([](Rig& r) { r.withPleats = false; }), false},
        {"huge columns", with([](Rig& r) { r.columns = "<integer>99999999999999999999</integer>"; }), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CurtainDrape::read(bytesOf(c.rig.xml())).has_value(), c.accepted) << c.name;
    }
}

TEST(CurtainDrapeTest, RejectsMalformedFiles) {
    const std::string good = Rig{}.xml();
    EXPECT_FALSE(CurtainDrape::read(bytesOf("")));
    EXPECT_FALSE(CurtainDrape::read(bytesOf("<")));
    EXPECT_FALSE(CurtainDrape::read(bytesOf(good.substr(0, good.size() / 2))));
    EXPECT_FALSE(CurtainDrape::read(bytesOf(good + "<dict/>")));
    const std::string bin = binaryRig();
    // Losing one byte at the end shifts the trailer, which is located from the end of the file;
    // nine bytes leave the header and a single marker.
    EXPECT_FALSE(CurtainDrape::read(bytesOf(bin.substr(0, bin.size() - 1))));
    EXPECT_FALSE(CurtainDrape::read(bytesOf(bin.substr(0, 9))));

    // A top-level array, and a dictionary that holds itself.
    EXPECT_FALSE(CurtainDrape::read(bytesOf("<plist><array/></plist>")));
    BinaryPlist cyclic;
    // One entry whose key is object 1 and whose value is object 0, the dictionary itself. The
    // explicit length 3 keeps the final zero byte, which would otherwise end the string.
    cyclic.objects_.push_back(std::string("\xD1\x01\x00", 3));
    cyclic.objects_.push_back("\x51k");
    EXPECT_FALSE(PropertyList::decode(bytesOf(cyclic.finish(0))));

    // Deep nesting is refused, not recursed into.
    std::string deep = "<plist>";
    for (int i = 0; i < 10000; ++i) deep += "<array>";
    EXPECT_FALSE(PropertyList::decode(bytesOf(deep)));
}

TEST(CurtainDrapeTest, ReadsFromFile) {
    test::TempDir dir;
    const auto file = dir.path() / "curtain.plist";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before it is read.
    std::ofstream(file, std::ios::binary) << Rig{}.xml();
    EXPECT_TRUE(CurtainDrape::read(file));
    EXPECT_FALSE(CurtainDrape::read(dir.path() / "missing.plist"));
}

TEST(CurtainSwayTest, FirstStepAndSameTime) {
    const CurtainDrape::Mode hem{0.9, 0.2, 0.05}, pleats{0.6, 0.3, 0.03};
    CurtainSway sway;
    // The first step has no earlier position to take a speed from, so it returns zero offsets and
    // only records where the curtain is.
    EXPECT_EQ(sway.step(0.2, 1.0, hem, pleats), (std::array<float, 2>{0, 0}));
    ASSERT_TRUE(sway.previous);
    EXPECT_EQ(sway.previous->track, 0.2);
    const auto moved = sway.step(0.3, 1.1, hem, pleats);
    EXPECT_NE(moved[0], 0.0f);
    // A repeated time leaves no interval to divide by: the last offsets come back and the new
    // position 0.9 is ignored, so the next speed is still measured from 0.3.
    EXPECT_EQ(sway.step(0.9, 1.1, hem, pleats), moved);
    EXPECT_EQ(sway.previous->track, 0.3);
    EXPECT_TRUE(sway.isMoving());
}

// The offset is a lag behind the curtain, so it grows only while the two speeds differ; with both
// at 0.4 it has to stay zero.
TEST(CurtainSwayTest, ConstantSpeedHoldsNoOffset) {
    const CurtainDrape::Mode mode{0.9, 0.2, 0.05};
    CurtainSway::Oscillator o;
    o.velocity = 0.4;  // already carried at the curtain's speed
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(o.advance(mode, 0.4, 1.0 / 60), 0.0f, 1e-12);
}

TEST(CurtainSwayTest, DecaysWithTheDampedPeriodThenSnaps) {
    const CurtainDrape::Mode mode{0.8, 0.1, 0.05};
    const double omega = 2 * std::numbers::pi / mode.period;
    // The damping ratio is 0.1, hence 1 - 0.01 under the root. The damped period is slightly
    // longer than 0.8, and 200 steps cover exactly one.
    const double damped = mode.period / std::sqrt(1 - 0.01);
    CurtainSway::Oscillator o;
    o.offset = 0.01;
    const double x0 = o.offset;
    const double dt = damped / 200;
    for (int i = 0; i < 200; ++i) o.advance(mode, 0, dt);
    // After one damped period the offset is back in phase, shrunk by e^(−ζωT), plus the velocity term.
    const double expected = x0 * std::exp(-0.1 * omega * damped);
    // Starting at rest, the sine part is zero after a whole period and only the decay is left:
    // e^-0.631 is about 0.53, so 0.01 shrinks to about 0.0053.
    EXPECT_NEAR(o.offset, expected, 1e-9);
    // The bound is 100 damped periods. Decay alone would still leave a tiny nonzero value by then,
    // so reaching exactly zero proves the snap.
    for (int i = 0; i < 20000 && (o.offset != 0 || o.velocity != 0); ++i) o.advance(mode, 0, dt);
    EXPECT_EQ(o.offset, 0.0);
    EXPECT_EQ(o.velocity, 0.0);
    EXPECT_EQ(o.advance(mode, 0, dt), 0.0f);

    // The clock passes its own now to the sway, so now must be set before each call. The first
    // call only records a position, the second makes the cloth move.
    LiveEffectClock clock(FoldStyle::Case::curtainsV3, 0);
    const CurtainDrape::Mode pleats{0.6, 0.3, 0.03};
    clock.now = 0;
    clock.sway(0, mode, pleats);
    clock.now = 0.1;
    clock.sway(0.5f, mode, pleats);
    EXPECT_TRUE(clock.curtainSway().isMoving());
    // The track stays at 0.5 for nearly 200 seconds, long enough for both modes to come to rest.
    for (int i = 2; i < 2000; ++i) {
        clock.now = i * 0.1;
        clock.sway(0.5f, mode, pleats);
    }
    EXPECT_FALSE(clock.curtainSway().isMoving());
}

TEST(CurtainSwayTest, ExactStepDoesNotDependOnTheRate) {
    const CurtainDrape::Mode hem{0.9, 0.2, 0.05}, pleats{0.6, 0.3, 0.03};
    // Plays one second: the track runs from 0 to 1 in the first half and then holds. The rates
    // used are even, so a sample lands exactly on the bend at 0.5 s (step 15, 30 or 72) and no
    // step mixes the two speeds.
    auto run = [&](int hz) {
        CurtainSway sway;
        std::array<float, 2> w{};
        for (int i = 0; i <= hz; ++i) {
            const double t = double(i) / hz;
            w = sway.step(std::min(t / 0.5, 1.0), t, hem, pleats);
        }
        return w;
    };
    const auto base = run(60);
    for (int hz : {30, 144}) {
        const auto w = run(hz);
        EXPECT_NEAR(w[0], base[0], 1e-5);
        EXPECT_NEAR(w[1], base[1], 1e-5);
    }
}

TEST(CurtainDrapeTest, MakesTheFieldTexture) {
    auto device = gpu::Device::makeRecording();
    test::TempDir dir;
    const auto file = dir.path() / "curtains-v3.plist";
    std::ofstream(file, std::ios::binary) << Rig{}.xml();
    const auto drape = CurtainDrape::load(*device, file);
    ASSERT_TRUE(drape);
    ASSERT_TRUE(drape->field);
    EXPECT_EQ(drape->field->label(), "Weighted hem and pleat flex");
    EXPECT_EQ(drape->field->pixelFormat(), gpu::PixelFormat::RGBA16Float);
    EXPECT_EQ(drape->field->width(), 4u);
    EXPECT_EQ(drape->field->height(), 3u);
    EXPECT_EQ(drape->field->mipmapLevelCount(), 1u);
    EXPECT_EQ(drape->field->usage(), uint32_t(gpu::TextureUsageShaderRead));
    std::vector<uint8_t> back(96);
    // A row is 4 cells of 8 bytes, so the row pitch is 32 and three rows fill the 96 bytes.
    ASSERT_TRUE(drape->field->getBytes(back.data(), 32, gpu::Region::make2D(0, 0, 4, 3), 0));
    EXPECT_EQ(back, CurtainDrape::read(file)->displacements);
    EXPECT_EQ(drape->hem.period, 0.9);

    EXPECT_FALSE(CurtainDrape::load(*device, dir.path() / "missing.plist"));
}

// Repeats the round trip on a real device, where the upload and the read back go through the
// driver; without one the test is skipped.
TEST(CurtainDrapeTest, FieldTextureOnTheVulkanDevice) {
    auto device = gpu::Device::systemDefault();
    if (!device) GTEST_SKIP() << "no Vulkan device";
    const auto data = CurtainDrape::read(bytesOf(Rig{}.xml()));
    ASSERT_TRUE(data);
    const auto drape = CurtainDrape::make(*device, *data);
    ASSERT_TRUE(drape);
    std::vector<uint8_t> back(96);
    ASSERT_TRUE(drape->field->getBytes(back.data(), 32, gpu::Region::make2D(0, 0, 4, 3), 0));
    EXPECT_EQ(back, data->displacements);
}
