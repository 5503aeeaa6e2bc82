// The engine model: each scenario phase gives words in plausible ranges, and
// the words agree with each other.
#include "sim/engine_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// Each Advance moves the model by this fixed step, about 1.46 s, so one Sample stands for one Test
// frame of scenario time.
constexpr double TEST_FRAME_S = 234.0 / 160.0;

struct Sample {
    sim::Scenario_Phase phase;
    double phase_time;
    sim::Test_Frame w;
    sim::Rally_Frame rally;
    int gear;
};

// Frames of the timeline from key-on through two drive cycles.
std::vector<Sample> Run_Timeline(int diagnostic_mode = 0) {
    // Each Advance in the loop below is followed at once by a sample, so there is no sample for
    // time zero, and the last one may fall up to one step past the end.
    sim::Engine_Model model(1);
    model.Set_Diagnostic_Mode(diagnostic_mode);
    std::vector<Sample> samples;
    double end = sim::Cycle_Start() + 2 * sim::Cycle_Length();
    while (model.Scenario_Time() < end) {
        model.Advance(TEST_FRAME_S);
        samples.push_back({model.State().phase, model.State().phase_time, model.Make_Test_Frame(),
                           model.Make_Rally_Frame(), model.State().gear});
    }
    return samples;
}

// The timeline is built once, on first use, and shared by every test that reads it, so the tests
// don't depend on their order and pay for the run only once.
const std::vector<Sample>& Timeline() {
    static const std::vector<Sample> samples = Run_Timeline();
    return samples;
}

// Keeps timeline order. With two drive cycles, the frames of both visits to a phase end up back to
// back, and phase_time restarts where the second visit begins.
std::vector<Sample> In_Phase(sim::Scenario_Phase phase) {
    std::vector<Sample> out;
    for (const auto& s : Timeline())
        if (s.phase == phase) out.push_back(s);
    return out;
}

// Linear conversion of a raw MAP word to kPa: raw 100 gives 36.888 + 10.34 = 47.2 kPa. Under it,
// the drive test's 30 kPa limit means a raw minimum of 53 or less, and its 70 kPa limit a raw
// maximum of 162 or more.
double Map_Kpa(int raw) { return 0.36888 * raw + 10.34; }

struct Range {
    int word;
    int low, high;
};

} // namespace

// Every frame of a phase keeps each listed word inside its range.
TEST(Engine_Model, Phases_Give_Plausible_Word_Ranges) {
    using P = sim::Scenario_Phase;
    // Ranges are inclusive raw word values. Phases missing from the map are not checked here.
    const std::map<P, std::vector<Range>> table = {
        {P::Key_On,
         {{sim::WORD_RPM, 0, 0}, {sim::WORD_VSS, 0, 0}, {sim::WORD_MAP, 230, 255}, {sim::WORD_VOLTS, 120, 128},
          {sim::WORD_MALF1, 0x80, 0x80}, {sim::WORD_INJ_LSB, 0, 0}}},
        {P::Crank, {{sim::WORD_RPM, 5, 11}, {sim::WORD_VSS, 0, 0}, {sim::WORD_VOLTS, 98, 120}}},
        {P::Warm_Up,
         {{sim::WORD_RPM, 30, 60}, {sim::WORD_VSS, 0, 0}, {sim::WORD_MAP, 65, 100}, {sim::WORD_VOLTS, 138, 144},
          {sim::WORD_TPS, 42, 44}}},
        {P::Warm_Idle,
         {{sim::WORD_RPM, 30, 34}, {sim::WORD_VSS, 0, 0}, {sim::WORD_MAP, 72, 90}, {sim::WORD_TPS, 42, 44},
          {sim::WORD_CTS, 38, 48}, {sim::WORD_VOLTS, 138, 144}, {sim::WORD_ADVANCE, 54, 60},
          {sim::WORD_INJ_LSB, 115, 150}, {sim::WORD_BLM, 120, 140}, {sim::WORD_MALF1, 0, 0}}},
        {P::Drive,
         {{sim::WORD_RPM, 28, 132}, {sim::WORD_VSS, 0, 60}, {sim::WORD_MAP, 25, 240}, {sim::WORD_CTS, 36, 48},
          {sim::WORD_VOLTS, 138, 144}, {sim::WORD_ADVANCE, 25, 115}}},
        {P::Stop, {{sim::WORD_RPM, 30, 34}, {sim::WORD_VSS, 0, 0}, {sim::WORD_TPS, 42, 44}}},
    };
    for (const auto& [phase, ranges] : table) {
        auto samples = In_Phase(phase);
        SCOPED_TRACE(sim::Phase_Name(phase));
        // Key on and crank last a few seconds: a frame or two.
        ASSERT_GE(samples.size(), phase == P::Crank || phase == P::Key_On ? 1u : 5u);
        for (const auto& s : samples) {
            // Let the stop settle from the drive's last seconds.
            if (phase == P::Stop && s.phase_time < 3) continue;
            for (const Range& r : ranges) {
                // A knock retard pulls the spark below its range for a moment.
                if (r.word == sim::WORD_ADVANCE && (s.w[sim::WORD_MW2] & 0x02)) continue;
                EXPECT_TRUE(s.w[r.word] >= r.low && s.w[r.word] <= r.high)
                    << "word " << r.word << " = " << int(s.w[r.word]) << " at " << s.phase_time << " s";
            }
        }
    }
}

TEST(Engine_Model, Warm_Up_Heats_The_Coolant_And_Closes_The_Fuel_Loop) {
    auto samples = In_Phase(sim::Scenario_Phase::Warm_Up);
    ASSERT_GE(samples.size(), 50u);
    // Counts fall as the sensor warms; never back up by more than noise.
    int first = samples.front().w[sim::WORD_CTS], last = samples.back().w[sim::WORD_CTS];
    EXPECT_GE(first, 115);
    EXPECT_LE(last, 50);
    for (std::size_t i = 1; i < samples.size(); ++i)
        EXPECT_LE(samples[i].w[sim::WORD_CTS], samples[i - 1].w[sim::WORD_CTS]);
    // Fast idle when cold, settling as it warms.
    EXPECT_GE(samples.front().w[sim::WORD_RPM] * 25, 1250);
    EXPECT_LE(samples.back().w[sim::WORD_RPM] * 25, 900);
    // Open loop at first, closed loop by the end.
    EXPECT_EQ(samples.front().w[sim::WORD_MWAF1] & 0x80, 0);
    EXPECT_EQ(samples.back().w[sim::WORD_MWAF1] & 0x80, 0x80);
    EXPECT_EQ(samples.front().w[sim::WORD_INT], 128) << "no integrator correction in open loop";
}

TEST(Engine_Model, Closed_Loop_Swings_The_O2_Across_450_mV) {
    auto samples = In_Phase(sim::Scenario_Phase::Warm_Idle);
    ASSERT_GE(samples.size(), 30u);
    // The O2 word counts 4.42 mV, so 450 / 4.42 = 101.8 rounds to 102; a frame is rich from 103
    // counts up.
    const int switch_point = static_cast<int>(std::lround(450 / 4.42));
    int rich = 0, lean = 0, crossings = 0;
    std::set<int> integrators;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& w = samples[i].w;
        EXPECT_EQ(w[sim::WORD_MWAF1] & 0x80, 0x80) << "closed loop";
        bool is_rich = w[sim::WORD_O2] > switch_point;
        (is_rich ? rich : lean) += 1;
        // The rich flag follows the O2, switching with a little hysteresis.
        if (w[sim::WORD_MWAF1] & 0x40) {
            // The two bounds overlap: with the flag set the O2 must be 93 counts or more (411 mV);
            // clear, it must be 110 or less (486 mV).
            EXPECT_GT(w[sim::WORD_O2] * 4.42, 410);
        } else {
            EXPECT_LT(w[sim::WORD_O2] * 4.42, 490);
        }
        // Between 15 and 205 counts, about 66 to 906 mV.
        EXPECT_TRUE(w[sim::WORD_O2] >= 15 && w[sim::WORD_O2] <= 205) << int(w[sim::WORD_O2]);
        integrators.insert(w[sim::WORD_INT]);
        // A drop in phase_time marks the start of the second visit; that pair of frames is
        // skipped.
        if (i > 0 && samples[i].phase_time > samples[i - 1].phase_time) { // same visit of the phase
            // The counter wraps at 256: going from 254 to 2 gives (2 − 254 + 256) % 256 = 4.
            int step = (w[sim::WORD_O2_DELTA] - samples[i - 1].w[sim::WORD_O2_DELTA] + 256) % 256;
            EXPECT_GE(step, 1) << "the cross-over counter moves every frame";
            EXPECT_LE(step, 6);
            crossings += step;
        }
    }
    int n = static_cast<int>(samples.size());
    // At least a quarter of the frames on each side, and on average at least one crossing per
    // frame.
    EXPECT_GE(rich, n / 4);
    EXPECT_GE(lean, n / 4);
    EXPECT_GE(crossings, n);
    EXPECT_GE(integrators.size(), 3u) << "the integrator moves";
}

TEST(Engine_Model, Block_Learn_Corrects_A_Lean_Engine_During_Warm_Up) {
    auto warm_up = In_Phase(sim::Scenario_Phase::Warm_Up);
    auto idle = In_Phase(sim::Scenario_Phase::Warm_Idle);
    ASSERT_FALSE(warm_up.empty());
    ASSERT_FALSE(idle.empty());
    // 128 is the neutral block-learn value. It must have risen by the first warm-idle frame.
    EXPECT_EQ(warm_up.front().w[sim::WORD_BLM], 128);
    EXPECT_GT(idle.front().w[sim::WORD_BLM], 128) << "learnt richer for the engine's lean bias";
}

TEST(Engine_Model, Drive_Shifts_Up_And_Down_With_Consistent_Speed_And_RPM) {
    auto samples = In_Phase(sim::Scenario_Phase::Drive);
    ASSERT_GE(samples.size(), 80u);
    std::vector<int> gears;
    int top_speed = 0, knocks = 0, min_map = 255, max_map = 0;
    int previous_gear = -1;
    for (const auto& s : samples) {
        // The first Drive frame is never steady, since previous_gear starts at −1. The value
        // carries over between the two drive visits.
        bool steady = s.gear == previous_gear;
        previous_gear = s.gear;
        if (gears.empty() || gears.back() != s.gear) gears.push_back(s.gear);
        top_speed = std::max<int>(top_speed, s.w[sim::WORD_VSS]);
        min_map = std::min<int>(min_map, s.w[sim::WORD_MAP]);
        max_map = std::max<int>(max_map, s.w[sim::WORD_MAP]);
        if (s.w[sim::WORD_MW2] & 0x02) ++knocks;
        // Steady in gear, RPM is the speed through that gear's ratio.
        if (steady && s.gear > 0 && s.w[sim::WORD_VSS] >= 10) {
            // Road speed per 1000 rpm for each gear. Index 0 is never read, since gear must be
            // above 0.
            const double mph_per_1000[] = {0, 6.0, 10.5, 16.0, 22.0, 28.0};
            double expected = s.w[sim::WORD_VSS] * 1000.0 / mph_per_1000[s.gear];
            // Example: gear 3 at 40 mph expects 40 × 1000 / 16 = 2500 rpm ± 500, a word from 80 to
            // 120. Gear 5 at 10 mph gives 357, which is raised to the 800 rpm floor, ± 160.
            EXPECT_NEAR(s.w[sim::WORD_RPM] * 25, std::max(expected, 800.0), std::max(expected, 800.0) * 0.2)
                << "gear " << s.gear << " at " << int(s.w[sim::WORD_VSS]) << " mph";
        }
        // Bit 0x01 of MW2 is set exactly when the speed word is above 0.
        EXPECT_EQ((s.w[sim::WORD_MW2] & 0x01) != 0, s.w[sim::WORD_VSS] > 0) << "road-speed pulses";
    }
    EXPECT_GE(top_speed, 50);
    EXPECT_EQ(*std::max_element(gears.begin(), gears.end()), 5);
    // Up through the gears and down again: some gear change is a downshift.
    bool down = false;
    // A change down to gear 0 does not count as a downshift.
    for (std::size_t i = 1; i < gears.size(); ++i)
        if (gears[i] > 0 && gears[i] < gears[i - 1]) down = true;
    EXPECT_TRUE(down);
    EXPECT_LE(Map_Kpa(min_map), 30) << "closed throttle on the overrun";
    EXPECT_GE(Map_Kpa(max_map), 70) << "load when accelerating";
    EXPECT_GE(knocks, 1) << "an occasional knock retard under load";
}

TEST(Engine_Model, Rally_Frames_Look_Like_The_Captured_Ones) {
    int previous = -1;
    for (const auto& s : Timeline()) {
        const auto& r = s.rally;
        EXPECT_EQ(r[1], 0);
        EXPECT_EQ(r[3], 0);
        EXPECT_EQ(r[4], 0x6A);
        // Bit 0x04 of the first Rally byte is set exactly when the engine turns.
        EXPECT_EQ((r[0] & 0x04) != 0, s.w[sim::WORD_RPM] > 0);
        // The counter step is checked only on warm-idle frames. The first of them is compared with
        // the last frame of the phase before.
        if (previous >= 0 && s.phase == sim::Scenario_Phase::Warm_Idle) {
            int step = (r[2] - previous + 256) % 256;
            // A Test frame's time is 4.3 Rally frames of about 2 counts each.
            EXPECT_GE(step, 4);
            EXPECT_LE(step, 14);
        }
        previous = r[2];
    }
}

TEST(Engine_Model, Diagnostic_Modes_Set_Flags_Idle_And_Spark) {
    struct Case {
        int mode;
        int mw2_flag;
        int idle_rpm;
        double spark_deg;
    };
    // The mask 0x38 holds the three diagnostic flags, one per non-zero mode. Spark in degrees is
    // the word × 90 / 256, so 20° is a word of about 57 and 10° about 28.
    for (Case c : {Case{0, 0x00, 800, 20}, Case{1, 0x20, 1000, 20}, Case{2, 0x08, 800, 10},
                   Case{3, 0x10, 1000, 10}}) {
        SCOPED_TRACE(c.mode);
        sim::Engine_Model model(3);
        model.Start_At(sim::Scenario_Phase::Warm_Idle);
        // Hold keeps the model in warm idle through the 10 s Advance, so the frame shows settled
        // idle values.
        model.Set_Hold(true);
        model.Set_Diagnostic_Mode(c.mode);
        model.Advance(10);
        auto w = model.Make_Test_Frame();
        EXPECT_EQ(w[sim::WORD_MW2] & 0x38, c.mw2_flag);
        EXPECT_NEAR(w[sim::WORD_RPM] * 25, c.idle_rpm, c.mode == 2 ? 100 : 50);
        EXPECT_NEAR(w[sim::WORD_ADVANCE] * 90.0 / 256, c.spark_deg, 1.0);
    }
}

TEST(Engine_Model, Stored_Codes_Set_Their_Malfunction_Flags) {
    struct Case {
        int code;
        int word, bit;
    };
    for (Case c : {Case{13, sim::WORD_MALF1, 6}, Case{24, sim::WORD_MALF1, 0}, Case{35, sim::WORD_MALF2, 2},
                   Case{25, sim::WORD_MALF2, 7}, Case{44, sim::WORD_MALF3, 6}, Case{55, sim::WORD_MALF3, 0}}) {
        SCOPED_TRACE(c.code);
        sim::Engine_Model model;
        model.Start_At(sim::Scenario_Phase::Warm_Idle);
        model.Set_Stored_Codes({c.code});
        model.Advance(1);
        auto w = model.Make_Test_Frame();
        for (int word : {sim::WORD_MALF1, sim::WORD_MALF2, sim::WORD_MALF3})
            EXPECT_EQ(w[word], word == c.word ? 1 << c.bit : 0) << "word " << word;
    }
    EXPECT_FALSE(sim::Trouble_Code_Flag(12 + 100));
    EXPECT_FALSE(sim::Trouble_Code_Flag(99));
}

// With hold on, 60 s at key-on never reaches crank, so the engine isn't running and RPM stays 0.
TEST(Engine_Model, Held_Phase_Stays_Put) {
    sim::Engine_Model model;
    model.Start_At(sim::Scenario_Phase::Key_On);
    model.Set_Hold(true);
    model.Advance(60);
    EXPECT_EQ(model.State().phase, sim::Scenario_Phase::Key_On);
    EXPECT_FALSE(model.State().running);
    EXPECT_EQ(model.Make_Test_Frame()[sim::WORD_RPM], 0);
    // Each name must map to a phase and back to the same string. An unknown name gives an empty
    // result.
    for (const auto& name : {"key-on", "crank", "warm-up", "warm-idle", "drive", "stop"}) {
        auto phase = sim::Phase_From_Name(name);
        ASSERT_TRUE(phase);
        EXPECT_STREQ(sim::Phase_Name(*phase), name);
    }
    EXPECT_FALSE(sim::Phase_From_Name("cruise"));
}
