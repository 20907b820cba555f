#include "core/MusicTables.h"
