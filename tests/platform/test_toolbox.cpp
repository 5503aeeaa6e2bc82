/*
 * Checks that each PC-sound tone reaches the sink set with Set_Tone_Sink once, with its frequency
 * and elapsed seconds. Checks also that FileExists can be called through this header.
 */
#include "platform/toolbox/toolbox.h"

#include "platform/system/system.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PcSound, StartAndStopSoundOneToneOfTheElapsedTime) {
    std::vector<std::pair<double, double>> heard;
    Set_Tone_Sink([&](double hz, double s) { heard.emplace_back(hz, s); });

    StopPCSound();  // nothing started: nothing heard
    StartPCSound(500);
    Delay(0.25);
    StopPCSound();
    // A second stop after the tone has ended adds nothing.
    StopPCSound();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, 500.0);
    EXPECT_GE(heard[0].second, 0.25);
    EXPECT_LE(heard[0].second, TONE_MAX_SECONDS);

    // A new start ends the tone before it.
    StartPCSound(400);
    StartPCSound(600);
    StopPCSound();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[1].first, 400.0);
    EXPECT_EQ(heard[2].first, 600.0);

    Set_Tone_Sink(nullptr);
}

TEST(PcSound, FileExistsIsReExported) {
    EXPECT_EQ(FileExists("/proc/self/exe", nullptr), 1);
}
