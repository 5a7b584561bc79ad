// A file carved from a FAT volume: its content is the run of consecutive clusters that
// starts at the cluster where it was found (its one extent).
#pragma once

#include "engine/DirEntry.h"

class CFATFile : public CFSFile {};
