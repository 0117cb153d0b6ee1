// The commands that hand a value back to the waiting script: load, delete, new and status.
#pragma once

#include <cstdint>

#include "parser/WordTable.h"

class cScene;

// The result of a load (code '2'), delete ('3'), new ('4') or status ('5') record; accepted is false
// for a name that names no resource and for a word that matches no list word.
int64_t ValueCommand(cScene& scene, int code, const words::Args& args, bool& accepted);
