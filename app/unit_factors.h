// The factors between the Imperial and the Metric units the program shows and keeps.
#pragma once

inline constexpr double KM_PER_MILE = 1.609344;
inline constexpr double MM_PER_INCH = 25.4;
inline constexpr double LITRES_PER_US_GALLON = 3.785411784;
inline constexpr double BAR_PER_PSI = 0.0689475729;
// Degrees Celsius are (degrees Fahrenheit - FAHRENHEIT_AT_FREEZING) x CELSIUS_PER_FAHRENHEIT.
inline constexpr double FAHRENHEIT_AT_FREEZING = 32.0;
inline constexpr double CELSIUS_PER_FAHRENHEIT = 5.0 / 9.0;
// The atmosphere a manifold pressure is shown relative to, in each system's units.
inline constexpr double ATMOSPHERE_INHG = 29.921;
inline constexpr double ATMOSPHERE_MMHG = 759.993406;
