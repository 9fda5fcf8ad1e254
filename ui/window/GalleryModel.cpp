/*
 * Supplies QML with the list of effects and their texts, looked up from raw mode strings. The
 * model resolves the strings once when they are set and keeps modes and taglines as parallel
 * lists, while the text functions resolve their argument on each call. A string that names no mode
 * is left out of the list, or answered with an empty text.
 */
#include "ui/window/GalleryModel.h"

#include <QCoreApplication>

#include "lid/EffectCategory.h"
#include "lid/EffectMode.h"

namespace snoozle::ui {

namespace {

std::optional<EffectMode> modeNamed(const QString& raw) { return EffectMode::fromRawValue(raw.toStdString()); }

}  // namespace

void GalleryModel::setModes(const QStringList& modes) {
    QStringList kept;
    QStringList taglines;
    for (const QString& raw : modes) {
        const auto mode = modeNamed(raw);
        // Skips both lists together, since data() uses one row number for both.
        if (!mode) continue;
        kept.push_back(raw);
        taglines.push_back(mode->tagline());
    }
    // Compared after filtering, so input that differs only in unknown names resets nothing and
    // views keep their state.
    if (kept == modes_) return;
    beginResetModel();
    modes_ = std::move(kept);
    taglines_ = std::move(taglines);
    endResetModel();
    emit modesChanged();
}

QVariant GalleryModel::data(const QModelIndex& index, int role) const {
    // A valid index has a row of 0 or more, so only the upper end is tested.
    if (!index.isValid() || index.row() >= count()) return {};
    switch (role) {
    case ModeRole: return modes_[index.row()];
    case TaglineRole: return taglines_[index.row()];
    default: return {};
    }
}

QHash<int, QByteArray> GalleryModel::roleNames() const {
    return {{ModeRole, "mode"}, {TaglineRole, "tagline"}};
}

QString EffectTexts::tagline(const QString& mode) const {
    const auto m = modeNamed(mode);
    return m ? m->tagline() : QString();
}

QString EffectTexts::detail(const QString& mode) const {
    const auto m = modeNamed(mode);
    return m ? m->detail() : QString();
}

QString EffectTexts::categoryWord(const QString& mode) const {
    const auto m = modeNamed(mode);
    if (!m) return {};
    switch (m->category()) {
    // Context and source text together form the translation key; changing either here alone loses
    // the translated word.
    case EffectCategory::all: return QCoreApplication::translate("HeroStage", "All effects");
    case EffectCategory::favorites: return QCoreApplication::translate("HeroStage", "Favorites");
    case EffectCategory::materials: return QCoreApplication::translate("HeroStage", "Materials");
    case EffectCategory::lightAndMotion: return QCoreApplication::translate("HeroStage", "Light & motion");
    case EffectCategory::playful: return QCoreApplication::translate("HeroStage", "Playful");
    }
    // Reached only by a value outside the enumerators above. Without a default label, compilers
    // can warn when a new category has no case.
    return {};
}

QString EffectTexts::heading(const QString& category) const {
    const auto c = effectCategoryFromRawValue(category.toStdString());
    return c ? snoozle::heading(*c) : QString();
}

}  // namespace snoozle::ui
