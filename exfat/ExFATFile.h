// A file of an exFAT volume: one read from its folder (its extents are its clusters, and
// a hole for the bytes past its valid data length) or one carved from the clusters.
#pragma once

#include "engine/DirEntry.h"

class CExFATFile : public CFSFile {};
