/*
 * Copies the watermark values out of the program's setting objects into the plain struct that the
 * geometry code takes, so later changes to the numeric settings need a new call.
 */
#include "imaging/watermark_settings.h"

namespace imaging {

WatermarkSettings WatermarkSettingsFrom(const settings::ProgramSettings& program) {
    WatermarkSettings watermark;
    watermark.use = program.watermarkUse.value;
    watermark.mode = program.watermarkMode.value;
    watermark.text = program.watermarkText.Value();
    watermark.font = program.watermarkFont.Value();
    watermark.bold = program.watermarkBold.value;
    watermark.italic = program.watermarkItalic.value;
    watermark.transparent = program.watermarkTransparent.value;
    watermark.color = program.watermarkColor.value;
    return watermark;
}

}  // namespace imaging
