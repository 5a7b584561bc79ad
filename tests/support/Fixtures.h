// Files that the tests take from a script that makes them with the real tools (ImageMagick,
// ffmpeg, mkfs.fat, mkntfs, ...).
#pragma once

#include <filesystem>
#include <string>

// The folder `target`, made once per build tree (and again when the script is newer than
// it): the script fills a private folder given as its argument, which is then renamed into
// place. Tests run in separate processes, possibly at once: whoever loses that race throws
// its copy away. Throws with `needs` (the tools the script needs) when the script fails.
std::filesystem::path MakeFixtureFolder(const std::filesystem::path& target, const std::filesystem::path& script,
                                        const std::string& needs);
