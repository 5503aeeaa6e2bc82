/*
 * Runs a scenario clock over a fixed phase table and steps an engine state in 10 ms increments;
 * Test and Rally frames are sampled from that state. Advance accumulates time and calls Step once
 * per whole step. Step finds the phase, derives targets for speed, RPM, throttle and pressure, and
 * eases each state value toward them with Approach. It then runs Fuel_Loop for the closed-loop
 * correction and sets spark, idle air, EGR and the fuel counter. The frame makers only read the
 * state, so they can be called between any two Advance calls.
 */
#include "sim/engine_model.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// Advance runs whole steps only, so the 30-slot exhaust ring in Fuel_Loop is a 30 × 0.01 = 0.3 s
// delay.
constexpr double STEP_S = 0.01;
constexpr double AMBIENT_C = 20.0;
constexpr double WARM_COOLANT_C = 88.0;
constexpr double THERMOSTAT_C = 92.0;
// With INT and BLM at 128 the mixture is 3% lean, so the loop must bring INT·BLM/128² to about
// 1/0.97 ≈ 1.031.
constexpr double LEAN_BIAS = 0.03;        // the fuel system's own error, corrected by INT and BLM
// The rich state turns on above 480 mV and off below 420 mV.
constexpr double O2_SWITCH_MV = 450.0;
constexpr double O2_HYSTERESIS_MV = 30.0;
// INT ramps 6 counts per second against the O2 state and jumps 1.5 counts at each cross-over; with
// the exhaust delay this gives the O2 limit cycle.
constexpr double INT_RAMP_PER_S = 6.0;
constexpr double INT_STEP = 1.5;
// Road speed per 1000 RPM for gears 1 to 5; rpm_in never divides by the 0 of neutral. E.g. 55 mph
// in 5th: 55 × 1000 / 28 ≈ 1964 RPM.
constexpr double MPH_PER_1000_RPM[6] = {0, 6.0, 10.5, 16.0, 22.0, 28.0};
// How far the ESC pulls the spark back while it hears knock (never below 0 degrees). A real
// controller retards by tens of degrees; a few would pass unseen, since a monitor tells a knock
// by a sharp drop of the advance from one frame to the next.
constexpr double KNOCK_RETARD_DEG = 20.0;

struct Phase_Info {
    Scenario_Phase phase;
    const char* name;
    double duration;
};
// The first three phases take 156 s, so the cycle starts at 156 s and lasts 30 + 150 + 20 = 200 s.
constexpr Phase_Info PHASES[] = {
    {Scenario_Phase::Key_On, "key-on", 4.0},        {Scenario_Phase::Crank, "crank", 2.0},
    {Scenario_Phase::Warm_Up, "warm-up", 150.0},    {Scenario_Phase::Warm_Idle, "warm-idle", 30.0},
    {Scenario_Phase::Drive, "drive", 150.0},        {Scenario_Phase::Stop, "stop", 20.0},
};
// Index of Warm_Idle in PHASES; Step also treats index 2 and up as running, so reordering PHASES
// changes both.
constexpr int FIRST_CYCLE_PHASE = 3;

// Target speed of the drive, (seconds into the drive, mph): away from rest
// to 55, cruise, slow to 30, cruise, up to 45, cruise, and a stop.
constexpr double DRIVE_PROFILE[][2] = {{0, 0},   {3, 0},    {28, 55},  {70, 55},  {82, 30},
                                       {100, 30}, {108, 45}, {125, 45}, {145, 0}, {150, 0}};

// Sensor A/D counts by temperature (degrees Fahrenheit), falling.
constexpr double THERMISTOR_COUNTS[][2] = {{-40, 214}, {0, 198},  {40, 161},  {70, 125},  {100, 92},
                                           {130, 66},  {160, 50}, {200, 39}, {248, 32}, {284, 30}};

// Piecewise-linear lookup in a table of rising x with at least one row; outside the ends it holds
// the end value with slope 0. E.g. 150 °F in the thermistor table: 66 + (50 − 66)/30 × 20 ≈ 55.3.
double Interpolate(const double (*table)[2], std::size_t n, double x, double* slope = nullptr) {
    if (x <= table[0][0]) {
        if (slope) *slope = 0;
        return table[0][1];
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (x <= table[i][0]) {
            double k = (table[i][1] - table[i - 1][1]) / (table[i][0] - table[i - 1][0]);
            if (slope) *slope = k;
            return table[i - 1][1] + k * (x - table[i - 1][0]);
        }
    }
    if (slope) *slope = 0;
    return table[n - 1][1];
}

// Takes the row count from the array type so it cannot disagree with the table.
template <std::size_t N> double Interpolate(const double (&table)[N][2], double x, double* slope = nullptr) {
    return Interpolate(table, N, x, slope);
}

// Moves `value` toward `target` with time constant `tau`.
void Approach(double& value, double target, double tau, double dt) {
    // The factor is capped at 1 so a dt longer than tau lands on the target without overshooting;
    // tau 0.25 and dt 0.01 close 4% of the gap per step.
    value += (target - value) * std::min(1.0, dt / tau);
}

// Rounds to the nearest count and saturates instead of wrapping: 300 gives 255, −3 gives 0.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Sum of the durations before `index`; the table size as index gives the whole timeline, 356 s.
double Phase_Start(int index) {
    double t = 0;
    for (int i = 0; i < index; ++i) t += PHASES[i].duration;
    return t;
}

// A phase missing from the table falls back to index 0.
int Phase_Index(Scenario_Phase phase) {
    for (int i = 0; i < static_cast<int>(std::size(PHASES)); ++i)
        if (PHASES[i].phase == phase) return i;
    return 0;
}

// The phase at scenario time t and the time into it.
std::pair<int, double> Locate(double t) {
    double cycle_start = Cycle_Start();
    // Time past the cycle start is folded into the first cycle: t = 400 gives 156 + (244 mod 200)
    // = 200, 14 s into the drive.
    if (t >= cycle_start) t = cycle_start + std::fmod(t - cycle_start, Cycle_Length());
    double start = 0;
    for (int i = 0; i < static_cast<int>(std::size(PHASES)); ++i) {
        if (t < start + PHASES[i].duration) return {i, t - start};
        start += PHASES[i].duration;
    }
    // Reached only if no phase contains t; it answers the end of the last phase.
    return {static_cast<int>(std::size(PHASES)) - 1, PHASES[std::size(PHASES) - 1].duration};
}

} // namespace

const char* Phase_Name(Scenario_Phase phase) { return PHASES[Phase_Index(phase)].name; }

// Exact, case-sensitive match against the table's names.
std::optional<Scenario_Phase> Phase_From_Name(std::string_view name) {
    for (const auto& p : PHASES)
        if (name == p.name) return p.phase;
    return std::nullopt;
}

const std::vector<Phase_Span>& Scenario_Timeline() {
    // Built once on first use; each phase appears once, at its first occurrence, even though the
    // last three repeat.
    static const std::vector<Phase_Span> timeline = [] {
        std::vector<Phase_Span> t;
        for (int i = 0; i < static_cast<int>(std::size(PHASES)); ++i)
            t.push_back({PHASES[i].phase, Phase_Start(i), PHASES[i].duration});
        return t;
    }();
    return timeline;
}

double Cycle_Start() { return Phase_Start(FIRST_CYCLE_PHASE); }
// 356 − 156 = 200 s.
double Cycle_Length() { return Phase_Start(static_cast<int>(std::size(PHASES))) - Cycle_Start(); }
Scenario_Phase Phase_At(double scenario_time) { return PHASES[Locate(scenario_time).first].phase; }

int Temperature_To_Count(double celsius) {
    // The table is in Fahrenheit: 88 °C is 190.4 °F, between 160 and 200, giving 50 − 0.275 × 30.4
    // ≈ 41.6, count 42.
    return Byte(Interpolate(THERMISTOR_COUNTS, celsius * 9.0 / 5.0 + 32.0));
}

std::optional<Code_Flag> Trouble_Code_Flag(int code) {
    // Bit 7 down to bit 0 of MALFFLG1, MALFFLG2 and MALFFLG3.
    static constexpr int CODES[3][8] = {
        {12, 13, 14, 15, 21, 22, 23, 24}, {25, 31, 32, 33, 34, 35, 41, 42}, {43, 44, 45, 51, 52, 53, 54, 55}};
    // The position in CODES gives the flag: code 32 is row 1, column 2, so word WORD_MALF1 + 1,
    // bit 7 − 2 = 5.
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 8; ++i)
            if (CODES[w][i] == code) return Code_Flag{WORD_MALF1 + w, 7 - i};
    return std::nullopt;
}

Engine_Model::Engine_Model(unsigned seed) : rng_(seed) { Start_At(Scenario_Phase::Key_On); }

double Engine_Model::Noise(double amplitude) {
    return std::uniform_real_distribution<double>(-amplitude, amplitude)(rng_);
}

void Engine_Model::Start_At(Scenario_Phase phase) {
    int index = Phase_Index(phase);
    // Only the scenario clock jumps; time_ keeps running, so time-stamped flags stay comparable.
    scenario_time_ = Phase_Start(index);
    s_ = Engine_State{};
    s_.phase = phase;
    // Clears the exhaust delay so mixture from before the restart never reaches the O2 sensor.
    exhaust_.fill(0.0);
    step_remainder_ = 0;
    closed_loop_since_ = -1;
    learn_timer_ = 0;
    if (index >= FIRST_CYCLE_PHASE) {
        // A warm engine that has run a while and learnt its fuel correction.
        s_.running = true;
        s_.rpm = 800;
        s_.coolant_c = WARM_COOLANT_C;
        s_.intake_c = 30;
        s_.battery_v = 14.1;
        s_.map_kpa = 40;
        s_.iac_steps = 30;
        s_.block_learn = 132;
        s_.spark_deg = 20;
        s_.pulse_ms = 2.0;
        s_.closed_loop = true;
        run_time_ = 600;
        // Dates closed loop 600 s back (or leaves it negative), so the first-closed-loop flag,
        // which needs under 10 s, stays off for a learnt engine.
        closed_loop_since_ = time_ - 600;
    } else if (phase == Scenario_Phase::Warm_Up) {
        s_.running = true;
        s_.rpm = 1400;
        s_.battery_v = 14.1;
        s_.map_kpa = 42;
        run_time_ = 0;
    } else {
        run_time_ = 0;
    }
}

void Engine_Model::Advance(double seconds) {
    // Time under one step carries to the next call, so many short calls run the same steps as one
    // long one; a call under 10 ms may run none.
    step_remainder_ += seconds;
    while (step_remainder_ >= STEP_S) {
        Step(STEP_S);
        step_remainder_ -= STEP_S;
    }
}

void Engine_Model::Drive_Targets(double dt, double& rpm_target, double& throttle) {
    double slope = 0;
    // slope is the profile's change in mph per second, e.g. 55/25 = 2.2 while pulling away.
    double target = Interpolate(DRIVE_PROFILE, s_.phase_time, &slope);
    Approach(s_.speed_mph, target, 0.8, dt);
    double v = std::max(0.0, s_.speed_mph);
    // ±0.3 mph/s separates speeding up and slowing from cruise; the profile's ramps are steeper,
    // e.g. 55 to 30 over 12 s is −2.08.
    bool accelerating = slope > 0.3;
    bool decelerating = slope < -0.3;

    int& g = s_.gear;
    if (g == 0 && accelerating) g = 1;
    auto rpm_in = [&](int gear) { return gear == 0 ? 0.0 : v * 1000.0 / MPH_PER_1000_RPM[gear]; };
    if (g > 0) {
        // At most one gear change per step. E.g. cruising at 55 mph in 4th is 2500 RPM, over 2000,
        // so it goes to 5th at 1964 RPM.
        if (g < 5 && rpm_in(g) > (accelerating ? 2800.0 : 2000.0) && !decelerating) ++g;
        else if (g > 2 && rpm_in(g) < 1150.0) --g;
        else if (g <= 2 && !accelerating && rpm_in(g) < 1000.0) g = 0; // clutch in to stop
    }
    // With the clutch in Step holds the engine at idle through std::max.
    rpm_target = g > 0 ? rpm_in(g) : 0.0;

    // Pulling away gives 15 + 2.2 × 12 ≈ 41%, just below the 45% power-enrichment threshold;
    // cruising at 55 mph gives about 6 + 9.9 ≈ 16%.
    if (accelerating) throttle = 15.0 + slope * 12.0 + Noise(1.5);
    else if (decelerating || v < 1.0) throttle = 0.0;
    else throttle = 6.0 + v * 0.18 + Noise(0.8);
}

void Engine_Model::Fuel_Loop(double dt, bool decel_cut, bool power_enrich) {
    // 1 at 20 °C and below, 0 at 70 °C and above; 45 °C gives 0.5.
    double cold = std::clamp((70.0 - s_.coolant_c) / 50.0, 0.0, 1.0);
    bool may_close = s_.running && run_time_ >= 30.0 && s_.coolant_c >= 45.0 && !decel_cut && !power_enrich;
    // Records only the first entry; later closures keep the earlier time.
    if (may_close && !s_.closed_loop && closed_loop_since_ < 0) closed_loop_since_ = time_;
    s_.closed_loop = may_close;
    // Open loop resets INT to neutral so the next closure starts at 128.
    if (!s_.closed_loop) s_.integrator = 128;

    double fuel = (s_.integrator / 128.0) * (s_.block_learn / 128.0);
    // INT 128 and BLM 132 give 1.031 × 0.97 − 1 ≈ +0.0003, nearly stoichiometric.
    double richness = fuel * (1.0 - LEAN_BIAS) - 1.0;
    // Later assignments win: decel cut over power enrichment over cold open-loop enrichment.
    if (!s_.closed_loop) richness = 0.06 + 0.08 * cold;
    if (power_enrich) richness = 0.12;
    if (decel_cut) richness = -1.0;

    // The exhaust reaches the sensor about 0.3 s later.
    double arriving = exhaust_[exhaust_index_];
    exhaust_[exhaust_index_] = richness;
    exhaust_index_ = (exhaust_index_ + 1) % exhaust_.size();

    double o2_target = 450.0 + Noise(6.0); // a cold sensor sits at its bias voltage
    // The × 100 inside tanh makes the sensor almost a switch: richness +0.01 gives about 740 mV,
    // −0.01 about 160 mV.
    if (s_.running && run_time_ >= 20.0) o2_target = 450.0 + 380.0 * std::tanh(arriving * 100.0) + Noise(8.0);
    Approach(s_.o2_mv, o2_target, 0.07, dt);

    // The ECM switches its rich/lean state with a little hysteresis, so
    // sensor noise near the switch point is no cross-over.
    bool rich = o2_rich_ ? s_.o2_mv > O2_SWITCH_MV - O2_HYSTERESIS_MV : s_.o2_mv > O2_SWITCH_MV + O2_HYSTERESIS_MV;
    if (s_.closed_loop) {
        // INT ramps against the current state, adding fuel while lean.
        s_.integrator += (rich ? -INT_RAMP_PER_S : INT_RAMP_PER_S) * dt;
        if (rich != o2_rich_) {
            // The proportional step fires only on a cross-over; its time feeds MWAF1.
            s_.integrator += rich ? -INT_STEP : INT_STEP;
            last_o2_step_ = time_;
        }
        // Bounds INT's correction to about −30% to +30% (90/128 to 166/128).
        s_.integrator = std::clamp(s_.integrator, 90.0, 166.0);
        if (s_.coolant_c > 70.0) {
            learn_timer_ += dt;
            if (learn_timer_ >= 1.5) {
                learn_timer_ = 0;
                // BLM moves one count every 1.5 s while INT is outside 125 to 131, only above 70
                // °C, so INT can drift back toward 128.
                if (s_.integrator > 131.0) s_.block_learn += 1;
                if (s_.integrator < 125.0) s_.block_learn -= 1;
                s_.block_learn = std::clamp(s_.block_learn, 100.0, 156.0);
            }
        }
    }
    // Counts cross-overs only while running, wrapping at 256.
    if (rich != o2_rich_ && s_.running) s_.cross_count = (s_.cross_count + 1) % 256;
    o2_rich_ = rich;

    if (!s_.running) s_.pulse_ms = s_.cranking ? 6.0 : 0.0;
    else if (decel_cut) s_.pulse_ms = 0.0;
    else
        s_.pulse_ms = (0.5 + 1.5 * s_.map_kpa / 40.0) * (s_.closed_loop ? fuel : s_.block_learn / 128.0) *
                      (1.0 + 0.5 * cold) * (power_enrich ? 1.12 : 1.0);
}

void Engine_Model::Step(double dt) {
    time_ += dt;

    // Scenario clock; a held phase wraps within itself.
    auto [before, ignored] = Locate(scenario_time_);
    (void)ignored;
    double next = scenario_time_ + dt;
    // When held, a step that would cross into the next phase is pulled back by the phase's
    // duration, so the phase repeats.
    if (hold_ && Locate(next).first != before) next -= PHASES[before].duration;
    scenario_time_ = next;
    auto [index, phase_time] = Locate(scenario_time_);
    s_.phase = PHASES[index].phase;
    s_.phase_time = phase_time;

    bool was_running = s_.running;
    s_.cranking = s_.phase == Scenario_Phase::Crank;
    s_.running = index >= 2; // from the warm-up on
    // run_time_ restarts at each start; it gates the O2 sensor at 20 s and closed loop at 30 s.
    if (s_.running && !was_running) run_time_ = 0;
    if (s_.running) run_time_ += dt;

    double cold = std::clamp((70.0 - s_.coolant_c) / 50.0, 0.0, 1.0);
    double rpm_target = 0, throttle = 0;
    // 800 RPM warm, up to 1400 cold; modes 1 and 3 raise it to at least 1000.
    double idle = 800.0 + 600.0 * cold;
    if (diagnostic_mode_ == 1 || diagnostic_mode_ == 3) idle = std::max(idle, 1000.0);

    if (s_.phase == Scenario_Phase::Drive) {
        Drive_Targets(dt, rpm_target, throttle);
    } else {
        Approach(s_.speed_mph, 0.0, 0.8, dt);
        s_.gear = 0;
    }
    if (s_.speed_mph < 0.05) s_.speed_mph = 0;
    throttle = std::clamp(throttle, 0.0, 100.0);

    if (s_.running) {
        double jitter = diagnostic_mode_ == 2 ? 60.0 : 12.0; // backup fuel and spark runs rough
        // The noise goes into the target, so the 0.25 s time constant smooths it.
        Approach(s_.rpm, std::max(rpm_target, idle) + Noise(jitter), 0.25, dt);
    } else if (s_.cranking) {
        Approach(s_.rpm, 200.0 + Noise(20.0), 0.1, dt);
    } else {
        Approach(s_.rpm, 0.0, 0.2, dt);
        if (s_.rpm < 5) s_.rpm = 0;
    }

    // Throttle, manifold pressure and the enrichments.
    if ((throttle - previous_throttle_) / dt > 20.0 && throttle > 5) enrich_until_ = time_ + 0.5;
    previous_throttle_ = throttle;
    s_.throttle_pct = throttle;
    bool decel_cut = s_.running && throttle < 1.0 && s_.rpm > 1400.0 && s_.speed_mph > 10.0;
    bool power_enrich = s_.running && throttle > 45.0;
    double map_target = 100.0;
    if (s_.cranking) map_target = 95.0;
    else if (s_.running) {
        // 16% throttle gives 24 + 20 = 44 kPa; wide open is capped at 98.
        if (throttle >= 1.0) map_target = std::min(98.0, 24.0 + 1.25 * throttle);
        else if (s_.gear > 0 && s_.rpm > 1300.0) map_target = 22.0; // on the overrun
        else map_target = 40.0 + 4.0 * cold;
    }
    Approach(s_.map_kpa, map_target + Noise(0.5), 0.2, dt);

    // Temperatures: the coolant warms to the thermostat while running and
    // cools slowly with the engine off; the intake air follows underhood heat.
    if (s_.running) s_.coolant_c += 0.0155 * (THERMOSTAT_C - s_.coolant_c) * dt;
    else s_.coolant_c += 0.0005 * (AMBIENT_C - s_.coolant_c) * dt;
    double warm = std::clamp((s_.coolant_c - AMBIENT_C) / (WARM_COOLANT_C - AMBIENT_C), 0.0, 1.0);
    double intake_target = s_.phase == Scenario_Phase::Drive ? 24.0 : AMBIENT_C + 12.0 * warm;
    Approach(s_.intake_c, intake_target, 60.0, dt);

    double volts = s_.running ? 14.1 : (s_.cranking ? 10.2 : 12.4);
    Approach(s_.battery_v, volts + Noise(0.04), 0.3, dt);

    // Runs after the MAP update because the pulse width uses this step's pressure.
    Fuel_Loop(dt, decel_cut, power_enrich);

    // Knock under load now and then: the ESC retards the spark for a while.
    if (s_.running && throttle > 30.0 && s_.map_kpa > 70.0 && s_.rpm > 1400.0 && s_.rpm < 3500.0 &&
        std::uniform_real_distribution<double>(0, 1)(rng_) < 0.15 * dt)
        knock_until_ = time_ + 1.5;
    // Knock chance per step is 0.15 × 0.01, about one event per 6.7 s of qualifying load; each hit
    // extends the retard to 1.5 s later.
    s_.knock = time_ < knock_until_;

    if (!s_.running) s_.spark_deg = s_.cranking ? 10.0 : 0.0;
    else if (diagnostic_mode_ == 1) s_.spark_deg = 20.0;
    else if (diagnostic_mode_ >= 2) s_.spark_deg = 10.0;
    else if (throttle < 1.0 && s_.rpm < 1300.0) s_.spark_deg = 20.0 + Noise(0.3);
    else s_.spark_deg = std::clamp(14.0 + s_.rpm * 0.006 - (s_.map_kpa - 40.0) * 0.15, 10.0, 40.0);
    // Applied after the mode choices, so it also lowers the fixed advance of modes 1 to 3.
    if (s_.knock && s_.running) s_.spark_deg = std::max(0.0, s_.spark_deg - KNOCK_RETARD_DEG);

    if (!s_.running) s_.iac_steps = 60;
    else if (s_.phase == Scenario_Phase::Drive && s_.gear > 0) Approach(s_.iac_steps, 40.0, 1.0, dt);
    else Approach(s_.iac_steps, 30.0 + 30.0 * cold + (idle >= 1000.0 ? 10.0 : 0.0), 2.0, dt);

    // Only warm, at 8% to 40% throttle and above 1300 RPM: 16% throttle gives 28%.
    s_.egr_pct = s_.running && s_.coolant_c > 60.0 && throttle >= 8.0 && throttle <= 40.0 && s_.rpm > 1300.0
                     ? 20.0 + throttle * 0.5
                     : 0.0;

    // Grows with pulse width times RPM and wraps at 256; the Rally frame takes its integer part.
    if (s_.running) s_.fuel_count = std::fmod(s_.fuel_count + s_.pulse_ms * s_.rpm / 1000.0 * dt * 3.7, 256.0);
}

Test_Frame Engine_Model::Make_Test_Frame() const {
    Test_Frame w{};
    w[WORD_MW2] = (s_.speed_mph > 0.5 ? 0x01 : 0) | (s_.knock ? 0x02 : 0) | (s_.rpm > 0 ? 0x04 : 0) |
                  (diagnostic_mode_ == 2 ? 0x08 : 0) | (diagnostic_mode_ == 3 ? 0x10 : 0) |
                  (diagnostic_mode_ == 1 ? 0x20 : 0);
    w[WORD_PROMID_MSB] = 18;
    w[WORD_PROMID_LSB] = 52;
    w[WORD_IAC] = Byte(s_.iac_steps);
    w[WORD_CTS] = static_cast<uint8_t>(Temperature_To_Count(s_.coolant_c));
    w[WORD_VSS] = Byte(s_.speed_mph);
    // 40 kPa gives (40 − 10.34)/0.36888 ≈ 80.4, count 80.
    w[WORD_MAP] = Byte((s_.map_kpa - 10.34) / 0.36888);
    // 25 RPM per count: 800 gives 32.
    w[WORD_RPM] = Byte(s_.rpm / 25.0);
    // Calibrated like the program's default throttle setup: 0.85 V (43) closed, 4.36 V (222) open.
    w[WORD_TPS] = Byte(43.0 + s_.throttle_pct * 1.79);
    w[WORD_INT] = Byte(s_.integrator);
    // 4.42 mV per count: 450 mV gives 102.
    w[WORD_O2] = Byte(s_.o2_mv / 4.42);

    // Code 12's flag is set while stopped whether or not it is stored.
    if (!s_.running) w[WORD_MALF1] |= 0x80; // code 12: no reference pulse with the engine stopped
    for (int code : codes_)
        if (auto flag = Trouble_Code_Flag(code)) w[flag->word] |= static_cast<uint8_t>(1u << flag->bit);

    // True only within 10 s of the first closed-loop entry.
    bool first_closed_loop = closed_loop_since_ >= 0 && time_ - closed_loop_since_ < 10.0;
    w[WORD_MWAF1] = (s_.cranking ? 0x01 : 0) | (s_.closed_loop && s_.coolant_c > 70.0 ? 0x02 : 0) |
                    (s_.battery_v < 11.0 ? 0x04 : 0) |
                    (s_.closed_loop && time_ - last_o2_step_ < 0.3 ? 0x08 : 0) |
                    (time_ < enrich_until_ ? 0x10 : 0) | (s_.closed_loop && first_closed_loop ? 0x20 : 0) |
                    (o2_rich_ ? 0x40 : 0) | (s_.closed_loop ? 0x80 : 0);
    w[WORD_MCUIO1] = s_.gear == 0 ? 0x01 : 0; // park/neutral
    bool shift_up = s_.gear > 0 && s_.gear < 5 && s_.rpm > 2600.0 && s_.throttle_pct > 25.0;
    w[WORD_MCUIO2] = shift_up ? 0x04 : 0;
    // 0.1 V per count: 14.1 V gives 141.
    w[WORD_VOLTS] = Byte(s_.battery_v * 10.0);
    w[WORD_BLM] = Byte(s_.block_learn);
    w[WORD_O2_DELTA] = static_cast<uint8_t>(s_.cross_count);
    // 256 counts per 90 degrees: 20 degrees gives 56.9, count 57.
    w[WORD_ADVANCE] = Byte(s_.spark_deg * 256.0 / 90.0);
    w[WORD_EGR] = Byte(s_.egr_pct * 2.56);
    w[WORD_IAT] = static_cast<uint8_t>(Temperature_To_Count(s_.intake_c));
    // 65.536 counts per ms: 2.0 ms gives 131, sent as MSB 0 and LSB 131.
    long pulse = std::clamp(std::lround(s_.pulse_ms * 65.536), 0L, 0xFFFFL);
    w[WORD_INJ_MSB] = static_cast<uint8_t>(pulse >> 8);
    w[WORD_INJ_LSB] = static_cast<uint8_t>(pulse & 0xFF);
    return w;
}

Rally_Frame Engine_Model::Make_Rally_Frame() const {
    // Shaped like the captured Normal-mode frames: the reference-pulse flag,
    // a status byte, a fuel counter that climbs with the fuel injected, a
    // flag byte and the calibration byte 0x6A.
    uint8_t mw2 = (s_.rpm > 0 ? 0x04 : 0) | (s_.speed_mph > 0.5 ? 0x01 : 0);
    // Only the reference and speed bits and the fuel counter vary; the other bytes are fixed.
    return {mw2, 0x00, static_cast<uint8_t>(s_.fuel_count), 0x00, 0x6A};
}

} // namespace sim
