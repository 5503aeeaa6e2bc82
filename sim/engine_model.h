// A small model of a 2.8 L V6 with its ECM, for a realistic simulated stream.
//
// A scenario timeline drives it: key on with the engine off, crank, a cold
// idle that warms up, then a cycle of warm idle, a drive with gear changes up
// and down, and a stop at idle, repeated. The physics is stepped in 10 ms
// steps: coolant warming, idle speed by coolant temperature, vehicle speed and
// gear giving RPM, throttle giving manifold pressure, a closed fuel loop with
// its O2 limit cycle, integrator, block learn and cross-over counter, spark
// advance with occasional knock retard, injector pulse width and battery
// voltage. Frames are sampled from the state in the ECM's word order: the
// 25-word Test stream and the 5-word Rally stream.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace sim {

constexpr double ECM_BIT_RATE = 160.0; // bits (characters) per second
constexpr int TEST_FRAME_WORDS = 25;
constexpr int RALLY_FRAME_WORDS = 5;

using Test_Frame = std::array<uint8_t, TEST_FRAME_WORDS>;
using Rally_Frame = std::array<uint8_t, RALLY_FRAME_WORDS>;

// Word positions of the Test frame.
enum Test_Word : int {
    WORD_MW2 = 0, WORD_PROMID_MSB, WORD_PROMID_LSB, WORD_IAC, WORD_CTS, WORD_VSS, WORD_MAP, WORD_RPM,
    WORD_TPS, WORD_INT, WORD_O2, WORD_MALF1, WORD_MALF2, WORD_MALF3, WORD_MWAF1, WORD_MCUIO1,
    WORD_MCUIO2, WORD_VOLTS, WORD_BLM, WORD_O2_DELTA, WORD_ADVANCE, WORD_EGR, WORD_IAT,
    WORD_INJ_MSB, WORD_INJ_LSB
};

// A warm-idle Test frame in ALDL mode, the reference frame of the stream
// facts: 800 RPM, 40 kPa, 14.1 V, closed loop, 2.0 ms injector pulse.
inline constexpr Test_Frame WARM_IDLE_FRAME = {36, 18, 52, 30, 90, 0, 80, 32, 26, 128, 102, 0, 0,
                                               0, 130, 0, 0, 141, 128, 10, 57, 0, 150, 0, 131};

// Rally frames captured from a car in Normal mode.
inline constexpr std::array<Rally_Frame, 6> CAPTURED_RALLY_FRAMES = {{{0x04, 0x00, 0x02, 0x00, 0x6A},
                                                                      {0x00, 0x00, 0x04, 0x00, 0x6A},
                                                                      {0x00, 0x00, 0x06, 0x00, 0x6A},
                                                                      {0x04, 0x00, 0x09, 0x00, 0x6A},
                                                                      {0x04, 0x00, 0x0B, 0x00, 0x6A},
                                                                      {0x04, 0x00, 0x0C, 0x00, 0x6A}}};

enum class Scenario_Phase { Key_On, Crank, Warm_Up, Warm_Idle, Drive, Stop };

// "key-on", "crank", "warm-up", "warm-idle", "drive", "stop".
const char* Phase_Name(Scenario_Phase phase);
std::optional<Scenario_Phase> Phase_From_Name(std::string_view name);

// Where a phase lies on the timeline (its first occurrence) and how long it lasts.
struct Phase_Span {
    Scenario_Phase phase;
    double start;
    double duration;
};
// Key on, crank and warm-up happen once; warm idle, drive and stop repeat
// from Cycle_Start() on.
const std::vector<Phase_Span>& Scenario_Timeline();
double Cycle_Start();
double Cycle_Length();
Scenario_Phase Phase_At(double scenario_time);

// Coolant or intake air temperature in degrees Celsius to the sensor's A/D
// count (a falling curve: a warmer sensor reads fewer counts).
int Temperature_To_Count(double celsius);

// Bit of the malfunction flag words for a trouble code: word 11, 12 or 13
// and the bit, or nothing for a code without a flag.
struct Code_Flag {
    int word;
    int bit;
};
std::optional<Code_Flag> Trouble_Code_Flag(int code);

struct Engine_State {
    Scenario_Phase phase = Scenario_Phase::Key_On;
    double phase_time = 0;    // seconds into the phase
    bool running = false;     // the engine runs by itself
    bool cranking = false;
    double rpm = 0;
    double speed_mph = 0;
    int gear = 0;             // 0 neutral or clutch in, 1 to 5
    double throttle_pct = 0;  // throttle opening, 0 closed
    double map_kpa = 100;
    double coolant_c = 20;
    double intake_c = 20;
    double battery_v = 12.4;
    double o2_mv = 450;
    double spark_deg = 0;
    double pulse_ms = 0;      // injector base pulse width
    double iac_steps = 60;
    double egr_pct = 0;
    bool closed_loop = false;
    bool knock = false;       // knock retard (ESC) active
    double integrator = 128;  // INT, 128 = no correction
    double block_learn = 128; // BLM, 128 = no correction
    int cross_count = 0;      // O2 rich/lean cross-overs, modulo 256
    double fuel_count = 0;    // Rally fuel counter, modulo 256
};

class Engine_Model {
public:
    explicit Engine_Model(unsigned seed = 1);

    // Restarts the timeline at the first occurrence of `phase`, with the
    // engine in a state that fits it (cold before the warm-up is over,
    // warmed up and learnt from warm idle on).
    void Start_At(Scenario_Phase phase);
    // Keeps the timeline inside the current phase (its clock wraps within
    // the phase) instead of moving on.
    void Set_Hold(bool hold) { hold_ = hold; }

    // 0 Normal, 1 ALDL, 2 Factory, 3 Diagnostics: sets the mode flags in
    // MW2, raises the idle in modes 1 and 3 and fixes the spark advance.
    void Set_Diagnostic_Mode(int mode) { diagnostic_mode_ = mode; }
    int Diagnostic_Mode() const { return diagnostic_mode_; }
    // Stored trouble codes: their malfunction flags are set in every Test frame.
    void Set_Stored_Codes(std::vector<int> codes) { codes_ = std::move(codes); }

    void Advance(double seconds);
    double Time() const { return time_; }
    double Scenario_Time() const { return scenario_time_; }
    const Engine_State& State() const { return s_; }

    Test_Frame Make_Test_Frame() const;
    Rally_Frame Make_Rally_Frame() const;

private:
    void Step(double dt);
    void Drive_Targets(double dt, double& rpm_target, double& throttle);
    void Fuel_Loop(double dt, bool decel_cut, bool power_enrich);
    double Noise(double amplitude);

    std::mt19937 rng_;
    Engine_State s_;
    double time_ = 0;
    double scenario_time_ = 0;
    bool hold_ = false;
    int diagnostic_mode_ = 0;
    std::vector<int> codes_;

    double run_time_ = 0;           // seconds since the engine started
    double step_remainder_ = 0;     // part of a step not yet simulated
    double closed_loop_since_ = -1; // time closed loop was first entered, -1 never
    double last_o2_step_ = -100;    // time of the last proportional step
    double enrich_until_ = -100;    // acceleration enrichment (async pulse)
    double knock_until_ = -100;
    double learn_timer_ = 0;
    double previous_throttle_ = 0;
    bool o2_rich_ = false;
    std::array<double, 30> exhaust_{}; // mixture on its way to the O2 sensor
    std::size_t exhaust_index_ = 0;
};

} // namespace sim
