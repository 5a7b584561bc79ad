// The text a failed save shows: which file, in which folder, and why.
#pragma once

#include <filesystem>
#include <string>

// "The file 'NAME' could not be saved in the folder 'FOLDER':" and the system's reason
// on a line of its own, in the selected language.
std::string SaveFailureText(const std::filesystem::path& target, const std::string& reason);
