// The question the save page asks before it replaces a file: the language file's text
// under IDS_FILE_OVERWRITE (or the English one) with the find's name, at most 259
// characters long.
#pragma once

#include <string>

std::string OverwriteQuestion(const std::string& name);
