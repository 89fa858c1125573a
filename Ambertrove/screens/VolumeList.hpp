#pragma once

#include "system/VolumeInfo.hpp"

#include "widgets/AccessibleItems.hpp"

#include <QWidget>

#include <vector>

namespace ambertrove {

// The first three volumes of a reading: each its name, what is used of its capacity, and a usage bar.
class VolumeList final : public QWidget, public AccessibleItems {
    Q_OBJECT

public:
    static constexpr std::size_t kMostVolumes = 3;
    static constexpr int kBarHeight = 5;

    explicit VolumeList(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(VolumeList)

    // How much of a usage bar is filled: the used share of the capacity, within 0 and 1.
    [[nodiscard]] static double barFraction(const VolumeInfo& volume);

    void setVolumes(const std::vector<VolumeInfo>& volumes);
    [[nodiscard]] const std::vector<VolumeInfo>& volumes() const { return m_volumes; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // For a screen reader each volume is one element: its name and "used / capacity". They only read.
    [[nodiscard]] int accessibleItemCount() const override { return int(m_volumes.size()); }
    [[nodiscard]] QString accessibleItemText(int item) const override;
    [[nodiscard]] QAccessible::Role accessibleItemRole(int) const override { return QAccessible::ListItem; }
    [[nodiscard]] QRect accessibleItemRect(int item) const override;
    [[nodiscard]] bool accessibleItemPressable(int) const override { return false; }
    [[nodiscard]] bool accessibleItemHasMenu(int) const override { return false; }
    bool pressAccessibleItem(int) override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] int volumeHeight() const;

    std::vector<VolumeInfo> m_volumes;
};

} // namespace ambertrove
