#pragma once

#include <QQuickPaintedItem>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace snoozle::ui {

// The player's procedural waveform that doubles as its progress bar: bars left of the playhead
// are lit, the bars pulse while playing, and a drag across it scrubs. Redrawn at most 30 times a
// second, and only while it plays without Reduce Motion; otherwise only when an input changes.
class WaveformScrubber : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY playingChanged)
    Q_PROPERTY(qint64 seed READ seed WRITE setSeed NOTIFY seedChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)

public:
    // Seconds since 1 January 2001.
    using Clock = std::function<double()>;

    explicit WaveformScrubber(QQuickItem* parent = nullptr);

    double progress() const { return progress_; }
    void setProgress(double progress);
    bool playing() const { return playing_; }
    void setPlaying(bool playing);
    qint64 seed() const { return seed_; }
    void setSeed(qint64 seed);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);
    // The redraw timer runs.
    bool animating() const { return timer_.isActive(); }

    void paint(QPainter* painter) override;

    // The time base of every waveform; none restores the wall clock.
    static void setClock(Clock clock);
    static double now();

    // The assistive technologies' adjustable action: ±0.05, reported as an ended scrub.
    void stepBy(int direction);

signals:
    void progressChanged();
    void playingChanged();
    void seedChanged();
    void reduceMotionChanged();
    void animatingChanged();
    // A new position; `ended` when the drag ended.
    void scrubbed(double value, bool ended);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateTimer();
    void report(double x, bool ended);

    double progress_ = 0;
    bool playing_ = false;
    qint64 seed_ = 0;
    bool reduceMotion_ = false;
    QTimer timer_;
};

// Makes the scrubber known to assistive technologies as a slider whose value reads "n percent".
// Called before the first window exists.
void installWaveformAccessibility();

}  // namespace snoozle::ui
