/*
 * Holds the single RunFlags object, created at the first call.
 */
#include "export/run_flags.h"

namespace exporter {

RunFlags& ProcessRunFlags() {
    static RunFlags flags;
    return flags;
}

}  // namespace exporter
