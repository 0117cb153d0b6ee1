/*
 * Runs one scene script on two threads: the script thread walks the parsed tree and puts records
 * in the ring, and the render thread takes them out in PopCmd and carries them out with Execute.
 * The ring links the two, so it is started before the thread and stopped when the tree ends.
 * Teardown stops, joins and only then deletes, because the thread reads the tree until it is
 * joined.
 */
#include "parser/cParser.h"

#include <cstdio>
#include <ctime>

#include "effects/cKeyFramer.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "parser/ScriptParse.h"
#include "parser/tree.h"

cParser::cParser(cScene* scene, const char* name)
    : ownerScene(scene), active(false), nextDrain(scene->frameTime + 10), drainMs(10), detached(false), tree(nullptr)
{
    util_SeedRandom(static_cast<unsigned>(time(nullptr)));
    active = Begin(name);
}

bool cParser::Begin(const char* name)
{
    char path[256];
    if (!name || !util_FormatPath(path, sizeof path, "%s%s", ownerScene->dataFolder, name)) return false;
    FILE* file = std::fopen(path, "rt");
    if (!file) return false;
    tree = ParseScript(file);
    if (!tree) return false;
    ring.Reset();
    ring.Start();
    return taskId.Start([this](Thread&) {
        tree->Execute(ring);
        ring.Stop();
    });
}

cParser::~cParser()
{
    active = false;
    ring.Stop();
    taskId.RequestStop();
    taskId.Join();
    delete tree;
}

// The script's on/off switch also runs or pauses every key-frame path.
void cParser::SetActive(bool on)
{
    active = on;
    for (int i = 0; i < ownerScene->keyFramerCount; ++i)
        if (cKeyFramer* framer = ownerScene->keyFramerSlots[i]) framer->active = on;
}

void cParser::SetSpeed(int ms)
{
    drainMs = ms;
}

bool cParser::PopCmd()
{
    if (ownerScene->frameTime < nextDrain) return false;
    // With drainMs at 10, a drain at frame time 1000 sets 1010, and calls before that return
    // false.
    nextDrain = ownerScene->frameTime + drainMs;
    // At most one ring of records: a script pushing records faster than they execute would
    // otherwise keep the render thread here for ever.
    for (int drained = 0; drained < CommandRing::kRecords; ++drained) {
        const scriptStack* record = ring.Pending();
        if (record == nullptr) break;
        int64_t result = 0;
        if (record->word[0] != '\0' && Execute(record->code, record->word, record->param[0], record->param[1],
                                               record->param[2], record->param[3], record->param[4], &result) != 0) {
            active = false;
            std::printf("script error\nunrecognized command: <%.*s>\n", static_cast<int>(scriptStack::kWordLength),
                        record->word);
            return false;
        }
        // Comes before the test of detached, so the record is completed even when its own command
        // destroyed the host.
        ring.Complete(static_cast<float>(result));
        if (detached) return true;
    }
    return true;
}
