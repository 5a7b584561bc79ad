// The FAT images of the FAT test suite, made once per build tree by make-fat-images.sh.
#pragma once

#include <filesystem>

#include "tests/support/Fixtures.h"

inline const std::filesystem::path& FatFixtures()
{
    static const std::filesystem::path folder =
        MakeFixtureFolder(SNAPMEND_FAT_FIXTURES, SNAPMEND_FAT_FIXTURE_SCRIPT, "dosfstools, mtools and ImageMagick");
    return folder;
}
