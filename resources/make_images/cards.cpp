// The 13 reference cards: what a driver and a tuner want at hand while the
// program runs. Card n is drawn by Card_<n>; the facts are those of the ECM
// stream of the 2.8 L V6 (25-word stream) and of the program itself.
#include "drawing.h"
#include "images.h"

#include <QLocale>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>

namespace zam_images {

namespace {

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Several tables below have column widths that add up to this width. For example, the trouble-code
// columns are 50 + 190 + 118 + 510.
constexpr int BODY_W = CARD_WIDTH - 2 * MARGIN; // 868

// ---- Shared facts -----------------------------------------------------------

// The O2 sensor curve the program uses (its O2 table: volts and air/fuel ratio
// by raw count), built the same way.
struct O2_Curve {
    // Indexed by the raw count 0 to 255; volts[n] and afr[n] describe the same count.
    std::array<float, 256> volts{};
    std::array<float, 256> afr{};
};

// Fills the table in four pieces that meet at counts 23, 45/46 and 178. The ratio falls in a
// straight line up to 23, follows a quarter-circle arc from 23 to 45, runs almost flat from 46 to
// 178, and bends down ever faster from 178 to 255. Each constant and result is cast to float, so
// the single-precision rounding of every step is kept.
O2_Curve Build_O2_Curve() {
    O2_Curve t;
    for (int i = 0; i <= 23; ++i) {
        // The volts rise by the same step a count in every piece except the arc: count 23 gives
        // about 0.090 V, and count 255 about 1.0 V.
        t.volts[i] = float(double(0.003921569f) * i);
        // The ratio starts at 23.38 for count 0 and falls by about 0.356 a count, reaching about
        // 15.20 at count 23.
        t.afr[i] = float(double(23.38f) - double(0.35565215f) * i);
    }
    // theta starts at -π/2 and moves by -0.0683 a count. After the 22 steps to count 45 it is
    // about -3.07, close to -π, so the arc covers a quarter turn.
    double theta = -M_PI / 2.0;
    for (int i = 23; i <= 45; ++i) {
        // v23 and a23 are read again on every pass. At i = 23, sin is -1 and cos is 0, so
        // volts[23] keeps its value and afr[23] drops by 0.003. Later passes build on that
        // rewritten value.
        const double v23 = t.volts[23];
        const double a23 = t.afr[23];
        // Across the arc, sin climbs from -1 to about -0.07, adding about 0.09 V, while cos falls
        // from 0 to about -1, taking about 0.43 off the ratio.
        t.volts[i] = float((0.097 * std::sin(theta) + v23) + 0.097);
        t.afr[i] = float((0.435 * std::cos(theta) + a23) - 0.003);
        theta += -0.06829549246934333;
    }
    // From count 46 the volts follow the straight step again (46 gives about 0.180 V). The ratio
    // falls only 0.1 over 132 counts: 14.76 at 46 and 14.66 at 178.
    for (int i = 46; i <= 178; ++i) {
        t.volts[i] = float(double(0.003921569f) * i);
        t.afr[i] = float(double(14.76f) - double(0.00075757864f) * (i - 46));
    }
    double x = 0.0;
    // Count 178 is written again here, but x is 0, so afr[178] stays 14.66 and the pieces meet. As
    // x grows by 0.00504 a count, the fall speeds up. At count 255, x is about 0.388 and s about
    // 0.151, so the ratio is 14.66 - 0.151 × 0.58 × 77, near 7.9.
    for (int i = 178; i <= 255; ++i) {
        t.volts[i] = float(double(0.003921569f) * i);
        const float s = float(std::pow(x, 2.0));
        t.afr[i] = float(double(14.66f) - (double(s) * double(0.58f)) * (i - 178));
        x += 0.00504;
    }
    return t;
}

// Full-load torque of the 2.8 L V6 (ft-lb by rpm), shaped to the published peaks.
const std::vector<QPointF> V6_TORQUE = {
    {1000, 120}, {1500, 135}, {2000, 148}, {2500, 158}, {3000, 165}, {3600, 170},
    {4000, 166}, {4500, 158}, {5000, 145}, {5200, 141.4}, {5500, 130}, {6000, 110},
};

// A straight line through the counts. Count 0 gives 10.34 kPa, count 80 gives 39.85 kPa (shown as
// 39.9 on card 10), and count 255 gives about 104.4 kPa.
double MAP_kPa(int count) {
    return 0.36888 * count + 10.34;
}

double TPS_Volts(int count) {
    return (count - 43) * 0.019608938547486035 + 0.85;
}

// Fixed-point text with the given number of decimals: Fixed(39.8504, 1) gives "39.9".
QString Fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

// ---- Card 1: connector and modes ------------------------------------------

const QColor PIN_GROUND{0x55, 0x5B, 0x63};
const QColor PIN_SELECT{0xF5, 0x9E, 0x2B};
const QColor PIN_LAMP{0xF2, 0xD3, 0x3B};
const QColor PIN_DATA{0x5B, 0x9B, 0xE6};
const QColor PIN_OTHER{0xBF, 0xDF, 0xB0};

// Gives a colour only for pins A, B, D, E, F, G and M. Any other pin gets an invalid QColor, which
// callers test with isValid() or use to leave a cell without a colour of its own.
QColor Pin_Colour(QChar pin) {
    switch (pin.toLatin1()) {
    case 'A': return PIN_GROUND;
    case 'B': return PIN_SELECT;
    case 'D': return PIN_LAMP;
    case 'E': return PIN_DATA;
    case 'F':
    case 'G':
    case 'M': return PIN_OTHER;
    default: return QColor();
    }
}

// The rounded shell and the rounded key tab above its top edge are united into one path, so they
// share one outline with no line between them.
void Draw_Connector(QPainter& p, const QRect& area) {
    // Two rows of six pins in a keyed shell: F E D C B A over G H J K L M.
    const QRectF shell(area.left() + 10, area.top() + 22, area.width() - 20, area.height() - 44);
    p.setPen(QPen(colour::TEXT, 2));
    p.setBrush(QColor(0x2B, 0x2E, 0x33));
    QPainterPath body;
    body.addRoundedRect(shell, 10, 10);
    const QRectF key(shell.center().x() - 26, shell.top() - 12, 52, 14);
    QPainterPath tab;
    tab.addRoundedRect(key, 4, 4);
    p.drawPath(body.united(tab));

    const char* rows[2] = {"FEDCBA", "GHJKLM"};
    // The six columns and two rows divide the shell less 12 px of inner margin on each side; each
    // pin is then inset 5 px within its slot.
    const double cell_w = (shell.width() - 24) / 6.0;
    const double cell_h = (shell.height() - 24) / 2.0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c) {
            // Row 0 reads "FEDCBA", so pin F is drawn on the left and pin A on the right.
            const QChar pin = QLatin1Char(rows[r][c]);
            const QRectF cell(shell.left() + 12 + c * cell_w + 5, shell.top() + 12 + r * cell_h + 5, cell_w - 10,
                              cell_h - 10);
            const QColor fill = Pin_Colour(pin);
            p.setPen(QPen(QColor(0x90, 0x96, 0x9E), 1.5));
            // A pin without a colour of its own is drawn in pale grey.
            p.setBrush(fill.isValid() ? fill : QColor(0xEE, 0xEE, 0xEE));
            p.drawRoundedRect(cell, 5, 5);
            p.setFont(Font(20, true));
            // Only the dark ground pin takes a white letter; every other fill is light enough for
            // the text colour.
            p.setPen(fill == PIN_GROUND ? Qt::white : colour::TEXT);
            p.drawText(cell, Qt::AlignCenter, QString(pin));
        }
    p.setFont(Font(11));
    p.setPen(colour::MUTED);
    p.drawText(QRectF(area.left(), shell.bottom() + 6, area.width(), 16), Qt::AlignHCenter,
               S("Seen from its open face; the key (tab) on top"));
}

// Card 1: the connector drawing and its caption on the left, the pin table on the right, then the
// mode table across the body with a note box under it.
QImage Card_1() {
    Card card(1, S("ALDL connector and diagnostic modes"));
    QPainter& p = card.painter();
    // Below a heading the code leaves 26 px (28 px for the connector drawing) before the content
    // that follows.
    int y = BODY_TOP + 6;
    card.heading(MARGIN, y, 330, S("The 12-pin ALDL connector"));
    Draw_Connector(p, QRect(MARGIN, y + 28, 330, 190));
    card.text(MARGIN, y + 226, 330,
              S("Under the dash. Pin use varies a little from car to car."),
              12, false, colour::MUTED);

    Table pins;
    pins.font_px = 12;
    // The two columns give 52 + 464 = 516 px, the width of the Pins heading at x 368.
    pins.columns = {{S("Pin"), 52, Qt::AlignHCenter, true}, {S("Use"), 464}};
    pins.rows = {
        {S("A"), S("Ground")},
        {S("B"), S("Diagnostic select: the resistance from B to A chooses the ECM's mode (table below). "
                   "The adapter sets it for the program's mode ring.")},
        {S("D"), S("Service Engine Soon lamp (wired on some cars only); the adapter reads flashed codes here")},
        {S("E"), S("Serial data, 160 baud: the ALDL data stream")},
        {S("F"), S("Torque converter clutch (automatic transmissions)")},
        {S("G"), S("Fuel pump test")},
        {S("M"), S("Serial data, 8192 baud (later ECMs; not used by these cars)")},
        {S("others"), S("Not used, or used by other systems on some cars")},
    };
    // The first cell of each of the seven lettered rows gets its pin's colour, made 18 % lighter.
    // The "others" row and every other cell get an invalid QColor.
    pins.cell_background = [&](int row, int column) {
        if (column != 0 || row >= 7) return QColor();
        const QColor c = Pin_Colour(pins.rows[row][0].at(0));
        return c.lighter(118);
    };
    card.heading(368, y, 516, S("Pins"));
    card.table(368, y + 26, pins);

    // This is a fixed y, not derived from the heights above, so the connector, its caption and the
    // pins table must all end above 318.
    y = 318;
    card.heading(MARGIN, y, BODY_W, S("Diagnostic modes: the resistance from pin B to pin A"));
    Table modes;
    modes.font_px = 12;
    // The five widths give 118 + 100 + 390 + 136 + 124 = 868, the body width.
    modes.columns = {
        {S("Mode (ring)"), 118, Qt::AlignLeft, true},
        {S("B to A"), 100},
        {S("What the ECM does"), 390},
        {S("Data stream"), 136},
        {S("Driving"), 124},
    };
    modes.rows = {
        {S("Normal\nNORM"), S("open, or above 20 k\u03A9"), S("Normal engine control."),
         S("5-word Rally stream, 0.34 s a frame"), S("Yes")},
        {S("ALDL\nDMALDL"), S("10 k\u03A9"),
         S("Sends all its working data; idle raised to about 1000 rpm; some internal tests are skipped. "
           "The mode for watching and recording."),
         S("25-word Test stream, 1.46 s a frame"), S("Yes")},
        {S("Factory\nDMFACT"), S("3.9 k\u03A9"),
         S("Factory test / back-up mode: the back-up fuel and spark circuits run the engine, which may run "
           "rough. Entered by itself on a fault: \"limp home\"."),
         S("25-word Test stream"), S("Short test drives only")},
        {S("Diagnostics\nDMDIAG"), S("below 470 \u03A9 (a short)"),
         S("Key on, engine off: flashes the stored codes. Engine running: field service mode: spark advance "
           "fixed for setting the timing, idle 1000 rpm, the lamp shows open/closed loop and rich/lean."),
         S("25-word Test stream"), S("NO: fixed spark, engine damage above idle")},
    };
    // One colour for each of the four mode rows, in row order. cell_background looks a colour up
    // by row number, so the table must keep exactly four rows.
    const std::array<QColor, 4> ring = {QColor(0xFF, 0xDD, 0xD7), QColor(0x60, 0xB0, 0xFF), QColor(0xB0, 0x50, 0xD0),
                                        QColor(0xFF, 0xA0, 0x00)};
    modes.cell_background = [&](int row, int column) {
        if (column == 0) return ring[row];
        // A pale red marks the Driving cell of the Diagnostics row, the one that warns against
        // driving.
        if (column == 4 && row == 3) return QColor(0xF8, 0xC4, 0xBC);
        return QColor();
    };
    y += 26;
    // Adds the table's returned height and a 10 px gap, so the note box starts just below the
    // table whatever its row heights.
    y += card.table(MARGIN, y, modes) + 10;
    card.note_box(MARGIN, y, BODY_W,
                  S("The adapter needs the ECM's 5 V on pin B to set a mode: turn the ignition on, choose the mode, "
                    "then start the engine. \"Ignition Off\" in red on the ring means the adapter got no answer: "
                    "turn the ignition on and choose the mode again. The ring's colour then matches the adapter's "
                    "LED."),
                  colour::NOTE_BOX, 12);
    return card.finish();
}

// ---- Card 2: flashed codes --------------------------------------------------

void Draw_Flash_Diagram(QPainter& p, int top) {
    // Code 12 three times, then code 23 three times, then the cycle repeats.
    const int flash = 12, gap = 9, digit_pause = 27, code_pause = 42;
    // Screen y grows downwards, so the lamp's on level (high) is drawn 40 px above its off level
    // (low).
    const int low = top + 74, high = top + 34;
    // Each row is one code, written as its tens digit and its units digit; a digit is shown by
    // that many flashes.
    const int codes[6][2] = {{1, 2}, {1, 2}, {1, 2}, {2, 3}, {2, 3}, {2, 3}};
    int x = MARGIN + 52;
    p.setFont(Font(11, true));
    p.setPen(colour::TEXT);
    p.drawText(QRect(MARGIN, high - 7, 30, 14), Qt::AlignRight | Qt::AlignVCenter, S("on"));
    p.drawText(QRect(MARGIN, low - 7, 30, 14), Qt::AlignRight | Qt::AlignVCenter, S("off"));
    QPainterPath wave;
    wave.moveTo(x - 16, low);
    int group_start = x;
    for (int c = 0; c < 6; ++c) {
        const int start = x;
        for (int d = 0; d < 2; ++d) {
            const int digit_start = x;
            // Each flash is a rectangular pulse: up at x, across 12 px, then down, followed by a 9
            // px gap. So each flash moves x on by 21.
            for (int f = 0; f < codes[c][d]; ++f) {
                wave.lineTo(x, low);
                wave.lineTo(x, high);
                wave.lineTo(x + flash, high);
                wave.lineTo(x + flash, low);
                x += flash + gap;
            }
            p.setFont(Font(13, true));
            p.setPen(colour::ACCENT);
            // The digit's label spans its flashes, from the first rise to the last fall (x - gap),
            // with 6 px to spare on each side.
            p.drawText(QRect(digit_start - 6, high - 24, x - gap - digit_start + 12, 18), Qt::AlignHCenter,
                       QString::number(codes[c][d]));
            // After a digit, x already includes one 9 px gap, so adding 18 makes the pause between
            // digits 27 px; the code step adds 15 more, making 42. For code 12: digit 1 ends at
            // 21, the pause brings x to 39, digit 2 ends at 81, its pause brings x to 99, and the
            // code pause brings it to 114. The pulses span 72 px.
            x += digit_pause - gap;
        }
        x += code_pause - digit_pause;
        p.setFont(Font(12));
        p.setPen(colour::MUTED);
        // x - start - code_pause is the span from the code's first rise to its last fall, so the
        // code number is centred under its own pulses.
        p.drawText(QRect(start - 6, low + 4, x - start - code_pause + 12, 16), Qt::AlignHCenter,
                   QString::number(codes[c][0] * 10 + codes[c][1]));
        // After the third and the sixth codes, a bracket closes the group of three repeats. end is
        // 6 px past the group's last fall, and group_start then moves to where the next group
        // begins.
        if (c == 2 || c == 5) {
            const int end = x - code_pause + 6;
            p.setPen(QPen(colour::ACCENT, 1.2));
            p.drawLine(group_start - 4, low + 26, end, low + 26);
            p.drawLine(group_start - 4, low + 22, group_start - 4, low + 26);
            p.drawLine(end, low + 22, end, low + 26);
            p.setFont(Font(12, true));
            p.setPen(colour::ACCENT);
            p.drawText(QRect(group_start - 40, low + 28, end - group_start + 80, 16), Qt::AlignHCenter,
                       c == 2 ? S("code 12 three times: a new cycle")
                              : S("each stored code three times, then it repeats"));
            group_start = x;
        }
    }
    // The trace ends at the off level, 30 px past the last fall.
    wave.lineTo(x - code_pause + 30, low);
    // FlatCap and MiterJoin keep the corners of the pulses square.
    p.setPen(QPen(colour::RED, 2.4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
}

// Card 2: the flash diagram across the top with a paragraph under it, then two columns: the
// program's method on the left, the manual one on the right.
QImage Card_2() {
    Card card(2, S("Reading flashed trouble codes"));
    int y = BODY_TOP + 6;
    card.heading(MARGIN, y, BODY_W,
                 S("The Service Engine Soon lamp in Diagnostics mode, key on, engine off (codes 12 and 23 stored)"));
    Draw_Flash_Diagram(card.painter(), y + 16);
    // 142 px covers the diagram. Its top is 16 px below y, and the group labels end 74 + 28 + 16
    // px below that top, 134 px below y, which leaves an 8 px gap.
    y += 142;
    y += card.text(MARGIN, y, BODY_W,
                   S("Flashes of one digit follow quickly; a short pause separates the tens from the units and a long "
                     "pause separates codes. Code 12 (no reference pulse) opens every cycle: with the engine stopped "
                     "it is normal. Only 12s: no code is stored."),
                   12) +
         12;

    // Two 424 px columns with a 20 px gap fill the 868 px body exactly.
    const int col_w = 424;
    const int left = MARGIN, right = MARGIN + col_w + 20;
    // Both columns start at the same top; ly and ry each move down their own column.
    const int top = y;
    int ly = top;
    ly += card.heading(left, ly, col_w, S("With the program")) + 4;
    ly += card.bullets(left, ly, col_w,
                       {S("Ignition on, engine off; the COM LED on the main panel green."),
                        S("Press Error Codes. The program stops any run, selects Diagnostics mode and puts the "
                          "adapter into its error-code mode."),
                        S("Each code lights its LED as it flashes; code 12 lights its three LEDs in turn. Codes "
                          "the ECM module does not list appear under Unlisted."),
                        S("Latch keeps LEDs lit from cycle to cycle; No Blink stops the blink on each repeat; "
                          "Clear puts them out (the 12s stay)."),
                        S("Hold the mouse button on an LED to read its note. Close the panel: the adapter and "
                          "the mode ring go back to what they were.")},
                       12) +
          6;
    Table leds;
    leds.font_px = 12;
    leds.padding = 3;
    // 86 px for the LED name, and the rest of the column for what it means.
    leds.columns = {{S("Status LED"), 86, Qt::AlignLeft, true}, {S("Lit means"), col_w - 86}};
    leds.rows = {{S("COMLINK"), S("The adapter is talking (a byte arrived)")},
                 {S("SES"), S("The lamp line at the ALDL connector is on")},
                 {S("ENGRUN"), S("Engine running: the lamp shows the O2 sensor")},
                 {S("OPENL"), S("Open loop; red with CLOSEDL: the lamp is stuck")},
                 {S("CLOSEDL"), S("Closed loop")},
                 {S("O2_PCT"), S("% rich: lamp on against off time, 50 = even")}};
    card.table(left, ly, leds);

    int ry = top;
    ry += card.heading(right, ry, col_w, S("By hand")) + 4;
    ry += card.bullets(right, ry, col_w,
                       {S("Ignition off. Join pins A and B of the ALDL connector (card 1). Ignition on; do not "
                          "start the engine. Count the flashes. Remove the jumper afterwards.")},
                       12);
    ry += 8;
    ry += card.heading(right, ry, col_w, S("Engine running in Diagnostics mode (parked!)")) + 4;
    ry += card.bullets(right, ry, col_w,
                       {S("Fast flashing, about 2.5 a second: open loop."),
                        S("About once a second: closed loop; lamp on = rich, off = lean. Even on and off times "
                          "mean good control."),
                        S("The Error Codes panel shows this with its status LEDs.")},
                       12);
    ry += 8;
    card.note_box(right, ry, col_w,
                  S("Clearing codes\nStored codes clear when the ECM loses battery power for about 30\u00A0s (its fuse "
                    "or the battery cable). It forgets its block learn values too, so the engine relearns for a "
                    "few miles."),
                  colour::NOTE_BOX, 12, true);
    return card.finish();
}

// ---- Cards 3 and 4: trouble codes -------------------------------------------

Table Code_Table() {
    // The four columns that cards 3 and 4 share, adding up to the body width; each card fills in
    // only the rows.
    Table t;
    t.font_px = 12;
    t.face = Face::CONDENSED;
    t.columns = {
        {S("Code"), 50, Qt::AlignHCenter, true},
        {S("Trouble"), 190, Qt::AlignLeft, true},
        {S("Flag bit"), 118},
        {S("Usual causes and what to check"), 510},
    };
    return t;
}

QImage Card_3() {
    Card card(3, S("Trouble codes 12 to 32"));
    Table t = Code_Table();
    t.rows = {
        {S("12"), S("No reference pulse"), S("MALFFLG1 bit 7\nNOREF12"),
         S("Normal with the key on and the engine off; flashed first in every cycle. With the engine running: "
           "distributor pick-up, ignition module and the reference wire to the ECM.")},
        {S("13"), S("O2 sensor circuit open"), S("MALFFLG1 bit 6\nO2OPN13"),
         S("The sensor stayed near 0.45 V with a warm engine. Check the O2 wire and connector, the sensor's "
           "ground and exhaust leaks ahead of the sensor. A cold sensor (below about 600\u00A0\u00B0F / 316\u00A0\u00B0C) "
           "gives no signal.")},
        {S("14"), S("Coolant sensor reads hot\n(shorted)"), S("MALFFLG1 bit 5\nCTSHI14"),
         S("Sensor or its wire shorted to ground, or a real overheat. Sets above 135\u00A0\u00B0C for 3 s. Measure "
           "the sensor (card 9) and check the wire.")},
        {S("15"), S("Coolant sensor reads cold\n(open)"), S("MALFFLG1 bit 4\nCTSLO15"),
         S("Sensor, connector or wire open. Sets below about -30 to -40\u00A0\u00B0C for 3 s. Measure the sensor "
           "(card 9); the display shows a very cold engine.")},
        {S("21"), S("Throttle position sensor voltage high"), S("MALFFLG1 bit 3\nTPSHI21"),
         S("Signal high with the throttle closed: sensor misadjusted, signal shorted to the 5 V reference, or the "
           "sensor's ground open. Check with the TPS setup (card 12).")},
        {S("22"), S("Throttle position sensor voltage low"), S("MALFFLG1 bit 2\nTPSLO22"),
         S("Signal near 0 V: signal wire open or grounded, 5 V reference missing, or a faulty sensor.")},
        {S("23"), S("Manifold air temperature reads cold (open)"), S("MALFFLG1 bit 1\nMATLO23"),
         S("MAT sensor, connector or wire open. Measure the sensor (card 9).")},
        {S("24"), S("Vehicle speed sensor"), S("MALFFLG1 bit 0\nVSS24"),
         S("No speed signal while driving under load. Check the speed sensor, its wiring and connector and the "
           "speedometer drive. Sets only while driving; a car on stands may set it.")},
        {S("25"), S("Manifold air temperature reads hot (shorted)"), S("MALFFLG2 bit 7\nMATHI25"),
         S("MAT sensor or its wire shorted to ground.")},
        {S("32"), S("EGR system"), S("MALFFLG2 bit 5\nEGR32"),
         S("EGR valve stuck or not opening, a vacuum hose or the EGR solenoid, or blocked EGR passages.")},
    };
    // The code table starts at the top of the body, and the note box follows 10 px below the
    // table's returned height.
    int y = BODY_TOP + 6;
    y += card.table(MARGIN, y, t) + 10;
    card.note_box(MARGIN, y, BODY_W,
                  S("A code flashes while its fault is stored; the matching bit of the malfunction flag words is set "
                    "in the 25-word stream and lights its LED on Flags panel B (card 8). Fix the cause, then clear "
                    "the codes (card 2) and check that the code does not return."),
                  colour::NOTE_BOX, 12);
    return card.finish();
}

QImage Card_4() {
    Card card(4, S("Trouble codes 33 to 55"));
    Table t = Code_Table();
    t.rows = {
        {S("33"), S("MAP sensor voltage high (low vacuum)"), S("MALFFLG2 bit 4\nMAPHI33"),
         S("Vacuum hose off or leaking, a misfire, or the signal shorted to the 5 V reference. Warm idle should "
           "read 30 to 45 kPa (card 10).")},
        {S("34"), S("MAP sensor voltage low (high vacuum)"), S("MALFFLG2 bit 3\nMAPLO34"),
         S("Signal wire open or grounded, 5 V reference missing, or a faulty sensor.")},
        {S("35"), S("Idle speed control"), S("MALFFLG2 bit 2\nIAC35"),
         S("The ECM cannot hold the idle: idle air control motor or its wiring, a dirty throttle body, a vacuum "
           "leak.")},
        {S("41"), S("Cylinder select"), S("MALFFLG2 bit 1\nCYLSL41"),
         S("The PROM or CALPAK does not suit this ECM or engine. Check the part numbers and how they sit.")},
        {S("42"), S("Electronic spark timing"), S("MALFFLG2 bit 0\nEST42"),
         S("EST or bypass circuit between the ECM and the ignition module open or grounded; check the module's "
           "connector.")},
        {S("43"), S("Knock control (ESC) failure"), S("MALFFLG3 bit 7\nESC43"),
         S("Knock sensor, its wire or the knock control module. The ECM retards the spark meanwhile.")},
        {S("44"), S("Lean exhaust"), S("MALFFLG3 bit 6\nO2LEN44"),
         S("O2 low for a long time in closed loop: vacuum or exhaust leaks, low fuel pressure, clogged injectors, "
           "O2 wire grounded.")},
        {S("45"), S("Rich exhaust"), S("MALFFLG3 bit 5\nO2RCH45"),
         S("O2 high for a long time: high fuel pressure, a leaking injector, canister purge, a MAP fault, a "
           "silicone-fouled O2 sensor.")},
        {S("51"), S("PROM error"), S("MALFFLG3 bit 4\nPROM51"),
         S("PROM faulty, missing or fitted wrongly (turned round, bent pins).")},
        {S("52"), S("CALPAK missing"), S("MALFFLG3 bit 3\nCALPK52"), S("CALPAK missing or faulty.")},
        {S("53"), S("System over-voltage"), S("MALFFLG3 bit 2\nOVRV53"),
         S("Charging voltage too high: regulator and alternator. Battery volts are word 17.")},
        {S("54"), S("Fuel pump voltage low"), S("MALFFLG3 bit 1\nFPV54"),
         S("Low voltage in the fuel pump circuit: relay, fuse, wiring.")},
        {S("55"), S("ECM A/D converter error"), S("MALFFLG3 bit 0\nADU55"),
         S("First check the sensors' 5 V reference for a short to ground; otherwise the ECM is faulty.")},
    };
    int y = BODY_TOP + 6;
    y += card.table(MARGIN, y, t) + 8;
    card.text(MARGIN, y, BODY_W,
              S("MALFFLG2 bit 6 (code 31) is not used by these ECMs. A code that the ECM module does not list is "
                "shown under Unlisted on the Error Codes panel."),
              12, false, colour::MUTED);
    return card.finish();
}

// ---- Card 5: the 25-word stream ---------------------------------------------

QImage Card_5() {
    Card card(5, S("The 25-word data stream (the diagnostic modes)"));
    Table t;
    t.font_px = 12;
    t.face = Face::CONDENSED;
    t.padding = 3;
    t.columns = {
        {S("Word"), 44, Qt::AlignHCenter, true},
        {S("Name"), 104, Qt::AlignLeft, true},
        {S("What it is"), 272},
        {S("Value from the raw byte N"), 448},
    };
    // One row for each word, in stream order. Words 2 and 24 have an empty last cell because the
    // row of the other byte of their pair gives the value.
    t.rows = {
        {S("0"), S("MW2"), S("Mode word 2 (flags)"), S("bits: card 7")},
        {S("1"), S("PROMIDA"), S("PROM id, high byte"), S("PROM id = word 1 \u00D7 256 + word 2")},
        {S("2"), S("PROMIDB"), S("PROM id, low byte"), S("")},
        {S("3"), S("ISSPMP"), S("Idle air control motor position"), S("steps = N")},
        {S("4"), S("COOLDEGA"), S("Coolant temperature, A/D counts"), S("sensor curve: card 9 (low count = hot)")},
        {S("5"), S("FILTMPH"), S("Vehicle speed"), S("mph = N")},
        {S("6"), S("ADMAP"), S("Manifold absolute pressure"), S("kPa = 0.36888 N + 10.34;  volts = N \u00D7 5 / 256 (card 10)")},
        {S("7"), S("NTRPMX"), S("Engine speed"), S("rpm = 25 N (the setup's RPM Resolution)")},
        {S("8"), S("ADTHROT"), S("Throttle position"), S("volts = N \u00D7 5 / 256; % between the setup's TPS 0 % and 100 % (card 12)")},
        {S("9"), S("INT"), S("Closed-loop integrator (short-term fuel trim)"), S("128 = no correction; above: adding fuel, below: taking fuel away")},
        {S("10"), S("ADO2A"), S("O2 sensor"), S("about 4.4 mV per count; rich above 0.45 V (card 11)")},
        {S("11-13"), S("MALFFLG1-3"), S("Malfunction flag words"), S("bits: card 8")},
        {S("14"), S("MWAF1"), S("Air/fuel mode word (flags)"), S("bits: card 7")},
        {S("15"), S("MCU1IO"), S("Controller input/output word 1"), S("bits (not published)")},
        {S("16"), S("MCU2IO"), S("Controller input/output word 2"), S("bits (not published)")},
        {S("17"), S("ADBAT"), S("Battery voltage"), S("volts = N / 10")},
        {S("18"), S("BLM"), S("Block learn multiplier (long-term fuel trim)"), S("128 = no correction; above: adding fuel, below: taking fuel away")},
        {S("19"), S("ALDLCNTR"), S("O2 rich/lean cross-over counter"), S("counts; the data box shows its change from the last frame")},
        {S("20"), S("SAREF"), S("Spark advance"), S("degrees = N \u00D7 \u22120.1; Act: less the Timing Set Point")},
        {S("21"), S("EGRDC"), S("EGR duty cycle"), S("percent = N / 2.56")},
        {S("22"), S("MAT"), S("Manifold air temperature, A/D counts"), S("sensor curve: card 9 (like coolant)")},
        {S("23"), S("BPW MSB"), S("Injector base pulse width, high byte"), S("ms = (word 23 \u00D7 256 + word 24) / 65.536")},
        {S("24"), S("BPW LSB"), S("Injector base pulse width, low byte"), S("")},
    };
    int y = BODY_TOP + 6;
    y += card.table(MARGIN, y, t) + 8;
    card.note_box(MARGIN, y, BODY_W,
                  S("One frame: a sync and 25 words, 234 bits, 1.4625 s at 160 bits per second. The 20-word stream of "
                    "the 2.5 L engine (ECM 1227748) sends the first 19 words and spark advance as word 19. The data "
                    "box shows each word as name, raw hex, raw decimal and the value in units."),
                  colour::NOTE_BOX, 12);
    return card.finish();
}

// ---- Card 6: frames and the Rally stream ------------------------------------

void Draw_Frame_Bits(Card& card, int top) {
    QPainter& p = card.painter();
    const int box = 26;
    int x = MARGIN;
    // Draws one 26 px box with its text and moves x on by one box, so successive calls lay the
    // boxes out from left to right. The half-pixel offset puts the 1 px border on whole pixels.
    auto cell = [&](const QString& text, const QColor& fill, const QColor& ink = colour::TEXT) {
        p.setPen(QPen(colour::GRID.darker(130), 1));
        p.setBrush(fill);
        p.drawRect(QRectF(x + 0.5, top + 0.5, box, box));
        p.setFont(Font(11, true, Face::MONO));
        p.setPen(ink);
        p.drawText(QRectF(x, top, box, box), Qt::AlignCenter, text);
        x += box;
    };
    // A bracket under the boxes from `from` to `to`, pulled in by 1 px at each end. Its label is
    // centred under it, with 20 px of extra room on each side for the text.
    auto brace = [&](int from, int to, const QString& text) {
        p.setPen(QPen(colour::ACCENT, 1.2));
        p.drawLine(from + 1, top + box + 6, to - 1, top + box + 6);
        p.drawLine(from + 1, top + box + 2, from + 1, top + box + 6);
        p.drawLine(to - 1, top + box + 2, to - 1, top + box + 6);
        p.setFont(Font(11, true));
        p.setPen(colour::ACCENT);
        p.drawText(QRect(from - 20, top + box + 8, to - from + 40, 16), Qt::AlignHCenter, text);
    };
    const QColor sync(0xFF, 0xE0, 0x8A), start(0xF8, 0xC4, 0xBC), data(0xD6, 0xE8, 0xFA), data2(0xDE, 0xF2, 0xD8);
    int from = x;
    // Nine 1s for the sync, then for each word a 0 start box and bits b7 to b0, nine boxes a word.
    // The 6 px steps between groups keep them apart.
    for (int i = 0; i < 9; ++i) cell(S("1"), sync);
    brace(from, x, S("sync: 9 or more 1s"));
    x += 6;
    from = x;
    cell(S("0"), start);
    for (int b = 7; b >= 0; --b) cell(QStringLiteral("b%1").arg(b), data);
    brace(from, x, S("word 0: start bit 0, then bits 7 to 0"));
    x += 6;
    from = x;
    cell(S("0"), start);
    for (int b = 7; b >= 0; --b) cell(QStringLiteral("b%1").arg(b), data2);
    brace(from, x, S("word 1"));
    x += 6;
    p.setFont(Font(16, true));
    p.setPen(colour::MUTED);
    p.drawText(QRect(x, top, 60, box), Qt::AlignLeft | Qt::AlignVCenter, S("\u2026"));
}

// Card 6: a drawing of how a frame's bits travel and a paragraph on logs, then two columns. The
// left one holds frame lengths and a log sample; the right one holds the Rally stream and captured
// frames.
QImage Card_6() {
    Card card(6, S("Frames, timing and the 5-word Rally stream"));
    int y = BODY_TOP + 6;
    y += card.heading(MARGIN, y, BODY_W, S("How a frame travels: 160 bits per second on pin E")) + 8;
    Draw_Frame_Bits(card, y);
    // 56 px covers the 26 px boxes and the bracket labels under them.
    y += 56;
    y += card.text(MARGIN, y, BODY_W,
                   S("A word never holds nine 1 bits (its start bit is 0), so a run of nine 1s always starts a "
                     "frame. A log file holds the same bits as the characters \"0\" and \"1\", without line breaks: "
                     "one \"0\" at the start, then per frame \"111111111\" and nine characters per word."),
                   12) +
         12;

    const int top = y;
    // The left column is 404 px wide; the right one starts 24 px after it and runs to the right
    // margin.
    const int left_w = 404, right_x = MARGIN + left_w + 24, right_w = CARD_WIDTH - MARGIN - right_x;
    Table timing;
    timing.font_px = 12;
    // The widths are 150 + 56 + 74 + (404 - 280), which equals 404, the left column's width.
    timing.columns = {{S("Stream"), 150, Qt::AlignLeft, true}, {S("Words"), 56, Qt::AlignHCenter},
                      {S("Bits"), 74, Qt::AlignHCenter}, {S("Seconds a frame"), left_w - 280, Qt::AlignHCenter}};
    // A frame has 9 sync bits plus 9 bits a word, and its seconds are the bits divided by 160. So
    // 9 + 5 × 9 = 54 bits take 0.3375 s, and 9 + 25 × 9 = 234 bits take 1.4625 s. The 189 bits
    // take 1.18125 s, shown as 1.18.
    timing.rows = {{S("Rally (Normal mode)"), S("5"), S("54"), S("0.3375")},
                   {S("Test, 2.5 L engine"), S("20"), S("189"), S("1.18")},
                   {S("Test, 2.8 L V6"), S("25"), S("234"), S("1.4625")}};
    int ly = top;
    ly += card.heading(MARGIN, ly, left_w, S("Frame lengths")) + 4;
    ly += card.table(MARGIN, ly, timing) + 14;

    ly += card.heading(MARGIN, ly, left_w, S("The start of a log, one word a line")) + 4;
    // Each word line is the start bit 0 followed by the byte's eight bits, highest first, as in
    // the drawing above: 0x24 is 0 then 00100100.
    const QString log = S("0            first character of a recording\n"
                          "111111111    sync\n"
                          "000100100    word 0  MW2       0x24\n"
                          "000010010    word 1  PROMIDA   0x12\n"
                          "000110100    word 2  PROMIDB   0x34\n"
                          "000011110    word 3  ISSPMP    0x1E\n"
                          "001011010    word 4  COOLDEGA  0x5A\n"
                          "...          20 more words, then a sync");
    // The box is sized from the text's measured height plus 14 px before anything is drawn,
    // because it is painted first and the text goes over it. The text is indented 8 px, so it is
    // measured 16 px narrower than the column.
    const int log_h = Text_Height(log, left_w - 16, 12, false, Face::MONO) + 14;
    QPainter& p = card.painter();
    p.setPen(QPen(colour::GRID, 1));
    p.setBrush(colour::STRIPE);
    p.drawRoundedRect(QRectF(MARGIN + 0.5, ly + 0.5, left_w - 1, log_h - 1), 4, 4);
    card.text(MARGIN + 8, ly + 7, left_w - 16, log, 12, false, colour::TEXT, Face::MONO);
    ly += log_h + 4;
    card.text(MARGIN, ly, left_w, S("The main panel's Analyze button lays out the log Analyze.txt this way in Today_Analyze.txt."),
              11, false, colour::MUTED);

    Table rally;
    rally.font_px = 12;
    rally.columns = {{S("Word"), 46, Qt::AlignHCenter, true}, {S("Name"), 72, Qt::AlignLeft, true},
                     {S("Believed to be"), right_w - 118}};
    rally.rows = {{S("0"), S("MW2"), S("Mode word (flags)")},
                  {S("1"), S("STATUS"), S("Status flags")},
                  {S("2"), S("FUEL"), S("Fuel delivery counter: counts up while the engine runs")},
                  {S("3"), S("FLAGS"), S("Malfunction flags")},
                  {S("4"), S("CAL"), S("Calibration id (stays the same)")}};
    int ry = top;
    ry += card.heading(right_x, ry, right_w, S("The Rally stream (Normal mode)")) + 4;
    ry += card.table(right_x, ry, rally) + 12;

    Table frames;
    frames.font_px = 12;
    // The label column takes what five 52 px word columns leave of right_w.
    frames.columns = {{S("Captured (hex)"), right_w - 5 * 52, Qt::AlignLeft, true}};
    for (int w = 0; w < 5; ++w) frames.columns.push_back({QStringLiteral("w%1").arg(w), 52, Qt::AlignHCenter, false, true});
    const char* captured[6][5] = {{"04", "00", "02", "00", "6A"}, {"00", "00", "04", "00", "6A"},
                                  {"00", "00", "06", "00", "6A"}, {"04", "00", "09", "00", "6A"},
                                  {"04", "00", "0B", "00", "6A"}, {"04", "00", "0C", "00", "6A"}};
    // Each of the six captured frames becomes a row labelled "frame 1" to "frame 6", followed by
    // its five words in order.
    for (int f = 0; f < 6; ++f) {
        std::vector<QString> row = {QStringLiteral("frame %1").arg(f + 1)};
        for (const char* word : captured[f]) row.push_back(S(word));
        frames.rows.push_back(row);
    }
    ry += card.table(right_x, ry, frames) + 12;
    card.note_box(right_x, ry, right_w,
                  S("Normal mode sends only this stream, meant for a fuel economy (rally) display the car never had. "
                    "The graph, flags panels, trip computer, blocks and knocks need the 25-word stream: choose ALDL "
                    "on the mode ring."),
                  colour::NOTE_BOX, 12);
    return card.finish();
}

// ---- Card 7: mode words ------------------------------------------------------

Table Bit_Table(const std::vector<std::array<const char*, 2>>& bits) {
    Table t;
    t.font_px = 12;
    // 34 + 46 + 78 + 260 = 418 px, the width of each heading on card 7, so the two tables stand
    // side by side.
    t.columns = {{S("Bit"), 34, Qt::AlignHCenter, true}, {S("Mask"), 46, Qt::AlignHCenter, false, true},
                 {S("Flag"), 78, Qt::AlignLeft, true}, {S("Set (1) means"), 260}};
    // Reads bits[b] for b from 0 to 7 without a size check, so exactly eight pairs are needed. The
    // mask is 1 << b in two hex digits; toUpper also turns the prefix into "0X", and the replace
    // turns it back. So bit 7 gives "0x80" and bit 0 gives "0x01".
    for (int b = 0; b < 8; ++b)
        t.rows.push_back({QString::number(b), QStringLiteral("0x%1").arg(1 << b, 2, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x")),
                          S(bits[b][0]), S(bits[b][1])});
    return t;
}

// Card 7: the two mode-word bit tables side by side, a table of worked readings under them, and
// two note boxes.
QImage Card_7() {
    Card card(7, S("Mode words: MW2 (word 0) and MWAF1 (word 14)"));
    // The pairs are listed bit 0 first, matching the row order Bit_Table builds.
    const Table mw2 = Bit_Table({{{"VSSPLS", "Road speed pulse seen"}},
                                 {{"ESCACT", "Knock control (ESC) active"}},
                                 {{"REFPLS", "Reference pulse seen: the engine turns"}},
                                 {{"FACTTST", "Pin B at 3.9 k\u03A9: factory test"}},
                                 {{"DIAGPOS", "Pin B at 0 \u03A9: diagnostic position"}},
                                 {{"ALDLPOS", "Pin B at 10 k\u03A9: ALDL position"}},
                                 {{"HIBATT", "Battery voltage high: solenoid outputs off"}},
                                 {{"OLDAF", "Old air/fuel data"}}});
    const Table mwaf1 = Bit_Table({{{"LORPMHY", "Low RPM hysteresis"}},
                                   {{"BLMENA", "Block learn enabled"}},
                                   {{"LOBATT", "Battery low: idle air control inhibited"}},
                                   {{"PSTEP", "Proportional step taken"}},
                                   {{"ASYNC", "Asynchronous (extra) fuel pulse"}},
                                   {{"FRSTCL", "First closed loop since the start"}},
                                   {{"RICH", "Exhaust rich (0: lean)"}},
                                   {{"CLOOP", "Closed loop"}}});
    int y = BODY_TOP + 6;
    card.heading(MARGIN, y, 418, S("MW2, mode word 2 (word 0)"));
    card.heading(466, y, 418, S("MWAF1, air/fuel mode word (word 14)"));
    y += 26;
    // Only the left table's height moves y on; both tables have eight rows with the same columns.
    const int h = card.table(MARGIN, y, mw2);
    card.table(466, y, mwaf1);
    y += h + 14;

    card.heading(MARGIN, y, BODY_W, S("Reading a flag word"));
    y += 26;
    Table ex;
    ex.font_px = 12;
    ex.columns = {{S("Word"), 118, Qt::AlignLeft, true}, {S("Raw"), 110, Qt::AlignLeft, false, true},
                  {S("Bits set"), 150}, {S("Meaning"), 490}};
    // The bits set are those of the raw value: 0x24 is 32 + 4, bits 5 and 2; 0x82 is 128 + 2, bits
    // 7 and 1.
    ex.rows = {{S("MW2"), S("0x24 = 36"), S("2 and 5"), S("Engine turning (REFPLS), pin B at 10 k\u03A9: ALDL mode")},
               {S("MW2"), S("0x04 = 4"), S("2"), S("None of FACTTST, DIAGPOS, ALDLPOS: pin B open, Normal mode")},
               {S("MWAF1"), S("0x82 = 130"), S("1 and 7"), S("Closed loop with block learn: a warm, steady engine")},
               {S("MWAF1"), S("0x40 = 64"), S("6"), S("Open loop, exhaust rich: cold engine or full throttle")}};
    y += card.table(MARGIN, y, ex) + 12;
    // Two equal boxes with a 16 px gap between them fill the body width.
    const int box_w = (BODY_W - 16) / 2;
    card.note_box(MARGIN, y, box_w,
                  S("On the screen\nFlags panel A shows MW2, MWAF1 and the two controller words as LEDs; hold the "
                    "mouse on one for its note. The air/fuel blocks can be limited to closed loop (MWAF1 bit 7) and "
                    "to fresh data (MW2 bit 7 clear)."),
                  colour::NOTE_BOX, 12, true);
    card.note_box(MARGIN + box_w + 16, y, box_w,
                  S("MCU1IO and MCU2IO (words 15, 16)\nThe controller's input and output states; their bits are not "
                    "published (park/neutral, A/C request and the converter clutch or shift light are likely). "
                    "Work a switch and watch which LED follows it."),
                  colour::NOTE_BOX, 12, true);
    return card.finish();
}

// ---- Card 8: malfunction flags -------------------------------------------------

QImage Card_8() {
    // Card 8: one table of all 24 malfunction bits, grouped by word, with a muted note under it.
    Card card(8, S("Malfunction flag words MALFFLG1-3 (words 11 to 13)"));
    struct Bit {
        const char* flag;
        const char* code;
        const char* meaning;
    };
    // Three words of eight entries each, listed bit 0 first; row b of a word's group shows
    // words[w][b] with mask 1 << b.
    const Bit words[3][8] = {
        {{"VSS24", "24", "Vehicle speed sensor"},
         {"MATLO23", "23", "Manifold air temperature reads cold (sensor open)"},
         {"TPSLO22", "22", "Throttle position sensor voltage low"},
         {"TPSHI21", "21", "Throttle position sensor voltage high"},
         {"CTSLO15", "15", "Coolant sensor reads cold (open)"},
         {"CTSHI14", "14", "Coolant sensor reads hot (shorted)"},
         {"O2OPN13", "13", "O2 sensor circuit open"},
         {"NOREF12", "12", "No reference pulse (normal with the engine stopped)"}},
        {{"EST42", "42", "Electronic spark timing circuit"},
         {"CYLSL41", "41", "Cylinder select"},
         {"IAC35", "35", "Idle speed control"},
         {"MAPLO34", "34", "MAP sensor voltage low"},
         {"MAPHI33", "33", "MAP sensor voltage high"},
         {"EGR32", "32", "EGR system"},
         {"UNUSED", "31", "Not used"},
         {"MATHI25", "25", "Manifold air temperature reads hot (shorted)"}},
        {{"ADU55", "55", "ECM A/D converter error"},
         {"FPV54", "54", "Fuel pump voltage low"},
         {"OVRV53", "53", "System over-voltage"},
         {"CALPK52", "52", "CALPAK missing"},
         {"PROM51", "51", "PROM error"},
         {"O2RCH45", "45", "Rich exhaust"},
         {"O2LEN44", "44", "Lean exhaust"},
         {"ESC43", "43", "Knock control (ESC) failure"}},
    };
    Table t;
    t.font_px = 12;
    t.padding = 3;
    t.columns = {{S("Word"), 150, Qt::AlignLeft, true}, {S("Bit"), 40, Qt::AlignHCenter},
                 {S("Mask"), 56, Qt::AlignHCenter, false, true}, {S("Flag"), 100, Qt::AlignLeft, true},
                 {S("Code"), 54, Qt::AlignHCenter, true}, {S("Set (1) means"), 468}};
    const char* names[3] = {"MALFFLG1, word 11", "MALFFLG2, word 12", "MALFFLG3, word 13"};
    // A word's name is written only on its bit 0 row; the other seven rows of the group leave that
    // cell empty. Here the "0x" is added after toUpper, so no replace is needed: 1 << 4 gives
    // "0x10".
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 8; ++b)
            t.rows.push_back({b == 0 ? S(names[w]) : QString(), QString::number(b),
                              QStringLiteral("0x") + QStringLiteral("%1").arg(1 << b, 2, 16, QLatin1Char('0')).toUpper(),
                              S(words[w][b].flag), S(words[w][b].code), S(words[w][b].meaning)});
    // Rows 8 to 15 (MALFFLG2, where row / 8 is 1) get a pale green that sets the middle word
    // apart. The rows of the other two words alternate between white (even rows) and a pale
    // blue-grey (odd rows).
    t.cell_background = [](int row, int) {
        const int group = row / 8;
        if (group == 1) return QColor(0xEE, 0xF3, 0xEA);
        return QColor(row % 2 ? 0xF3 : 0xFF, row % 2 ? 0xF6 : 0xFF, row % 2 ? 0xFA : 0xFF);
    };
    int y = BODY_TOP + 6;
    y += card.table(MARGIN, y, t) + 8;
    card.text(MARGIN, y, BODY_W,
              S("A bit is set while its fault is present or stored; its code flashes in Diagnostics mode (card 2). "
                "Flags panel B shows the bits as LEDs; with Latch on, a flag stays lit until Clear."),
              12, false, colour::MUTED);
    return card.finish();
}

// ---- Card 9: temperature sensors ------------------------------------------------

QImage Card_9() {
    // Card 9: the resistance chart above the count chart on the left; on the right, a table,
    // bullets and a note box.
    Card card(9, S("Coolant and manifold air temperature sensors"));
    struct Point {
        double f;
        double ohm;
    };
    // Resistance by temperature in °F, coldest first. The chart plots the points in this order;
    // the table lists them in reverse.
    const Point chart[] = {{-40, 100700}, {0, 25000}, {20, 13500}, {40, 7500},
                           {70, 3400},    {100, 1600}, {160, 450}, {212, 185}};
    // -40 °F gives -40 °C, and 212 °F gives 100 °C.
    auto celsius = [](double f) { return (f - 32.0) / 1.8; };

    Chart r;
    r.frame = QRect(MARGIN, BODY_TOP + 4, 536, 290);
    r.title = S("Sensor resistance");
    r.x = {-40, 220, 20, S("Temperature (\u00B0F)")};
    // The top axis spans the same range in °C, -40 to about 104.4, so both scales line up with the
    // points.
    r.x_top = Axis{celsius(-40), celsius(220), 20, S("Temperature (\u00B0C)")};
    r.y = {100, 150000, 1, S("Resistance (\u03A9)"), true};
    Series s;
    s.colour = colour::RED;
    s.markers = true;
    s.legend = S("Sensor chart");
    for (const Point& pt : chart) s.points.push_back({pt.f, pt.ohm});
    r.series.push_back(s);
    card.chart(r);

    Chart c;
    c.frame = QRect(MARGIN, BODY_TOP + 300, 536, 266);
    c.title = S("What the ECM reads");
    c.x = {20, 220, 20, S("A/D count (words 4 and 22)")};
    c.y = {-40, 300, 40, S("Temperature (\u00B0F)")};
    Series m;
    m.colour = colour::BLUE;
    m.markers = true;
    m.legend = S("Measured counts (approximate)");
    // Pairs of A/D count and °F, listed from cold to hot, so the highest count comes first.
    const double counts[][2] = {{214, -40}, {198, 0}, {161, 40}, {125, 70}, {92, 100},
                                {66, 130},  {50, 160}, {39, 200}, {32, 248}, {30, 284}};
    for (const auto& pt : counts) m.points.push_back({pt[0], pt[1]});
    // Sorted by count so that the series runs from left to right along the x axis.
    std::sort(m.points.begin(), m.points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    c.series.push_back(m);
    c.notes.push_back({QPointF(92, 100), S("92: 100\u00A0\u00B0F"), colour::BLUE, QPointF(8, -6)});
    c.notes.push_back({QPointF(39, 200), S("39: 200\u00A0\u00B0F"), colour::BLUE, QPointF(8, -6)});
    card.chart(c);

    // The right column starts at x 572 and runs to the right margin; the table's first two columns
    // take 140 px of it.
    const int x = 572, w = CARD_WIDTH - MARGIN - x;
    int y = BODY_TOP + 6;
    Table t;
    t.font_px = 12;
    t.columns = {{S("\u00B0F"), 70, Qt::AlignRight, true}, {S("\u00B0C"), 70, Qt::AlignRight},
                 {S("Sensor \u03A9"), w - 140, Qt::AlignRight}};
    // Reverse order puts the hottest row first (212 °F, 100 °C, 185 Ω). The English locale groups
    // thousands with commas, so 100700 prints as "100,700".
    for (auto it = std::rbegin(chart); it != std::rend(chart); ++it)
        t.rows.push_back({Fixed(it->f, 0), Fixed(celsius(it->f), 0), QLocale(QLocale::English).toString(it->ohm, 'f', 0)});
    y += card.heading(x, y, w, S("Resistance by temperature")) + 4;
    y += card.table(x, y, t) + 12;
    y += card.bullets(x, y, w,
                      {S("Both sensors are two-wire thermistors: the warmer, the lower the resistance and the count."),
                       S("Codes 14 and 25: reads hot (shorted). Codes 15 and 23: reads cold (open)."),
                       S("Codes 14 and 15 set above 135\u00A0\u00B0C or below about -30 to -40\u00A0\u00B0C for 3 s."),
                       S("Check: unplug the sensor and measure it at a known temperature. Sensor unplugged, the "
                         "display reads very cold; plug pins bridged, very hot: then the wiring is sound.")},
                      12) +
         8;
    card.note_box(x, y, w,
                  S("On the screen\nThe data box and the gauges show\u00A0\u00B0F or\u00A0\u00B0C (Setup, Units); the "
                    "ECM module's equation turns the count into degrees. The counts of the lower chart are "
                    "approximate."),
                  colour::NOTE_BOX, 12, true);
    return card.finish();
}

// ---- Card 10: MAP sensor -------------------------------------------------------

QImage Card_10() {
    // Card 10: the MAP line chart with a conversions note under it, and a table of values with
    // bullets on the right.
    Card card(10, S("Manifold absolute pressure (MAP) sensor"));
    Chart c;
    c.frame = QRect(MARGIN, BODY_TOP + 4, 520, 452);
    c.title = S("MAP by count (word 6)");
    c.x = {0, 255, 25, S("A/D count N")};
    // The top axis shows the same counts as volts: 255 × 5 / 256 is about 4.98 V.
    c.x_top = Axis{0, 255 * 5.0 / 256.0, 0.5, S("Sensor volts (N \u00D7 5 / 256)"), false, 1};
    c.y = {0, 110, 10, S("Pressure (kPa absolute)")};
    c.bands.push_back({false, 30, 45, QColor(0xD8, 0xF0, 0xD2), S("warm idle: 30 to 45 kPa"), Qt::AlignRight});
    // The band ends at 104.5, just above MAP_kPa(255), which is about 104.4.
    c.bands.push_back({false, 90, 104.5, QColor(0xFC, 0xE7, 0xC8), S("engine off or full throttle: barometric")});
    Series s;
    s.colour = colour::BLUE;
    s.width = 2.5;
    // Two points are enough because MAP_kPa is a straight line.
    s.points = {{0, MAP_kPa(0)}, {255, MAP_kPa(255)}};
    s.legend = S("kPa = 0.36888 N + 10.34");
    c.series.push_back(s);
    // MAP_kPa(80) is 39.85, which matches the note's text.
    c.notes.push_back({QPointF(80, MAP_kPa(80)), S("80: 39.9 kPa"), colour::BLUE, QPointF(-8, -8)});
    c.legend_corner = Qt::AlignBottom | Qt::AlignRight;
    card.chart(c);

    const int x = 556, w = CARD_WIDTH - MARGIN - x;
    int y = BODY_TOP + 6;
    Table t;
    t.font_px = 12;
    t.columns = {{S("N"), 46, Qt::AlignRight, true}, {S("Volts"), 58, Qt::AlignRight}, {S("kPa"), 64, Qt::AlignRight},
                 {S("inHg"), 64, Qt::AlignRight}, {S("Vacuum inHg"), w - 232, Qt::AlignRight}};
    // Twelve sample counts; each row gives the sensor volts, kPa, inHg absolute and vacuum.
    for (int n : {0, 25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 255}) {
        const double kpa = MAP_kPa(n);
        // Vacuum is the drop below a 101.325 kPa barometer, in inHg. Count 75 gives 38.0 kPa, and
        // (101.325 - 38.0) / 3.38639 is about 18.7. Counts 250 and 255 read above the barometer
        // (about 102.6 and 104.4 kPa), so their vacuum shows "0".
        const double vacuum = (101.325 - kpa) / 3.38639;
        t.rows.push_back({QString::number(n), Fixed(n * 5.0 / 256.0, 2), Fixed(kpa, 1), Fixed(kpa / 3.38639, 1),
                          vacuum > 0.05 ? Fixed(vacuum, 1) : S("0")});
    }
    y += card.heading(x, y, w, S("Values by count")) + 4;
    y += card.table(x, y, t) + 4;
    y += card.text(x, y, w, S("Vacuum: against a sea-level barometer of 101.3 kPa."), 11, false, colour::MUTED) + 10;
    card.bullets(x, y, w,
                 {S("MAP rises with load: high vacuum (low kPa) at idle and on a closed throttle, near the barometer "
                    "at full throttle."),
                  S("Key on, engine off, MAP reads the barometer: about 100 kPa at sea level, less up a mountain."),
                  S("Code 33: voltage high (low vacuum). Code 34: voltage low.")},
                 12);

    // 466 is 10 px below the 452 px chart that starts at BODY_TOP + 4.
    int by = BODY_TOP + 466;
    card.note_box(MARGIN, by, 520,
                  S("Conversions\nkPa = 3.38639 \u00D7 inHg;  vacuum (inHg) = (barometer kPa - MAP kPa) / 3.38639;  "
                    "1\u00A0psi\u00A0=\u00A06.895\u00A0kPa. The air/fuel blocks use 5 rows of MAP bands (51 counts each) by 12 RPM "
                    "columns."),
                  colour::NOTE_BOX, 12, true);
    return card.finish();
}

// ---- Card 11: O2 sensor ---------------------------------------------------------

QImage Card_11() {
    // Card 11: the coloured O2 curve with a fuel-trim note under it; on the right, a table of
    // points and bullets.
    Card card(11, S("O2 sensor: volts and air/fuel ratio"));
    const O2_Curve o2 = Build_O2_Curve();
    Chart c;
    c.frame = QRect(MARGIN, BODY_TOP + 4, 540, 440);
    c.title = S("The program's O2 curve (as on the O2 Sensor panel)");
    // The x range 7 to 24 holds the whole curve: the ratio runs from 23.38 at count 0 down to
    // about 7.9 at count 255.
    c.x = {7, 24, 1, S("Air/fuel ratio (x : 1)")};
    c.y = {0, 1.1, 0.1, S("Sensor volts"), false, 1};
    // Adds one series of curve points from count `from` to count `to`, both included. Neighbouring
    // stretches share their end count, so the colours join without a gap.
    auto stretch = [&](int from, int to, const QColor& colour, const QString& legend) {
        Series s;
        s.colour = colour;
        s.width = 3.0;
        s.legend = legend;
        for (int i = from; i <= to; ++i) s.points.push_back({o2.afr[i], o2.volts[i]});
        c.series.push_back(s);
    };
    const QColor safe(0x1E, 0xA8, 0x3C), caution(0xE8, 0xB4, 0x00), danger(0xE0, 0x2A, 0x2A);
    // Danger at both ends, caution next to them and safe in the middle. The second stretch of each
    // caution or danger colour gets no legend text, so each colour is labelled once.
    stretch(32, 200, safe, S("Safe for the 3-way catalyst"));
    stretch(200, 207, caution, QString());
    stretch(24, 32, caution, S("Caution"));
    stretch(207, 255, danger, QString());
    stretch(0, 24, danger, S("Catalyst and engine danger"));
    c.lines.push_back({true, 14.708, colour::MUTED, S("14.7 : 1, lambda 1")});
    c.lines.push_back({false, 0.451, colour::MUTED, S("0.451 V")});
    c.notes.push_back({QPointF(9.5, 0.62), S("RICH\nhigh volts"), colour::RED, QPointF(0, 0), false, false});
    c.notes.push_back({QPointF(18.5, 0.32), S("LEAN\nlow volts"), colour::BLUE, QPointF(0, 0), false, false});
    card.chart(c);

    const int x = 572, w = CARD_WIDTH - MARGIN - x;
    int y = BODY_TOP + 6;
    Table t;
    t.font_px = 12;
    t.columns = {{S("Count"), 60, Qt::AlignRight, true}, {S("Volts"), 68, Qt::AlignRight},
                 {S("AFR"), 80, Qt::AlignRight}, {S("Lambda"), w - 208, Qt::AlignRight}};
    // Thirteen sample counts, among them the ends of each coloured stretch (24, 32, 200, 207) and
    // the piece boundaries 46 and 178. Lambda divides the ratio by 14.708, so a ratio of 14.708
    // gives 1.000.
    for (int n : {0, 12, 24, 32, 46, 80, 115, 150, 178, 200, 207, 230, 255})
        t.rows.push_back({QString::number(n), Fixed(o2.volts[n], 3), Fixed(o2.afr[n], 2),
                          Fixed(o2.afr[n] / 14.708f, 3)});
    y += card.heading(x, y, w, S("Points of the curve")) + 4;
    y += card.table(x, y, t) + 10;
    card.bullets(x, y, w,
                 {S("In closed loop the voltage swings between about 0.1 and 0.9 V several times a second; word 19 "
                    "counts the crossings."),
                  S("The sensor works only above about 600\u00A0\u00B0F (316\u00A0\u00B0C); until then the ECM runs in open "
                    "loop.")},
                 12);

    // 456 is 12 px below the 440 px chart that starts at BODY_TOP + 4.
    int by = BODY_TOP + 456;
    card.note_box(MARGIN, by, 540,
                  S("Fuel trims\nINT (word 9, short term) and BLM (word 18, long term): 128 = no correction. Above "
                    "128 the ECM adds fuel because the engine runs lean (vacuum leak, low fuel pressure); below 128 "
                    "it takes fuel away (leaking injector, high pressure). Settled values near 128 mean a healthy "
                    "engine."),
                  colour::NOTE_BOX, 12, true);
    return card.finish();
}

// ---- Card 12: TPS setup and timing -------------------------------------------------

void Draw_TPS_Scale(Card& card, int top) {
    QPainter& p = card.painter();
    const double left = MARGIN + 20, right = CARD_WIDTH - MARGIN - 20;
    // Maps 0 to 5 V linearly onto the bar between left and right.
    auto x = [&](double volts) { return left + volts / 5.0 * (right - left); };
    const double bar_top = top + 26, bar_h = 30;
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(left, bar_top, right - left, bar_h), QColor(0xEC, 0xEC, 0xEC));
    // The pale band is the accepted idle range, 0.50 to 0.90 V. The darker band over it is the
    // specification, 0.50 to 0.60 V. The dark area from 3.80 V to the end is the accepted
    // wide-open range.
    p.fillRect(QRectF(x(0.5), bar_top, x(0.9) - x(0.5), bar_h), QColor(0xC9, 0xEB, 0xC0));
    p.fillRect(QRectF(x(0.5), bar_top, x(0.6) - x(0.5), bar_h), QColor(0x7C, 0xCB, 0x6C));
    p.fillRect(QRectF(x(3.8), bar_top, right - x(3.8), bar_h), QColor(0x7C, 0xCB, 0x6C));
    p.setPen(QPen(colour::TEXT, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(left + 0.5, bar_top + 0.5, right - left, bar_h));
    p.setFont(Font(11));
    // 51 ticks, one every 0.1 V from 0 to 5 V. Every fifth tick is longer and labelled, so the
    // labels read 0.0 V, 0.5 V and so on up to 5.0 V.
    for (int i = 0; i <= 50; ++i) {
        const double v = i / 10.0;
        // Rounding and then adding half a pixel puts each 1 px tick on a single pixel column.
        const double px = std::round(x(v)) + 0.5;
        const bool major = i % 5 == 0;
        p.drawLine(QPointF(px, bar_top + bar_h), QPointF(px, bar_top + bar_h + (major ? 6 : 3)));
        if (major)
            p.drawText(QRectF(px - 24, bar_top + bar_h + 7, 48, 14), Qt::AlignHCenter, Fixed(v, 1) + S(" V"));
    }
    p.setFont(Font(12, true));
    p.setPen(colour::TEXT);
    p.drawText(QRectF(x(0.5) - 60, top, 200, 20), Qt::AlignLeft | Qt::AlignBottom, S("Idle: 0.50 to 0.90 V"));
    p.drawText(QRectF(x(3.8), top, 250, 20), Qt::AlignLeft | Qt::AlignBottom, S("Wide open: above 3.80 V"));
    auto marker = [&](double volts, const QString& text) {
        const double px = x(volts);
        p.setPen(QPen(colour::RED, 2));
        p.drawLine(QPointF(px, bar_top - 3), QPointF(px, bar_top + bar_h + 3));
        p.setFont(Font(11, true));
        p.setPen(colour::RED);
        p.drawText(QRectF(px - 70, bar_top + bar_h + 20, 140, 14), Qt::AlignHCenter, text);
    };
    // The markers sit at TPS_Volts(43), 0.85 V, and TPS_Volts(222), about 4.36 V.
    marker(0.85, S("0.85 V: default 0 %"));
    marker(4.36, S("4.36 V: default 100 %"));
}

QImage Card_12() {
    // Card 12: the TPS scale across the top with a paragraph, then the limits table on the left
    // and the procedure with a warning box on the right.
    Card card(12, S("Throttle position sensor setup and base timing"));
    int y = BODY_TOP + 6;
    y += card.heading(MARGIN, y, BODY_W, S("What the TPS setup accepts (sensor volts)")) + 4;
    Draw_TPS_Scale(card, y);
    // 112 px leaves room for the range labels above the bar, the 30 px bar, its tick labels and
    // the marker texts below it.
    y += 112;
    y += card.text(MARGIN, y, BODY_W,
                   S("The setup reads volts = (N - 43) \u00D7 0.019609 + 0.85 from the throttle word (word 8). Within "
                     "specification at idle: 0.50 to 0.60 V; up to 0.90 V is accepted. The ECM's 8-bit converter "
                     "makes its reading differ from a meter's by about \u00B120 mV."),
                   12) +
         10;

    const int col = 424;
    Table t;
    t.font_px = 12;
    t.columns = {{S("Count N"), 80, Qt::AlignRight, true}, {S("Volts"), 80, Qt::AlignRight}, {S("Setup says"), col - 160}};
    // 26 gives 0.517 V and 45 gives 0.889 V, inside the 0.50 to 0.90 V idle range; 25 (0.497 V)
    // and 46 (0.909 V) fall outside it. 193 (3.791 V) and 194 (3.811 V) lie on either side of 3.80
    // V.
    t.rows = {{S("25"), Fixed(TPS_Volts(25), 3), S("idle too low")},
              {S("26"), Fixed(TPS_Volts(26), 3), S("lowest idle accepted")},
              {S("43"), Fixed(TPS_Volts(43), 3), S("the default 0 % position")},
              {S("45"), Fixed(TPS_Volts(45), 3), S("highest idle accepted")},
              {S("46"), Fixed(TPS_Volts(46), 3), S("idle too high")},
              {S("193"), Fixed(TPS_Volts(193), 3), S("wide open too low")},
              {S("194"), Fixed(TPS_Volts(194), 3), S("lowest wide open accepted")},
              {S("222"), Fixed(TPS_Volts(222), 3), S("the default 100 % position")}};
    const int top = y;
    card.heading(MARGIN, y, col, S("Limits by count"));
    // table_end is the table's bottom, its top plus its returned height; the text goes 10 px below
    // it.
    const int table_end = y + 26 + card.table(MARGIN, y + 26, t);
    card.text(MARGIN, table_end + 10, col,
              S("The data box and the throttle gauge show percent between the setup's TPS 0 % and 100 % "
                "positions: a good setup reads 0 % with the pedal released and close to 100 % at the floor."),
              12);

    // The right column starts 20 px after the 424 px left one.
    const int right = MARGIN + col + 20;
    int ry = top;
    ry += card.heading(right, ry, col, S("The procedure (Setup, then TPS)")) + 4;
    ry += card.bullets(right, ry, col,
                       {S("Adapter connected, ignition on, engine NOT running. Press Begin."),
                        S("The program selects ALDL mode and starts Monitor."),
                        S("Release the pedal fully, press Next: it reads the idle volts after 4.5 s."),
                        S("Hold the pedal to the floor, press Next: it reads wide open."),
                        S("Release the pedal, press Next. The setup's TPS 0 % and 100 % fields take the two "
                          "values; press OK on the setup panel to keep them.")},
                       12);
    ry += 6;
    card.note_box(right, ry, col,
                  S("Base timing (Diagnostics mode, engine running, parked)\nSpark advance is fixed, so a timing "
                    "light sets the base timing to the setup's Timing Set Point (10\u00B0 before top dead centre). "
                    "The idle goes to about 1000 rpm, handy for checking the tachometer. Choose Normal or ALDL "
                    "before driving."),
                  colour::WARN_BOX, 12, true);
    return card.finish();
}

// ---- Card 13: performance and units ------------------------------------------------

double Torque_At(double rpm) {
    // Finds the first point at or above rpm and interpolates from the point before it. For
    // example, 3300 rpm lies between 3000 (165) and 3600 (170), giving 165 + 5 × 300 / 600 =
    // 167.5. Below 1500 the first pair is used, so 1000 gives 120. Above 6000 the last value, 110,
    // is returned.
    for (std::size_t i = 1; i < V6_TORQUE.size(); ++i)
        if (rpm <= V6_TORQUE[i].x()) {
            const QPointF& a = V6_TORQUE[i - 1];
            const QPointF& b = V6_TORQUE[i];
            return a.y() + (b.y() - a.y()) * (rpm - a.x()) / (b.x() - a.x());
        }
    return V6_TORQUE.back().y();
}

QImage Card_13() {
    // Card 13: the power and torque chart on the left; the conversion table and a units note on
    // the right.
    Card card(13, S("2.8 L V6 performance; units and conversions"));
    Chart c;
    c.frame = QRect(MARGIN, BODY_TOP + 4, 516, 560);
    c.title = S("Full-load power and torque");
    c.x = {1000, 6000, 500, S("Engine speed (rpm)")};
    c.y = {0, 200, 20, S("Power (hp)")};
    c.y_right = Axis{0, 200, 20, S("Torque (ft-lb)")};
    Series torque, power;
    torque.colour = QColor(0x99, 0x5E, 0xBD);
    torque.width = 3;
    torque.right_axis = true;
    torque.legend = S("Torque (ft-lb, right)");
    power.colour = QColor(0x1E, 0xA8, 0x3C);
    power.width = 3;
    power.legend = S("Power (hp, left)");
    // 201 points, one every 25 rpm. Power is torque × rpm / 5252: at 3600 rpm, 170 × 3600 / 5252
    // is about 116.5 hp, and at 5200 rpm, 141.4 × 5200 / 5252 is 140.0 hp, the point the notes
    // mark.
    for (int rpm = 1000; rpm <= 6000; rpm += 25) {
        const double t = Torque_At(rpm);
        torque.points.push_back({double(rpm), t});
        power.points.push_back({double(rpm), t * rpm / 5252.0});
    }
    c.series.push_back(torque);
    c.series.push_back(power);
    c.notes.push_back({QPointF(3600, 170), S("170 ft-lb at 3600 rpm"), torque.colour, QPointF(-60, -10), true});
    // Marks 5200 rpm, 140 hp with no text; its label is the separate note placed at 4100 rpm, 112.
    c.notes.push_back({QPointF(5200, 140), QString(), power.colour});
    c.notes.push_back({QPointF(4100, 112), S("140 hp at 5200 rpm"), power.colour, QPointF(0, 0), false, false});
    c.legend_corner = Qt::AlignBottom | Qt::AlignRight;
    card.chart(c);

    // The table column starts at x 550 and runs to the right margin; the From column takes 104 px
    // of it.
    const int x = 550, w = CARD_WIDTH - MARGIN - x;
    int y = BODY_TOP + 6;
    Table t;
    t.font_px = 12;
    t.columns = {{S("From"), 104, Qt::AlignLeft, true}, {S("To"), w - 104}};
    t.rows = {{S("miles"), S("km = miles \u00D7 1.609344")},
              {S("US gallons"), S("litres = gallons \u00D7 3.785411784")},
              {S("MPG"), S("km/L = MPG / 2.3521458\nL/100 km = 235.215 / MPG")},
              {S("inches"), S("mm = inches \u00D7 25.4")},
              {S("\u00B0F"), S("\u00B0C = (\u00B0F - 32) / 1.8")},
              {S("inHg"), S("kPa = inHg \u00D7 3.38639")},
              {S("psi"), S("kPa = psi \u00D7 6.894757")},
              {S("hp"), S("PS (metric hp) = hp / 0.98632")},
              {S("ft-lb"), S("Nm = ft-lb / 0.737562")},
              {S("torque, rpm"), S("hp = ft-lb \u00D7 rpm / 5252")},
              {S("air/fuel ratio"), S("lambda = AFR / 14.708")}};
    y += card.heading(x, y, w, S("Conversions")) + 4;
    y += card.table(x, y, t) + 12;
    card.note_box(x, y, w,
                  S("Units in the program\nSetup, Units: Imperial (miles, US gallons, MPG, inches,\u00A0\u00B0F, hp, "
                    "ft-lb) or Metric (km, litres, km/L, mm,\u00A0\u00B0C, PS, Nm). Switching converts the odometer, trip, "
                    "fuel values and tyre sizes shown in the setup. The curves are estimates shaped to the "
                    "published peaks."),
                  colour::NOTE_BOX, 12, true);
    return card.finish();
}

} // namespace

// Draws card `number` (1 to 13) anew on each call; any other number throws std::out_of_range with
// the number in its message.
QImage Reference_Card(int number) {
    switch (number) {
    case 1: return Card_1();
    case 2: return Card_2();
    case 3: return Card_3();
    case 4: return Card_4();
    case 5: return Card_5();
    case 6: return Card_6();
    case 7: return Card_7();
    case 8: return Card_8();
    case 9: return Card_9();
    case 10: return Card_10();
    case 11: return Card_11();
    case 12: return Card_12();
    case 13: return Card_13();
    default: throw std::out_of_range("no reference card " + std::to_string(number));
    }
}

} // namespace zam_images
