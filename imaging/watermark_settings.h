#pragma once

#include "imaging/watermark_geometry.h"
#include "settings/settings_catalogue.h"

namespace imaging {

// The watermark settings as loaded into the setting objects.
WatermarkSettings WatermarkSettingsFrom(const settings::ProgramSettings& program);

}  // namespace imaging
