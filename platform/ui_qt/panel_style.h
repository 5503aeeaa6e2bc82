// The panels' style: the sizes of the parts a style draws inside a control, scaled with the
// panels (`panel_scale.h`), since at full size a check mark or a scroll bar would not fit its
// scaled control.
#pragma once

class QStyle;

// `base` (taken over) with the sizes it gives the parts of controls inside panel windows (check
// boxes' and radio buttons' marks, scroll bars, sliders, margins, a ring's arrow) scaled too.
QStyle* Make_Panel_Style(QStyle* base);
