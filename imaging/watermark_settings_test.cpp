/*
 * Checks that the conversion carries the settings across, first from a freshly built
 * ProgramSettings and then after its numbers were changed. Text and font are compared only at
 * their defaults.
 */
#include "imaging/watermark_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(WatermarkSettingsFrom, TakesEverySettingAndItsDefaults) {
    settings::ProgramSettings program;
    const imaging::WatermarkSettings defaults = imaging::WatermarkSettingsFrom(program);
    EXPECT_EQ(defaults.use, 0);
    EXPECT_EQ(defaults.mode, 0);
    EXPECT_EQ(defaults.text, u"COPY");
    EXPECT_EQ(defaults.font, u"Tahoma");
    EXPECT_EQ(defaults.bold, 1);
    EXPECT_EQ(defaults.italic, 1);
    EXPECT_EQ(defaults.transparent, 30);
    EXPECT_EQ(defaults.color, 0xFFFFFF);
    // Assigned directly, as the loader does: nothing is written anywhere.
    program.watermarkUse.value = 1;
    program.watermarkMode.value = 2;
    program.watermarkBold.value = 0;
    program.watermarkItalic.value = 0;
    program.watermarkTransparent.value = 55;
    program.watermarkColor.value = 0x0000FF;
    // Every number set above differs from its default, so a field left out of the copy would show
    // its default here and fail.
    const imaging::WatermarkSettings changed = imaging::WatermarkSettingsFrom(program);
    EXPECT_EQ(changed.use, 1);
    EXPECT_EQ(changed.mode, 2);
    EXPECT_EQ(changed.bold, 0);
    EXPECT_EQ(changed.italic, 0);
    EXPECT_EQ(changed.transparent, 55);
    EXPECT_EQ(changed.color, 0x0000FF);
}

}  // namespace
