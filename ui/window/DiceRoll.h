#pragma once

#include <QObject>
#include <QQuickPaintedItem>
#include <QVariantList>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rlottie {
class Animation;
}

namespace snoozle::ui {

// The random-pick die: how often it rolled and the face of each stage of the last roll ("Start",
// "Roll 1", "Roll 2", "Final").
struct DiceRoll {
    // Uniform integer in [0, n).
    using Pick = std::function<int(int n)>;

    int count = 0;
    std::array<int, 4> faces{5, 3, 6, 5};

    // Starts from the last final face; every later stage differs from the one before it.
    // Without `pick`, the system's random generator.
    void roll(const Pick& pick = {});

    friend bool operator==(const DiceRoll&, const DiceRoll&) = default;
};

inline constexpr const char* diceStageNames[4] = {"Start", "Roll 1", "Roll 2", "Final"};

// The 24 face opacities of the die animation for `roll`: for each stage and face 1 to 6 the
// animation's keypath of that face and 100 for the stage's face, else 0.
std::vector<std::pair<std::string, float>> diceFaceOverrides(const DiceRoll& roll);

// A die in the gallery header, for QML ("DiceRollState"): starts at count 0, faces 5, 3, 6, 5.
class DiceRollState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY rolled)
    Q_PROPERTY(QVariantList faces READ faces NOTIFY rolled)
    Q_PROPERTY(int finalFace READ finalFace NOTIFY rolled)

public:
    using QObject::QObject;

    int count() const { return roll_.count; }
    QVariantList faces() const;
    int finalFace() const { return roll_.faces[3]; }
    const DiceRoll& value() const { return roll_; }

    Q_INVOKABLE void roll();

signals:
    void rolled();

private:
    DiceRoll roll_;
};

// The die animation "Included/Interface/dice-roll.json", drawn at `progress` (0 … 1) with the
// stages showing `faces`. `available` is false when the file is missing or unreadable.
class DiceAnimation : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QVariantList faces READ faces WRITE setFaces NOTIFY facesChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(int duration READ duration CONSTANT)  // milliseconds

public:
    explicit DiceAnimation(QQuickItem* parent = nullptr);
    ~DiceAnimation() override;

    QVariantList faces() const;
    void setFaces(const QVariantList& faces);
    double progress() const { return progress_; }
    void setProgress(double progress);
    bool available() const;
    int duration() const;

    // The frame at `progress` with `faces`, `size` pixels square (transparent without the file).
    static QImage render(const DiceRoll& faces, double progress, int size);

    void paint(QPainter* painter) override;

signals:
    void facesChanged();
    void progressChanged();

private:
    DiceRoll faces_;
    double progress_ = 1;
    mutable std::unique_ptr<rlottie::Animation> player_;  // for faces_
};

}  // namespace snoozle::ui
