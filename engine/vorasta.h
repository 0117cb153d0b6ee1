// Every public class and helper of the Vorasta engine.
#pragma once

#include "effects/EmitterRef.h"
#include "effects/cFlare.h"
#include "effects/cParticle.h"
#include "effects/cSkybox.h"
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
