// The panels' style: a proxy of the base style that scales, inside panel windows only, the
// sizes the style gives the parts of a control.
#include "platform/ui_qt/panel_style.h"

#include "platform/ui_qt/panel_scale.h"

#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Sizes of the parts the style draws inside a control, scaled with the panels: at full size a
// check mark or a scroll bar would not fit its scaled control.
class Panel_Style final : public QProxyStyle {
public:
    explicit Panel_Style(QStyle* base) : QProxyStyle(base) { setObjectName(QStringLiteral("Panel_Style")); }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int size = QProxyStyle::pixelMetric(metric, option, widget);
        const double f = Panel_Scale();
        if (f == 1.0 || size <= 0 || !Scales(metric) || !In_Panel(widget)) return size;
        return std::max(1, static_cast<int>(std::lround(size * f)));
    }

    // A ring's arrow has a width of its own in the style: it narrows with the panels, and the
    // field for the text widens by as much.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        QRect r = QProxyStyle::subControlRect(control, option, part, widget);
        const double f = Panel_Scale();
        if (control != CC_ComboBox || f == 1.0 || !In_Panel(widget) ||
            (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
            return r;
        const int arrow = QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget).width();
        const int spare = arrow - static_cast<int>(std::lround(arrow * f));
        const bool right_to_left = option->direction == Qt::RightToLeft;
        if (part == SC_ComboBoxArrow) {
            if (right_to_left) r.setRight(r.right() - spare);
            else r.setLeft(r.left() + spare);
        } else {
            if (right_to_left) r.setLeft(r.left() - spare);
            else r.setRight(r.right() + spare);
        }
        return r;
    }

private:
    static bool Scales(PixelMetric metric) {
        switch (metric) {
        case PM_ButtonMargin: case PM_MenuButtonIndicator:
        case PM_ScrollBarExtent: case PM_ScrollBarSliderMin:
        case PM_SliderThickness: case PM_SliderControlThickness: case PM_SliderLength: case PM_SliderTickmarkOffset:
        case PM_IndicatorWidth: case PM_IndicatorHeight: case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight: case PM_CheckBoxLabelSpacing: case PM_RadioButtonLabelSpacing:
        case PM_HeaderMargin: case PM_HeaderMarkSize: case PM_ProgressBarChunkWidth:
        case PM_SmallIconSize: case PM_ButtonIconSize: case PM_ListViewIconSize:
            return true;
        default:
            return false;
        }
    }
    // Dialogs keep their full size: they lay themselves out and are not scaled.
    static bool In_Panel(const QWidget* widget) { return widget && widget->window()->inherits("Panel_Window"); }
};

} // namespace

QStyle* Make_Panel_Style(QStyle* base) { return new Panel_Style(base); }
