// Every public class and helper of the Vorasta engine.
#pragma once

#include "effects/cBloom.h"
#include "effects/cBlur.h"
#include "effects/cGlow.h"
#include "effects/cLightScatter.h"
#include "engine/FrameTiming.h"
#include "engine/SlotRegistry.h"
#include "engine/TexSlot.h"
#include "engine/Sound.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "engine/types.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "parser/cParser.h"
#include "platform/GLContext.h"
