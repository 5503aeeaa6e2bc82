// The program's panel files: every panel loads, every control the program drives is there with the
// right kind, data type and callback, the layout is tidy (inside the panel, no collisions, frames
// around whole groups), and the values the program relies on at start are in the files.
#include "app/program.h"
#include "tests/app/test_panel_files_table.h"

#include "platform/ui/ui.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace {

using panel_files::Control_Expectation;
using panel_files::Panel_Expectation;

const std::string& Folder() {
    static const std::string folder = std::string(ZAM_SOURCE_DIR) + "/resources";
    return folder;
}

// ---------------------------------------------------------------------------------------------
// The files as written, read independently of the loader (for geometry and the not addressable
// controls: labels and frames).

struct Box {
    int id = 0;
    std::string kind;
    std::string label;
    int left = 0, top = 0, width = 80, height = 24;
    bool visible = true;
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
};

struct Panel_Layout {
    std::string file;
    int resource_id = 0;
    int left = 0, top = 0; // where the panel opens on the screen
    int width = 400, height = 300;
    std::string title;
    std::string callback;
    int close_control = 0;
    int default_control = 0, cancel_control = 0; // what Enter and Escape press
    std::vector<Box> boxes;
    std::set<std::string> control_callbacks;
};

std::string Json_Path(const std::string& file) {
    return Folder() + "/" + file.substr(0, file.size() - 4) + ".json";
}

const std::map<std::pair<std::string, int>, Panel_Layout>& Layouts() {
    static const std::map<std::pair<std::string, int>, Panel_Layout> layouts = [] {
        std::map<std::pair<std::string, int>, Panel_Layout> out;
        for (const char* file : panel_files::kFiles) {
            std::ifstream in(Json_Path(file));
            nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
            if (doc.is_discarded() || !doc.contains("panels")) continue;
            for (const auto& jp : doc["panels"]) {
                Panel_Layout p;
                p.file = file;
                p.resource_id = jp.value("resource_id", 0);
                p.left = jp.value("left", 0);
                p.top = jp.value("top", 0);
                p.width = jp.value("width", 400);
                p.height = jp.value("height", 300);
                p.title = jp.value("title", "");
                p.callback = jp.value("callback", "");
                p.close_control = jp.value("close_control", 0);
                p.default_control = jp.value("default_control", 0);
                p.cancel_control = jp.value("cancel_control", 0);
                for (const auto& jc : jp.value("controls", nlohmann::json::array())) {
                    Box b;
                    b.id = jc.value("id", 0);
                    b.kind = jc.value("kind", "");
                    b.label = jc.value("label", "");
                    b.left = jc.value("left", 0);
                    b.top = jc.value("top", 0);
                    b.width = jc.value("width", 80);
                    b.height = jc.value("height", 24);
                    b.visible = jc.value("visible", true);
                    if (jc.contains("callback")) p.control_callbacks.insert(jc["callback"].get<std::string>());
                    p.boxes.push_back(b);
                }
                out[{p.file, p.resource_id}] = p;
            }
        }
        return out;
    }();
    return layouts;
}

// Where the view draws a control's label: fields above their box, lamps and switches centred above
// it, LEDs to the right of the lamp; buttons, checkboxes, gauges and frames inside. A label's width
// is taken as 7 pixels a character.
constexpr int kLabelBand = 16;
// A frame's title runs along its top edge.
constexpr int kFrameTitle = 14;

int Label_Width(const std::string& label) { return 7 * static_cast<int>(label.size()) + 4; }

// The rectangle a control's label takes outside the control's box; an empty box when the label is
// inside the box or there is none.
Box Caption(const Box& b) {
    static const std::set<std::string> above = {"numeric", "string", "ring", "list_box", "text_box", "table", "slide"};
    static const std::set<std::string> above_centred = {"lamp", "switch"};
    Box c = b;
    c.label.clear();
    c.width = c.height = 0;
    if (b.label.empty()) return c;
    int text = Label_Width(b.label);
    if (above.count(b.kind)) {
        c.top = b.top - kLabelBand;
        c.height = kLabelBand;
        c.width = std::max(b.width, text);
    } else if (above_centred.count(b.kind)) {
        c.top = b.top - kLabelBand;
        c.height = kLabelBand;
        c.width = std::max(b.width, text);
        c.left = b.left - (c.width - b.width) / 2;
    } else if (b.kind == "led") {
        int lamp = std::min(b.width, b.height);
        if (lamp + 4 + text > b.width) {
            c.left = b.left + b.width;
            c.width = lamp + 4 + text - b.width;
            c.height = b.height;
        }
    }
    return c;
}

// The box with its label.
Box With_Label_Band(const Box& b) {
    Box c = Caption(b);
    if (c.width == 0) return b;
    Box u = b;
    u.left = std::min(b.left, c.left);
    u.top = std::min(b.top, c.top);
    u.width = std::max(b.Right(), c.Right()) - u.left;
    u.height = std::max(b.Bottom(), c.Bottom()) - u.top;
    return u;
}

bool Overlap(const Box& a, const Box& b) {
    return a.left < b.Right() && b.left < a.Right() && a.top < b.Bottom() && b.top < a.Bottom();
}

bool Inside_Frame(const Box& c, const Box& frame) {
    return c.left >= frame.left + 2 && c.Right() <= frame.Right() - 2 && c.top >= frame.top + kFrameTitle &&
           c.Bottom() <= frame.Bottom() - 2;
}

std::string Name(const Box& b) {
    std::ostringstream s;
    s << b.kind;
    if (b.id) s << " " << b.id;
    if (!b.label.empty()) s << " \"" << b.label << "\"";
    s << " (" << b.left << "," << b.top << " " << b.width << "x" << b.height << ")";
    return s.str();
}

// Controls laid over others on purpose: (file, resource id, control below, control on top).
const std::set<std::tuple<std::string, int, int, int>> kOverlays = {
    {panel_files::kMain, 11, 42, 103}, // marks on the tachometer's face
    {panel_files::kMain, 11, 42, 107},
    {panel_files::kMain, 14, 58, 72}, // the midscale line over the chart
    {panel_files::kMain, 9, 45, 46},  // the lost adapter's notice over the engine-running hint
};

bool Is_Overlay(const Panel_Layout& p, int a, int b) {
    return kOverlays.count({p.file, p.resource_id, a, b}) || kOverlays.count({p.file, p.resource_id, b, a});
}

// Everything wrong with a layout. `skip` leaves controls out (alternatives shown instead of others);
// `visible_only` looks only at controls shown.
std::vector<std::string> Layout_Faults(const Panel_Layout& p, const std::set<int>& skip = {},
                                       bool visible_only = false) {
    std::vector<std::string> faults;
    std::vector<Box> frames, controls;
    for (const Box& b : p.boxes) {
        if (b.id && skip.count(b.id)) continue;
        if (visible_only && !b.visible) continue;
        Box all = With_Label_Band(b);
        if (all.left < 0 || all.top < 0 || all.Right() > p.width || all.Bottom() > p.height)
            faults.push_back(Name(b) + " reaches outside the panel (" + std::to_string(p.width) + "x" +
                             std::to_string(p.height) + ")");
        (b.kind == "decoration" ? frames : controls).push_back(b);
    }
    // A control's box and its label against another's box and label.
    auto collide = [](const Box& a, const Box& b) {
        Box ca = Caption(a), cb = Caption(b);
        return Overlap(a, b) || (ca.width && Overlap(ca, b)) || (cb.width && Overlap(a, cb)) ||
               (ca.width && cb.width && Overlap(ca, cb));
    };
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            if (collide(controls[i], controls[j]) && !Is_Overlay(p, controls[i].id, controls[j].id))
                faults.push_back(Name(controls[i]) + " overlaps " + Name(controls[j]));
    for (const Box& f : frames) {
        for (const Box& c : controls) {
            Box all = With_Label_Band(c);
            if (Overlap(f, all) && !Inside_Frame(all, f)) faults.push_back(Name(c) + " straddles the frame " + Name(f));
        }
        for (const Box& g : frames)
            if (&f < &g && Overlap(f, g)) faults.push_back(Name(f) + " overlaps the frame " + Name(g));
    }
    return faults;
}

std::string Describe(const Panel_Layout& p) {
    return p.file + " panel " + std::to_string(p.resource_id);
}

// ---------------------------------------------------------------------------------------------
// Loaded panels.

class Panel_Files : public ::testing::Test {
protected:
    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(Folder());
    }
    void TearDown() override { Ui_Reset_For_Tests(); }

    // Loads each (file, resource id) once per test.
    int Panel(const std::string& file, int resource_id) {
        auto key = std::make_pair(file, resource_id);
        auto it = handles_.find(key);
        if (it != handles_.end()) return it->second;
        int handle = LoadPanel(0, file.c_str(), resource_id);
        EXPECT_GT(handle, 0) << file << " resource " << resource_id << ": " << Ui_Error_Text(handle) << " "
                             << Ui_Last_Error_Detail();
        handles_[key] = handle;
        return handle;
    }

private:
    std::map<std::pair<std::string, int>, int> handles_;
};

TEST_F(Panel_Files, EveryPanelOfThePanelSetLoads) {
    for (const Panel_Expectation& e : panel_files::kPanelSet) {
        SCOPED_TRACE(std::string(e.handle));
        int handle = LoadPanel(0, e.file, e.resource_id);
        ASSERT_GT(handle, 0) << e.file << " resource " << e.resource_id << ": " << Ui_Last_Error_Detail();
        int resource = 0;
        EXPECT_EQ(GetPanelAttribute(handle, ATTR_RESOURCE_ID, &resource), UI_OK);
        EXPECT_EQ(resource, e.resource_id);
    }
    // Every panel in the files is one the program loads.
    for (const auto& [key, layout] : Layouts()) {
        bool known = std::any_of(std::begin(panel_files::kPanelSet), std::end(panel_files::kPanelSet),
                                 [&](const Panel_Expectation& e) {
                                     return key.first == e.file && key.second == e.resource_id;
                                 });
        EXPECT_TRUE(known) << Describe(layout) << " is loaded by nothing";
    }
}

TEST_F(Panel_Files, PanelCallbacksAndCloseControlsAreThoseThePanelsNeed) {
    for (const Panel_Expectation& e : panel_files::kPanelSet) {
        auto it = Layouts().find({e.file, e.resource_id});
        ASSERT_NE(it, Layouts().end()) << e.file << " has no panel " << e.resource_id;
        const Panel_Layout& p = it->second;
        SCOPED_TRACE(Describe(p));
        if (e.panel_callback) {
            EXPECT_EQ(p.callback, e.panel_callback);
        }
        EXPECT_EQ(p.close_control, e.close_control) << "the close box should press control " << e.close_control;
        // The window's close box presses a control the program closes the panel with.
        if (e.close_control) {
            int handle = Panel(e.file, e.resource_id);
            int kind = -1;
            ASSERT_EQ(GetControlKind(handle, e.close_control, &kind), UI_OK);
            EXPECT_EQ(kind, KIND_COMMAND_BUTTON);
        }
    }
}

// Escape closes every panel but the main one as its close box does (on the main panel that
// would be Exit); Enter, where a panel has a default button, presses a command button.
TEST_F(Panel_Files, EscapePressesEverySubPanelsCloseButtonAndEnterOnlyACommandButton) {
    for (const auto& [key, p] : Layouts()) {
        SCOPED_TRACE(Describe(p));
        const bool main_panel = p.file == panel_files::kMain && p.resource_id == 11;
        EXPECT_EQ(p.cancel_control, main_panel ? 0 : p.close_control);
        if (main_panel) {
            EXPECT_EQ(p.default_control, 0);
        }
        if (p.default_control) {
            int kind = -1;
            ASSERT_EQ(GetControlKind(Panel(p.file, p.resource_id), p.default_control, &kind), UI_OK);
            EXPECT_EQ(kind, KIND_COMMAND_BUTTON);
        }
    }
}

// The table of every control the program drives, against the loaded panels.
TEST_F(Panel_Files, EveryControlTheProgramDrivesIsThereWithItsKindTypeAndCallback) {
    std::map<std::pair<std::string, int>, const Panel_Expectation*> panels;
    for (const Panel_Expectation& e : panel_files::kPanelSet) panels[{e.file, e.resource_id}] = &e;
    int checked = 0;
    for (const Control_Expectation& x : panel_files::kControls) {
        SCOPED_TRACE(std::string(x.file) + " panel " + std::to_string(x.resource_id) + " control " +
                     std::to_string(x.id) + " (" + x.role + ")");
        int handle = Panel(x.file, x.resource_id);
        if (handle <= 0) continue;
        int kind = -1;
        if (GetControlKind(handle, x.id, &kind) != UI_OK) {
            ADD_FAILURE() << "missing";
            continue;
        }
        EXPECT_TRUE(x.kinds & panel_files::K(kind))
            << "is a " << Ui_Control_Kind_Name(kind) << ", expected " << panel_files::Kind_Names(x.kinds);
        if (x.data_type >= 0) {
            int data_type = -1;
            EXPECT_EQ(GetControlAttribute(handle, x.id, ATTR_DATA_TYPE, &data_type), UI_OK);
            EXPECT_EQ(data_type, x.data_type) << "data type (0 int, 1 double, 2 string)";
        }
        if (kind != KIND_LINE && kind != KIND_DECORATION) {
            std::string callback;
            EXPECT_EQ(GetControlAttribute(handle, x.id, ATTR_CALLBACK_NAME, &callback), UI_OK);
            EXPECT_EQ(callback, panels.at({x.file, x.resource_id})->control_callback);
        }
        ++checked;
    }
    EXPECT_GT(checked, 400);
}

TEST_F(Panel_Files, CallbacksAreNamesTheProgramDefines) {
    const std::set<std::string> names(std::begin(panel_files::kCallbackNames), std::end(panel_files::kCallbackNames));
    for (const auto& [key, p] : Layouts()) {
        SCOPED_TRACE(Describe(p));
        if (!p.callback.empty()) {
            EXPECT_TRUE(names.count(p.callback)) << "panel callback " << p.callback;
        }
        for (const std::string& name : p.control_callbacks)
            EXPECT_TRUE(names.count(name)) << "control callback " << name;
    }
    // The program registers a function under every name the panel files bind.
    Register_Callbacks();
    for (const Panel_Expectation& e : panel_files::kPanelSet) Panel(e.file, e.resource_id);
    std::vector<std::string> unbound = Ui_Unbound_Callbacks();
    for (const std::string& u : unbound) ADD_FAILURE() << "not registered: " << u;
}

// ---------------------------------------------------------------------------------------------
// Layout.

TEST(Panel_File_Layout, ControlsLieInsideTheirPanelApartAndWithinTheirFrames) {
    ASSERT_EQ(Layouts().size(), std::size(panel_files::kPanelSet));
    for (const auto& [key, p] : Layouts()) {
        SCOPED_TRACE(Describe(p));
        // The automatic transmission's gear indicators take the manual ones' place (tested below).
        std::set<int> alternatives;
        if (p.file == panel_files::kMain && p.resource_id == 11) alternatives = {126, 127, 128, 129, 130, 131};
        for (const std::string& fault : Layout_Faults(p, alternatives)) ADD_FAILURE() << fault;
        EXPECT_LE(p.width, 1400) << "wider than a 1440 x 900 screen allows";
        EXPECT_LE(p.height, 860) << "taller than a 1440 x 900 screen allows";
    }
}

// The setup moves the gear indicators by transmission and the tachometer's marks by engine; every
// arrangement it makes must stay tidy.
TEST(Panel_File_Layout, GearIndicatorsAndTachometerMarksStayClearWhereverTheSetupPutsThem) {
    const Panel_Layout& main = Layouts().at({panel_files::kMain, 11});
    struct Move {
        int id, left, top;
    };
    struct Arrangement {
        const char* name;
        std::vector<Move> moves;
        std::set<int> shown, hidden;
    };
    const std::set<int> manual = {72, 73, 74, 75, 76, 77, 78}, automatic = {126, 127, 128, 129, 130, 131};
    std::vector<Arrangement> gears = {
        {"5 speed", {{119, 646, 671}, {74, 641, 718}}, manual, automatic},
        {"4 speed", {{119, 646, 671}, {74, 641, 731}}, {72, 73, 74, 75, 76, 78}, {77, 126, 127, 128, 129, 130, 131}},
        {"4 speed alt R", {{119, 646, 671}, {74, 641, 731}}, {72, 73, 74, 75, 76, 77}, {78, 126, 127, 128, 129, 130, 131}},
        {"automatic", {{119, 621, 742}}, automatic, manual},
    };
    std::vector<Arrangement> marks = {
        {"V6", {{107, 556, 535}, {103, 578, 531}}, {}, {}},
        {"other engine", {{107, 571, 535}, {103, 588, 535}}, {}, {}},
    };
    for (const Arrangement& g : gears)
        for (const Arrangement& m : marks) {
            SCOPED_TRACE(std::string(g.name) + ", " + m.name);
            Panel_Layout p = main;
            for (Box& b : p.boxes) {
                for (const Move& mv : g.moves)
                    if (b.id == mv.id) b.left = mv.left, b.top = mv.top;
                for (const Move& mv : m.moves)
                    if (b.id == mv.id) b.left = mv.left, b.top = mv.top;
                if (g.shown.count(b.id)) b.visible = true;
                if (g.hidden.count(b.id)) b.visible = false;
            }
            for (const std::string& fault : Layout_Faults(p, {}, true)) ADD_FAILURE() << fault;
            const Box* tach = nullptr;
            for (const Box& b : p.boxes)
                if (b.id == 42) tach = &b;
            ASSERT_NE(tach, nullptr);
            for (const Box& b : p.boxes)
                if (b.id == 103 || b.id == 107) {
                    EXPECT_TRUE(b.left >= tach->left && b.Right() <= tach->Right() && b.top >= tach->top &&
                                b.Bottom() <= tach->top + tach->height / 2)
                        << "mark " << b.id << " is not on the upper half of the tachometer's face";
                }
        }
}

// A playback opens the deck at its own place; there it covers no control, nor a control's label, of
// any panel of the main file (the main panel, the graph and the panels opened from them), as the
// files place them on a 1440 x 900 screen.
TEST(Panel_File_Layout, DeckCoversNoControlOfThePanelsItOpensOver) {
    const Panel_Layout& deck = Layouts().at({panel_files::kDeck, 1});
    Box on_screen;
    on_screen.left = deck.left;
    on_screen.top = deck.top;
    on_screen.width = deck.width;
    on_screen.height = deck.height;
    EXPECT_TRUE(on_screen.left >= 0 && on_screen.top >= 0 && on_screen.Right() <= 1440 && on_screen.Bottom() <= 900)
        << "the deck " << Name(on_screen) << " leaves a 1440 x 900 screen";
    for (const auto& [key, p] : Layouts()) {
        if (p.file != panel_files::kMain) continue;
        for (const Box& b : p.boxes) {
            if (b.kind == "decoration") continue;
            Box all = With_Label_Band(b);
            all.left += p.left;
            all.top += p.top;
            EXPECT_FALSE(Overlap(all, on_screen)) << "the deck covers " << Name(b) << " of " << Describe(p);
        }
    }
}

// The knocks panel opens beside the main panel's buttons, not over them: on a 1440 x 900 screen,
// with the window manager's frame around it (a title bar of up to 24 pixels above, borders of 2),
// it covers no button, switch, field, lamp, LED or gauge of the main panel, nor their labels.
// The main panel fills that screen, so it lies over the left column's read-outs (the right end of
// the data box's lines, the message line, the progress bar and the mark strip). Its window is
// wide enough for its whole title beside the frame's icon and buttons.
TEST(Panel_File_Layout, KnocksCoverNoButtonFieldOrInstrumentOfTheMainPanelAndShowTheirWholeTitle) {
    const Panel_Layout& knocks = Layouts().at({panel_files::kMain, 17});
    const Panel_Layout& main_panel = Layouts().at({panel_files::kMain, 11});
    constexpr int TITLE_BAR = 24, BORDER = 2, FRAME_ICON_AND_BUTTONS = 96;
    Box window;
    window.left = knocks.left - BORDER;
    window.top = knocks.top - TITLE_BAR;
    window.width = knocks.width + 2 * BORDER;
    window.height = knocks.height + TITLE_BAR + BORDER;
    EXPECT_TRUE(window.left >= 0 && window.top >= 0 && window.Right() <= 1440 && window.Bottom() <= 900)
        << "the knocks window " << Name(window) << " leaves a 1440 x 900 screen";
    const std::set<int> read_outs = {2, 3, 132, 60}; // data box, message line, progress bar, mark strip
    for (const Box& b : main_panel.boxes) {
        if (b.kind == "decoration" || !b.visible || read_outs.count(b.id)) continue;
        Box all = With_Label_Band(b);
        all.left += main_panel.left;
        all.top += main_panel.top;
        EXPECT_FALSE(Overlap(all, window)) << "the knocks panel covers " << Name(b);
    }
    EXPECT_GE(knocks.width, Label_Width(knocks.title) + FRAME_ICON_AND_BUTTONS) << "its title is cut";
}

// ---------------------------------------------------------------------------------------------
// Contents the program relies on.

struct Ring_Case {
    const char* file;
    int resource_id;
    int id;
    std::vector<std::pair<const char*, int>> items; // label, int value
};

TEST_F(Panel_Files, RingsHoldTheItemsTheProgramChoosesBy) {
    const std::vector<Ring_Case> rings = {
        {panel_files::kMain, 11, 8, {{"Normal", 0}, {"ALDL", 1}, {"Factory", 2}, {"Diagnostics", 3}}},
        {panel_files::kMain, 24, 15, {{"Metric", 0}, {"Imperial", 1}}},
        {panel_files::kMain, 24, 19, {{"1226869", 0}, {"1227170", 1}, {"1226156", 2}, {"1226864", 3}, {"1227748", 4}}},
        {panel_files::kMain, 24, 50,
         {{"5 Speed Manual", 1}, {"4 Speed Manual", 2}, {"4 Speed Manual Alt R Position", 3}, {"3 Speed Automatic", 4}}},
        {panel_files::kMain, 24, 20, {{"ALDL 160 Baud - VN", 1}, {"ALDL 160 Baud - C3/VN", 2}}},
        {panel_files::kMain, 24, 13, {{nullptr, 0}, {nullptr, 1}, {nullptr, 2}}},
        {panel_files::kMain, 2, 16, {{nullptr, 0}, {nullptr, 1}, {nullptr, 2}, {nullptr, 3}}},
        {panel_files::kMain, 14, 38, {{nullptr, 0}, {nullptr, 1}, {nullptr, 2}}},
        {panel_files::kMain, 14, 39, {{nullptr, 0}, {nullptr, 1}}},
        {panel_files::kMain, 14, 40, {{nullptr, 0}, {nullptr, 1}, {nullptr, 2}, {nullptr, 3}, {nullptr, 4}}},
        {panel_files::kMain, 14, 43, {{nullptr, 1}, {nullptr, 2}}},
        {panel_files::kMain, 14, 67, {{nullptr, 0}, {nullptr, 1}}},
        {panel_files::kValidate, 1, 10, {{nullptr, 0}, {nullptr, 1}, {nullptr, 2}, {nullptr, 3}}},
    };
    for (const Ring_Case& r : rings) {
        SCOPED_TRACE(std::string(r.file) + " panel " + std::to_string(r.resource_id) + " ring " + std::to_string(r.id));
        int handle = Panel(r.file, r.resource_id);
        int count = -1;
        ASSERT_EQ(GetListItemCount(handle, r.id, &count), UI_OK);
        ASSERT_EQ(count, static_cast<int>(r.items.size()));
        for (int i = 0; i < count; ++i) {
            int value = -1;
            std::string label;
            EXPECT_EQ(GetListItemValue(handle, r.id, i, &value), UI_OK);
            EXPECT_EQ(value, r.items[i].second) << "item " << i;
            EXPECT_EQ(GetListItemLabel(handle, r.id, i, &label), UI_OK);
            if (r.items[i].first) {
                EXPECT_EQ(label, r.items[i].first) << "item " << i;
            }
        }
    }
    // The adapter ring holds the adapters' names as its values: the setup file stores them.
    int setup = Panel(panel_files::kMain, 24);
    const char* adapters[] = {"ALDL Adapter [Adafruit Trinket M0 or Arduino UNO R3] USB/Serial V1.6.3",
                              "ALDL Adapter [Adafruit Trinket M0] USB/Serial V2.0.0"};
    for (int i = 0; i < 2; ++i) {
        std::string value;
        EXPECT_EQ(GetListItemValue(setup, 9, i, &value), UI_OK);
        EXPECT_EQ(value, adapters[i]);
    }
    for (const char* adapter : adapters) EXPECT_EQ(SetControlValue(setup, 9, adapter), UI_OK) << adapter;
    // The COM port ring is filled at start-up.
    int count = -1;
    EXPECT_EQ(GetListItemCount(setup, 4, &count), UI_OK);
    EXPECT_EQ(count, 0);
}

// Start without a setup file: the panel's values are the settings, so they must be the defaults.
TEST_F(Panel_Files, SetupStartsWithTheDefaultSettings) {
    int setup = Panel(panel_files::kMain, 24);
    const std::vector<std::pair<int, double>> numbers = {
        {22, 0.0},  {24, 10.0}, {25, 0.0},  {28, 0.0},  {30, 0.0},  {32, 0.0},  {35, 10.0}, {38, 0.85},
        {41, 4.36}, {44, 25.0}, {47, 2.0},  {52, 3.41}, {55, 3.5},  {58, 2.05}, {61, 1.38}, {64, 0.94},
        {67, 0.72}, {70, 3.61}, {73, 24.7}, {76, 25.2}};
    for (auto [id, expected] : numbers) {
        double value = -1;
        EXPECT_EQ(GetControlValue(setup, id, &value), UI_OK) << id;
        EXPECT_DOUBLE_EQ(value, expected) << "setup control " << id;
    }
    const std::vector<std::pair<int, int>> choices = {{15, 1}, {19, 1}, {20, 1}, {50, 1}, {13, 0},
                                                      {18, 0}, {88, 1}};
    for (auto [id, expected] : choices) {
        int value = -1;
        EXPECT_EQ(GetControlValue(setup, id, &value), UI_OK) << id;
        EXPECT_EQ(value, expected) << "setup control " << id;
    }
    std::string text;
    EXPECT_EQ(GetControlValue(setup, 16, &text), UI_OK);
    EXPECT_EQ(text, "1440 x 900");
    EXPECT_EQ(GetControlValue(setup, 87, &text), UI_OK);
    EXPECT_DOUBLE_EQ(std::stod(text), 9.57648016471546e-06) << text;
    EXPECT_EQ(GetControlValue(setup, 9, &text), UI_OK);
    EXPECT_EQ(text, "ALDL Adapter [Adafruit Trinket M0 or Arduino UNO R3] USB/Serial V1.6.3");
    // The texts the program reads into fixed buffers stay shorter than them.
    int length = 0;
    EXPECT_EQ(GetControlAttribute(setup, 16, ATTR_MAX_LENGTH, &length), UI_OK);
    EXPECT_TRUE(length > 0 && length < 256) << length;
    EXPECT_EQ(GetControlAttribute(setup, 87, ATTR_MAX_LENGTH, &length), UI_OK);
    EXPECT_TRUE(length > 0 && length < 128) << length;
    int comment = Panel(panel_files::kMain, 6);
    EXPECT_EQ(GetControlAttribute(comment, 2, ATTR_MAX_LENGTH, &length), UI_OK);
    EXPECT_EQ(length, 255);
}

// Values that would divide by zero or make the gear finder or the throttle scale meaningless are
// refused where the user types them; everything the program itself writes there is taken.
TEST_F(Panel_Files, SetupRefusesDegenerateValuesAndTakesUsefulOnes) {
    int setup = Panel(panel_files::kMain, 24);
    struct Value_Case {
        int id;
        double value;
        bool accepted;
    };
    const std::vector<Value_Case> cases = {
        // Ratios and tires: never zero.
        {52, 0.0, false}, {55, 0.0, false}, {58, 0.0, false}, {61, 0.0, false}, {64, 0.0, false}, {67, 0.0, false},
        {70, 0.0, false}, {73, 0.0, false}, {76, 0.0, false}, {76, 25.2 * 25.4, true}, {73, 24.7 * 25.4, true},
        // RPM resolution: the trip computer truncates it, so below 1 is 0.
        {44, 0.0, false}, {44, 0.5, false}, {44, 12.5, true},
        // Throttle limits: 0 % below 100 % whatever is typed.
        {38, 0.5, true}, {38, 0.9, true}, {41, 3.81, true}, {41, 5.0, true},
        // Slew skip: at least one frame per step.
        {24, 0.0, false}, {24, 1.0, true},
        // Knock sensitivity is a percentage.
        {32, 101.0, false}, {32, 100.0, true},
        // The trip values the program copies in, also after a units switch.
        {28, 999999.9 * 1.609344, true}, {30, 999.99 * 1.609344, true}, {25, 99.9 * 2.3521458, true},
        {22, -1.0, true}, {22, 10.5 * 3.785411784, true},
    };
    for (const Value_Case& c : cases)
        EXPECT_EQ(SetControlValue(setup, c.id, c.value) == UI_OK, c.accepted)
            << "setup control " << c.id << " value " << c.value;
    double max0 = 0, min100 = 0;
    EXPECT_EQ(GetControlAttribute(setup, 38, ATTR_MAX_VALUE, &max0), UI_OK);
    EXPECT_EQ(GetControlAttribute(setup, 41, ATTR_MIN_VALUE, &min100), UI_OK);
    EXPECT_LT(max0, min100) << "the TPS 0 % range must lie below the 100 % range";
    // The VIN serial number: six digits.
    int vin = Panel(panel_files::kVin, 1);
    EXPECT_EQ(SetControlValue(vin, 25, 999999), UI_OK);
    EXPECT_NE(SetControlValue(vin, 25, 1000000), UI_OK);
    EXPECT_NE(SetControlValue(vin, 25, -1), UI_OK);
}

TEST_F(Panel_Files, ControlsStartAsThePanelsExpect) {
    // Notices start hidden; the program shows them.
    const std::vector<std::tuple<const char*, int, std::vector<int>>> hidden = {
        {panel_files::kMain, 11, {80, 81, 82, 87, 88, 94, 120, 123, 126, 127, 128, 129, 130, 131}},
        {panel_files::kMain, 24, {6}},
        {panel_files::kMain, 17, {3}},
        {panel_files::kMain, 9, {10}},
        {panel_files::kMain, 21, {19, 27}},
        {panel_files::kMain, 14, {32, 51, 53, 56, 61, 62, 63, 64}},
    };
    for (const auto& [file, resource, ids] : hidden) {
        int handle = Panel(file, resource);
        for (int id : ids) {
            int visible = -1;
            EXPECT_EQ(GetControlAttribute(handle, id, ATTR_VISIBLE, &visible), UI_OK);
            EXPECT_EQ(visible, 0) << file << " panel " << resource << " control " << id;
        }
    }
    // LEDs start dark.
    for (const auto& [key, p] : Layouts())
        for (const Box& b : p.boxes)
            if (b.kind == "led") {
                int lit = -1;
                EXPECT_EQ(GetControlValue(Panel(key.first, key.second), b.id, &lit), UI_OK);
                EXPECT_EQ(lit, 0) << Describe(p) << " LED " << b.id;
            }
    // The splash timer runs only when the program starts it.
    int about = Panel(panel_files::kMain, 1);
    int enabled = -1;
    EXPECT_EQ(GetControlAttribute(about, 51, ATTR_ENABLED, &enabled), UI_OK);
    EXPECT_EQ(enabled, 0);
    double interval = 0;
    EXPECT_EQ(GetControlAttribute(about, 51, ATTR_INTERVAL, &interval), UI_OK);
    EXPECT_TRUE(interval >= 1.0 && interval <= 5.0) << interval;
    // Buttons usable only inside a procedure or with Latch on start dimmed.
    const std::vector<std::tuple<const char*, int, int, int>> dimmed = {
        {panel_files::kMain, 26, 2, 1}, {panel_files::kMain, 26, 3, 1}, {panel_files::kMain, 26, 4, 0},
        {panel_files::kMain, 26, 5, 0}, {panel_files::kMain, 25, 40, 1}, {panel_files::kMain, 25, 42, 1},
        {panel_files::kMain, 19, 30, 1}, {panel_files::kMain, 19, 32, 1}, {panel_files::kMain, 9, 36, 1},
        {panel_files::kMain, 9, 38, 1},  {panel_files::kVin, 1, 9, 1},     {panel_files::kVin, 1, 28, 1},
        {panel_files::kMain, 11, 13, 0}, {panel_files::kMain, 11, 28, 0},
    };
    for (const auto& [file, resource, id, expected] : dimmed) {
        int value = -1;
        EXPECT_EQ(GetControlAttribute(Panel(file, resource), id, ATTR_DIMMED, &value), UI_OK);
        EXPECT_EQ(value, expected) << file << " panel " << resource << " control " << id;
    }
    // Switches whose variables start at 1.
    const std::vector<std::tuple<const char*, int, int, int>> values = {
        {panel_files::kMain, 11, 33, 1}, {panel_files::kMain, 11, 31, 0}, {panel_files::kMain, 11, 32, 0},
        {panel_files::kMain, 11, 34, 0}, {panel_files::kMain, 2, 5, 1},   {panel_files::kMain, 2, 6, 1},
        {panel_files::kMain, 2, 7, 1},   {panel_files::kMain, 2, 16, 1},  {panel_files::kMain, 14, 38, 2},
        {panel_files::kMain, 14, 41, 1}, {panel_files::kVin, 1, 24, 1},   {panel_files::kMain, 11, 8, 0},
    };
    for (const auto& [file, resource, id, expected] : values) {
        int value = -1;
        EXPECT_EQ(GetControlValue(Panel(file, resource), id, &value), UI_OK);
        EXPECT_EQ(value, expected) << file << " panel " << resource << " control " << id;
    }
    for (int id = 7; id <= 15; ++id) {
        int value = -1;
        EXPECT_EQ(GetControlValue(Panel(panel_files::kMain, 10), id, &value), UI_OK);
        EXPECT_EQ(value, 1) << "feature checkbox " << id;
    }
}

TEST_F(Panel_Files, DataBoxGraphsTablesAndDeckAreShapedForTheirData) {
    int main = Panel(panel_files::kMain, 11);
    int mono = 0, width = 0, height = 0;
    EXPECT_EQ(GetControlAttribute(main, 2, ATTR_FONT_MONOSPACE, &mono), UI_OK);
    EXPECT_EQ(mono, 1);
    EXPECT_EQ(GetControlAttribute(main, 2, ATTR_WIDTH, &width), UI_OK);
    EXPECT_EQ(GetControlAttribute(main, 2, ATTR_HEIGHT, &height), UI_OK);
    // The view's fixed font is about 7 pixels a character and 14 a line.
    EXPECT_GE(width, 95 * 7) << "the data box should show about 95 characters";
    EXPECT_GE(height, 26 * 14) << "the data box should show its 26 lines";
    // Its own font: small enough for whole lines of up to 138 characters (a fixed-pitch character
    // is about 0.6 of the size wide), large enough to read. test_panel_files_render measures it.
    int pixels = 0;
    EXPECT_EQ(GetControlAttribute(main, 2, ATTR_FONT_PIXELS, &pixels), UI_OK);
    EXPECT_TRUE(pixels >= 10 && pixels <= 11) << pixels << " pixels";
    EXPECT_GE(width, 138 * 0.6 * pixels) << "the data box should show whole lines";

    struct Axes_Case {
        const char* file;
        int resource_id, id;
        double x_min, x_max, y_min, y_max;
    };
    const std::vector<Axes_Case> axes = {
        {panel_files::kMain, 11, 60, -1.0, 103.0, 0.0, 2.0},
        {panel_files::kMain, 14, 58, 0.0, 500.0, -5.0, 260.0},
        {panel_files::kMain, 14, 60, 0.0, 500.0, 0.0, 2.0},
    };
    for (const Axes_Case& a : axes) {
        int x_mode = -1, y_mode = -1;
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        int handle = Panel(a.file, a.resource_id);
        ASSERT_EQ(GetAxisRange(handle, a.id, &x_mode, &x0, &x1, &y_mode, &y0, &y1), UI_OK) << a.id;
        EXPECT_EQ(std::make_tuple(x_mode, x0, x1, y_mode, y0, y1),
                  std::make_tuple(SCALE_MANUAL, a.x_min, a.x_max, SCALE_MANUAL, a.y_min, a.y_max))
            << "graph " << a.id << " of panel " << a.resource_id;
    }
    // The graph's x span and the default range agree.
    int span = 0;
    EXPECT_EQ(GetControlValue(Panel(panel_files::kMain, 14), 37, &span), UI_OK);
    EXPECT_EQ(span, 500);
    int curves = Panel(panel_files::kMain, 22), right = 0, legend = 0;
    EXPECT_EQ(GetControlAttribute(curves, 3, ATTR_RIGHT_YAXIS_VISIBLE, &right), UI_OK);
    EXPECT_EQ(GetControlAttribute(curves, 3, ATTR_LEGEND_VISIBLE, &legend), UI_OK);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(legend, 1);
    EXPECT_EQ(GetControlAttribute(Panel(panel_files::kMain, 21), 5, ATTR_LEGEND_VISIBLE, &legend), UI_OK);
    EXPECT_EQ(legend, 1);

    struct Table_Case {
        int resource_id, id, rows, columns;
    };
    for (const Table_Case& t : {Table_Case{2, 3, 5, 12}, Table_Case{17, 33, 28, 1}}) {
        int handle = Panel(panel_files::kMain, t.resource_id), rows = 0, columns = 0;
        EXPECT_EQ(GetControlAttribute(handle, t.id, ATTR_NUM_ROWS, &rows), UI_OK);
        EXPECT_EQ(GetControlAttribute(handle, t.id, ATTR_NUM_COLUMNS, &columns), UI_OK);
        EXPECT_EQ(rows, t.rows);
        EXPECT_EQ(columns, t.columns);
    }
    // The block grid's rows are labelled for the default (Imperial) units; the setup relabels them.
    std::string label;
    EXPECT_EQ(GetTableRowLabel(Panel(panel_files::kMain, 2), 3, 0, &label), UI_OK);
    EXPECT_EQ(label, "MAP\n0.347 - 6.163");

    // Deck buttons show their Inactive image until a command makes one Active.
    const std::vector<std::pair<int, const char*>> deck = {
        {2, "Slew_To_Begin"}, {3, "Rewind"},        {4, "Review"},  {5, "Reverse"},
        {6, "Decrement_1_Frame"}, {7, "Stop"},      {8, "Slew_To_End"}, {9, "Fast_Forward"},
        {10, "Cue"},          {11, "Forward"},      {12, "Increment_1_Frame"}, {13, "Pause"}};
    int deck_panel = Panel(panel_files::kDeck, 1);
    for (auto [id, name] : deck) {
        std::string image;
        EXPECT_EQ(GetControlAttribute(deck_panel, id, ATTR_IMAGE_FILE, &image), UI_OK);
        EXPECT_EQ(image, std::string("Images/Deck_") + name + "_Inactive.bmp") << "deck button " << id;
    }
}

// The viewer shows every reference card at its own size, unscaled.
TEST_F(Panel_Files, ReferenceCardViewerShowsTheCardsAtTheirOwnSize) {
    int viewer = Panel(panel_files::kMain, 23), width = 0, height = 0;
    ASSERT_EQ(GetControlAttribute(viewer, 3, ATTR_WIDTH, &width), UI_OK);
    ASSERT_EQ(GetControlAttribute(viewer, 3, ATTR_HEIGHT, &height), UI_OK);
    int cards = 0;
    for (int n = 1; n <= 13; ++n) {
        const std::string path = Folder() + "/Zanth_ALDL_Monitor_Reference_Card_" + std::to_string(n) + ".bmp";
        std::ifstream in(path, std::ios::binary);
        unsigned char header[26] = {};
        ASSERT_TRUE(in.read(reinterpret_cast<char*>(header), sizeof header)) << path;
        ASSERT_EQ(header[0], 'B') << path;
        auto little_endian = [&](int at) {
            return static_cast<int32_t>(header[at] | header[at + 1] << 8 | header[at + 2] << 16 |
                                        static_cast<uint32_t>(header[at + 3]) << 24);
        };
        const int card_width = little_endian(18), card_height = std::abs(little_endian(22));
        EXPECT_LE(card_width, width) << path;
        EXPECT_LE(card_height, height) << path;
        ++cards;
    }
    EXPECT_EQ(cards, 13);
}

} // namespace
