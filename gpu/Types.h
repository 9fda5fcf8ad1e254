/*
 * Gives the gpu code its common vocabulary: pixel formats, pass and pipeline options, and small
 * plain structs for rectangles, viewports and sizes. Apart from Region::make2D and the three
 * format functions, these are bare values with no behaviour; descriptors combine them and a device
 * decides which combinations it accepts.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace snoozle::gpu {

// Thrown by the constructors that can fail with a reason (libraries, pipelines).
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A new format also needs a case in bytesPerPixel and pixelFormatName, and a change to
// isDepthFormat if it holds depth. Without those cases it sizes to 0 bytes and prints as
// "Invalid".
enum class PixelFormat {
    Invalid,
    R8Unorm,
    R16Float,
    R32Float,
    RG16Float,
    RG32Float,
    RGBA8Unorm,
    RGBA8Unorm_sRGB,
    BGRA8Unorm,
    BGRA8Unorm_sRGB,
    RGBA16Float,
    RGBA32Float,
    Depth32Float,
};

// Bytes per pixel of a format (0 for Invalid).
std::size_t bytesPerPixel(PixelFormat format);
bool isDepthFormat(PixelFormat format);
// Returns a string literal, so the caller must not free it.
const char* pixelFormatName(PixelFormat format);

enum class TextureType { Type2D, Type2DMultisample };

// Bit set of TextureUsage values.
enum TextureUsage : uint32_t {
    TextureUsageUnknown = 0,
    TextureUsageShaderRead = 1u << 0,
    TextureUsageShaderWrite = 1u << 1,
    TextureUsageRenderTarget = 1u << 2,
};

enum class StorageMode { Shared, Private, Memoryless };

enum class LoadAction { DontCare, Load, Clear };
enum class StoreAction { DontCare, Store, MultisampleResolve, StoreAndMultisampleResolve };

enum class PrimitiveType { Triangle, TriangleStrip };
enum class IndexType { UInt16, UInt32 };

enum class CullMode { None, Front, Back };
enum class Winding { Clockwise, CounterClockwise };

enum class CompareFunction { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

enum class BlendFactor {
    Zero,
    One,
    SourceColor,
    OneMinusSourceColor,
    SourceAlpha,
    OneMinusSourceAlpha,
    DestinationColor,
    OneMinusDestinationColor,
    DestinationAlpha,
    OneMinusDestinationAlpha,
};
enum class BlendOperation { Add, Subtract, ReverseSubtract, Min, Max };

enum ColorWriteMask : uint32_t {
    ColorWriteMaskNone = 0,
    ColorWriteMaskRed = 1u << 0,
    ColorWriteMaskGreen = 1u << 1,
    ColorWriteMaskBlue = 1u << 2,
    ColorWriteMaskAlpha = 1u << 3,
    // The four channel bits together: 1 + 2 + 4 + 8 = 15.
    ColorWriteMaskAll = 0xF,
};

enum class SamplerFilter { Nearest, Linear };
enum class SamplerMipFilter { NotMipmapped, Nearest, Linear };
enum class SamplerAddressMode { ClampToEdge, Repeat, MirrorRepeat, ClampToZero };

enum class FunctionStage : uint32_t { Vertex = 0, Fragment = 1, Compute = 2 };

struct ClearColor {
    double red = 0, green = 0, blue = 0, alpha = 0;
};

// A rectangle of pixels, origin top-left.
struct Region {
    // These are unsigned 32-bit values, so x + width can wrap; widen to 64 bits before comparing
    // the sum with a texture's size.
    uint32_t x = 0, y = 0, width = 0, height = 0;
    static Region make2D(uint32_t x, uint32_t y, uint32_t width, uint32_t height) { return {x, y, width, height}; }
};

// A viewport in pixels, origin top-left (as the render pass's attachments are addressed).
struct Viewport {
    double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1;
};

struct ScissorRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

struct Size {
    // The default is 1, not 0, so Size{8} means 8 x 1 x 1 and an unset dimension leaves the
    // product unchanged.
    uint32_t width = 1, height = 1, depth = 1;
};

}  // namespace snoozle::gpu
