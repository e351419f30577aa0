#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_files.h"
#include "tests/zip_builder.h"

// Small ZIP documents for the catalogue's tests, one line per entry.
namespace catalogue_tests {

using testing_files::ZipBytes;
using testing_files::ZipEntry;

}  // namespace catalogue_tests
