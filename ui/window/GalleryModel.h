#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace snoozle::ui {

// The gallery's cards: one row per mode of `modes` (raw values, in order), with the texts a card
// shows that do not come from the UI model. Names that no mode has are left out.
class GalleryModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QStringList modes READ modes WRITE setModes NOTIFY modesChanged)
    Q_PROPERTY(int count READ count NOTIFY modesChanged)

public:
    enum Role { ModeRole = Qt::UserRole + 1, TaglineRole };

    using QAbstractListModel::QAbstractListModel;

    const QStringList& modes() const { return modes_; }
    void setModes(const QStringList& modes);
    int count() const { return int(modes_.size()); }
    // The row of `mode`, or -1.
    Q_INVOKABLE int indexOf(const QString& mode) const { return int(modes_.indexOf(mode)); }
    Q_INVOKABLE QString modeAt(int row) const { return row >= 0 && row < count() ? modes_[row] : QString(); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void modesChanged();

private:
    QStringList modes_;
    QStringList taglines_;
};

// The texts of a mode or category by raw value, for QML (singleton "EffectTexts"). Unknown
// values give empty texts.
class EffectTexts final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE QString tagline(const QString& mode) const;
    Q_INVOKABLE QString detail(const QString& mode) const;
    // The word for the mode's category in the hero's caption.
    Q_INVOKABLE QString categoryWord(const QString& mode) const;
    // The gallery's heading for a category.
    Q_INVOKABLE QString heading(const QString& category) const;
};

}  // namespace snoozle::ui
