/*
 * Picks the faces of a rolling die and draws the animation that shows them. The four stage faces
 * of a roll become fill opacities, which are set on a player parsed from JSON text that is read
 * once per process. The item builds its player when first needed, drops it when the faces change
 * and reuses it while only the progress moves. Painting renders a frame into an image in device
 * pixels and draws that centred in the item.
 */
#include "ui/window/DiceRoll.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QRandomGenerator>

#include <rlottie.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "platform/Paths.h"

namespace snoozle::ui {

void DiceRoll::roll(const Pick& pick) {
    auto uniform = [&](int n) { return pick ? pick(n) : int(QRandomGenerator::system()->bounded(n)); };
    std::array<int, 4> next{faces[3], 0, 0, 0};
    for (int stage = 1; stage < 4; ++stage) {
        // Faces 1 to 6 except the previous stage's.
        int face = 1 + uniform(5);
        // Five draws cover the six faces without the previous one, because draws from that face
        // upward shift by one. After a 3, the draws 1, 2, 3, 4, 5 become 1, 2, 4, 5, 6, so no
        // redraw is needed.
        if (face >= next[stage - 1]) ++face;
        next[stage] = face;
    }
    faces = next;
    ++count;
}

std::vector<std::pair<std::string, float>> diceFaceOverrides(const DiceRoll& roll) {
    std::vector<std::pair<std::string, float>> overrides;
    overrides.reserve(24);
    for (int stage = 0; stage < 4; ++stage)
        for (int n = 1; n <= 6; ++n)
            // Every fill of the face layer: the animation library leaves layer opacities alone.
            overrides.emplace_back(std::string("Die.") + diceStageNames[stage] + ".Face " + std::to_string(n) + ".**",
                                   n == roll.faces[stage] ? 100.0f : 0.0f);
    return overrides;
}

QVariantList DiceRollState::faces() const {
    QVariantList list;
    for (int face : roll_.faces) list.push_back(face);
    return list;
}

void DiceRollState::roll() {
    roll_.roll();
    emit rolled();
}

namespace {

// The file's text, read once on first use; none when it is missing or cannot be read.
const std::optional<std::string>& diceFile() {
    // The static keeps a failure as well as a success: a file that appears after the first call is
    // not seen until the process restarts.
    static const std::optional<std::string> text = []() -> std::optional<std::string> {
        const auto file = platform::applicationResources() / "Included" / "Interface" / "dice-roll.json";
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A trial parse with the library's cache turned off. Text it rejects counts as a missing
        // file, so available() does not promise an animation that cannot be played.
        if (!rlottie::Animation::loadFromData(bytes, "dice-roll", "", false)) return std::nullopt;
        return bytes;
    }();
    return text;
}

// A player of the die showing `roll`'s faces. The library keeps the first value set on a keypath
// (and shares it through its cache), so every set of faces gets an uncached player of its own.
std::unique_ptr<rlottie::Animation> dicePlayer(const DiceRoll& roll) {
    const auto& text = diceFile();
    if (!text) return nullptr;
    auto animation = rlottie::Animation::loadFromData(*text, "dice-roll", "", false);
    if (!animation) return nullptr;
    for (const auto& [keypath, value] : diceFaceOverrides(roll))
        animation->setValue<rlottie::Property::FillOpacity>(keypath, value);
    return animation;
}

QImage renderFrame(rlottie::Animation* animation, double progress, int size) {
    // A QImage of size zero is null and has no pixels to hand to the renderer, so each side is at
    // least 1.
    QImage image(std::max(size, 1), std::max(size, 1), QImage::Format_ARGB32_Premultiplied);
    // QImage does not initialise its pixels; without this, a missing player would show whatever
    // the memory held.
    image.fill(Qt::transparent);
    if (!animation) return image;
    // The surface borrows the image's buffer, so the image must stay alive until the synchronous
    // render returns. Both sides use premultiplied ARGB, so no conversion is needed.
    rlottie::Surface surface(reinterpret_cast<std::uint32_t*>(image.bits()), size_t(image.width()),
                             size_t(image.height()), size_t(image.bytesPerLine()));
    animation->renderSync(animation->frameAtPos(progress), surface);
    return image;
}

}  // namespace

DiceAnimation::DiceAnimation(QQuickItem* parent) : QQuickPaintedItem(parent) {}

DiceAnimation::~DiceAnimation() = default;

QVariantList DiceAnimation::faces() const {
    QVariantList list;
    for (int face : faces_.faces) list.push_back(face);
    return list;
}

void DiceAnimation::setFaces(const QVariantList& faces) {
    if (faces.size() != 4) return;
    DiceRoll next = faces_;
    // An entry that does not convert to a number reads as 0 and becomes face 1.
    for (int i = 0; i < 4; ++i) next.faces[i] = std::clamp(faces[i].toInt(), 1, 6);
    if (next == faces_) return;
    faces_ = next;
    // The next paint() or duration() call builds a player for the new faces.
    player_.reset();
    emit facesChanged();
    update();
}

void DiceAnimation::setProgress(double progress) {
    // NaN never equals the stored progress, so it would signal a change on every call; non-finite
    // input becomes 1, the end of the roll.
    progress = std::clamp(std::isfinite(progress) ? progress : 1.0, 0.0, 1.0);
    if (progress == progress_) return;
    progress_ = progress;
    emit progressChanged();
    update();
}

bool DiceAnimation::available() const { return diceFile().has_value(); }

int DiceAnimation::duration() const {
    // May build the player inside a const method, which is why player_ is mutable; paint() then
    // uses the same one. The library reports seconds, so 1.25 becomes 1250.
    if (!player_) player_ = dicePlayer(faces_);
    return player_ ? int(std::lround(player_->duration() * 1000)) : 0;
}

QImage DiceAnimation::render(const DiceRoll& faces, double progress, int size) {
    return renderFrame(dicePlayer(faces).get(), progress, size);
}

void DiceAnimation::paint(QPainter* painter) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Counted in device pixels and rounded up: a side of 33.5 at ratio 1.5 is 50.25, so the frame
    // gets 51 pixels.
    const int side = int(std::ceil(std::min(width(), height()) * ratio));
    if (side <= 0) return;
    if (!player_) player_ = dicePlayer(faces_);
    QImage frame = renderFrame(player_.get(), progress_, side);
    frame.setDevicePixelRatio(ratio);
    // Back in item units, 51 pixels at ratio 1.5 are 34, slightly more than the item's 33.5.
    // Drawing at that size keeps one image pixel to one device pixel.
    const qreal s = side / ratio;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF((width() - s) / 2, (height() - s) / 2, s, s), frame);
}

}  // namespace snoozle::ui
