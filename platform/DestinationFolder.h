// The folder that receives saved finds: made ready before the first file is saved, so
// that a missing folder is created and one that cannot take files is refused up front
// rather than by the first file.
#pragma once

#include <string>

enum class EDestinationState {
    READY,          // it exists (perhaps just created) and files can be made in it
    NOT_A_FOLDER,   // something else has that name
    NOT_CREATED,    // it was missing and could not be created
    NOT_WRITABLE,   // no files can be made in it (rights, a read-only file system)
};

// Creates the folder with its parents when it is missing and checks that files can be
// made in it. When the folder is not ready, `reason` gets the system's text.
EDestinationState PrepareDestinationFolder(const std::string& folder, std::string& reason);
