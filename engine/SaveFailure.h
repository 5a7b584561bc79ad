// The text a failed save shows: which file, in which folder, and why.
#pragma once

#include <string>

// "The file 'NAME' could not be saved in the folder 'FOLDER':" and the system's reason
// on a line of its own, in the selected language. The target is the file's path as
// UTF-8 text.
std::string SaveFailureText(const std::string& target, const std::string& reason);
