#pragma once

#include "theme/Paper.hpp"

#include <QAbstractButton>
#include <QFont>

namespace ambertrove {

// A borderless line of the sidebar: a symbol and one line of plain text in a theme colour, shortened at
// the end when narrow ("&" shows as itself). Used for the volumes menu, the recent folders and, made
// inert, for help text that stands in for a link.
class SidebarLink final : public QAbstractButton {
    Q_OBJECT

public:
    SidebarLink(const QString& symbol, const QString& label, int pixelSize, ColorRole role,
                QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SidebarLink)

    [[nodiscard]] QString symbol() const { return m_symbol; }
    [[nodiscard]] QString label() const { return m_label; }
    void setLabel(const QString& label);
    // Makes the line help text in the look of a link: it takes no clicks and no focus, and `help`, the
    // sentence that says what stands in its place, is its tooltip and accessible description. An empty
    // `help` makes it a link again.
    void setHelp(const QString& help);
    [[nodiscard]] bool isInert() const { return m_inert; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Nowhere on an inert line: a press neither shows it down nor clicks it, while hovering still shows
    // its tooltip.
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;

private:
    // The pixels kept free round the symbol and text.
    [[nodiscard]] int room() const;

    QString m_symbol;
    QString m_label;
    ColorRole m_role;
    bool m_inert = false;
};

} // namespace ambertrove
