// The NTFS volume written through ntfs-3g (make-mft-volume.sh), made once per build tree,
// and the list of the pictures put on it.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"

inline const std::filesystem::path& MftFixtures()
{
    static const std::filesystem::path folder =
        MakeFixtureFolder(SNAPMEND_MFT_FIXTURES, SNAPMEND_MFT_FIXTURE_SCRIPT,
                          "root (FUSE), ntfs-3g, mkntfs, setfattr, ImageMagick and python3");
    return folder;
}

struct ExpectedPicture {
    std::string state;   // live, deleted, overwritten, compressed or carved
    std::string sha;     // SHA-256 of the original
    std::string path;    // its path on the volume
};

inline std::vector<ExpectedPicture> ExpectedPictures()
{
    std::vector<ExpectedPicture> pictures;
    std::ifstream in(MftFixtures() / "expected.tsv");
    std::string line;
    while (std::getline(in, line)) {
        ExpectedPicture e;
        std::istringstream fields(line);
        std::getline(fields, e.state, '\t');
        std::getline(fields, e.sha, '\t');
        std::getline(fields, e.path);
        pictures.push_back(e);
    }
    return pictures;
}
