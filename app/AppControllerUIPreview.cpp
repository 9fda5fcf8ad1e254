// The "--ui-" switches that put the window of the UI-preview mode into a chosen state.
#include <QString>
#include <QStringList>

#include <algorithm>

#include "app/AppController.h"

namespace snoozle {

// The order of the switches matters: "--ui-effect" sets the selected mode that "--ui-play" and
// "--ui-player" open further down. A value that does not parse is skipped without a message and
// leaves the state as it was. With both "--ui-permission" and "--ui-error" the error's kind and
// text win, while the permission stays denied.
void AppController::applyUIPreviewSwitches() {
    const auto& args = services_.arguments;
    // Returns whatever follows the first occurrence of `name`, even another switch; none when the
    // name is absent or stands last.
    const auto value = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = std::find(args.begin(), args.end(), name);
        if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
        return *std::next(it);
    };

    if (hasArgument("--ui-permission")) {
        ui_->setScreenCapturePermission(false);
        ui_->setStatusKind(InterfaceStatusKind::permission);
        ui_->setStatusText(QStringLiteral("Allow screen recording to use this effect on your desktop."));
    }
    if (hasArgument("--ui-error")) {
        ui_->setStatusKind(InterfaceStatusKind::error);
        ui_->setStatusText(QStringLiteral("Screen recording couldn't start. Retry to use the effect."));
    }
    if (const auto list = value("--ui-favorites")) {
        AppUIModel::ModeSet favorites;
        for (const QString& name : QString::fromStdString(*list).split(u',', Qt::SkipEmptyParts)) {
            // Names that give no style are dropped one by one. If none is left, the empty set
            // still replaces the favorites.
            if (const auto style = FoldStyle::fromSavedName(name.trimmed().toStdString())) {
                favorites.insert(EffectMode(*style));
            }
        }
        ui_->setFavorites(std::move(favorites));
    }
    if (const auto raw = value("--ui-effect")) {
        if (const auto mode = EffectMode::fromRawValue(*raw)) {
            // A mode without a style keeps the current style and selection, yet still becomes the
            // effect mode and turns the effect off.
            if (mode->foldStyle) {
                style_ = *mode->foldStyle;
                state_.style = style_;
                ui_->setSelectedMode(*mode);
            }
            enabled_ = mode->foldStyle.has_value();
            ui_->setEffectEnabled(enabled_);
            ui_->setEffectMode(*mode);
            updateStylePreview(true);
        }
    }
    if (const auto raw = value("--ui-category")) {
        if (const auto category = effectCategoryFromRawValue(*raw)) ui_->setCategory(*category);
    }
    if (value("--ui-tab") == std::optional<std::string>("settings")) showTab(AppTab::settings);
    if (const auto raw = value("--ui-angle")) {
        bool ok = false;
        const double angle = QString::fromStdString(*raw).toDouble(&ok);
        if (ok) ui_->setLidAngle(angle);
    }
    if (const auto raw = value("--ui-size")) {
        const QStringList parts = QString::fromStdString(*raw).split(u'x');
        bool okW = false;
        bool okH = false;
        // "800x600" gives two parts and resizes; "800" or "800x600x2" leaves both flags false, so
        // the window keeps its size.
        const int width = parts.size() == 2 ? parts[0].toInt(&okW) : 0;
        const int height = parts.size() == 2 ? parts[1].toInt(&okH) : 0;
        if (okW && okH && width > 0 && height > 0 && mainWindow_) mainWindow_->setContentSize(width, height);
    }
    if (hasArgument("--ui-play")) openPlayer(ui_->selectedMode());
    if (const auto raw = value("--ui-player")) {
        bool ok = false;
        const double progress = QString::fromStdString(*raw).toDouble(&ok);
        // The player opens even when the number is unreadable. It has to come before
        // updatePlayback(), which does nothing without an open player.
        openPlayer(ui_->selectedMode());
        if (ok) {
            ui_->updatePlayback([&](SamplePlayback& playback) {
                // A value outside the range lands on its nearest end: 1.4 becomes 1.0.
                playback.progress = std::clamp(progress, 0.0, 1.0);
                playback.isPlaying = false;
            });
        }
    }
}

}  // namespace snoozle
