// The --types option: a comma list of the catalog's row extensions, or "all".
#pragma once

#include <string>

#include "engine/FileTypes.h"

// The extension that names each row on the command line, in row order ("bmp", ..., "wav").
const char* RowOptionName(int row);

// Sets the selection row by row from text ("jpg,png", "all"). Names are matched without
// regard to case; "jpeg", "tiff" and "crw" are accepted as the rows that offer them.
// False with a one-line reason for an unknown or empty name.
bool ParseTypeList(const std::string& text, CTypeSelection& selection, std::string& error);

// "bmp, gif, jpg, ..." for help texts and error messages.
std::string KnownTypeNames();
