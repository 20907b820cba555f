/*
 * Produces the fixed-size table by value for getSoundDef to keep.
 */
#include "sounds/SoundTable.h"

SoundTable buildSoundTable()
{
    SoundTable table{};
    return table;
}
