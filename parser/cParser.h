// The scene's script host: parses a script file, runs it on its own thread and executes its
// scene statements on the render thread.
#pragma once

#include <cstdint>

#include "parser/CommandRing.h"
#include "platform/Thread.h"

class cScene;
class TreeNode;

class cParser {
public:
    // Reads, parses and starts the script named relative to the scene's data folder; stays
    // inactive when the file cannot be opened, the parse fails or the thread cannot start.
    cParser(cScene* scene, const char* name);
    // Stops the script thread cooperatively and joins it.
    ~cParser();
    cParser(const cParser&) = delete;
    cParser& operator=(const cParser&) = delete;

    void SetActive(bool on);
    void SetSpeed(int ms);
    // Render thread: executes the pending commands, at most one ring of them and at most once per
    // drainMs of scene time.
    bool PopCmd();
    // Whether the script thread still runs its tree: false once the tree has ended, failed a check
    // or was stopped, and for a host that never started.
    bool ScriptRunning() const { return ring.Running(); }
    // The command interpreter: 0 when the command was accepted, 1 when its word is unknown.
    int Execute(int code, const char* word, float a, float b, float c, float d, float e, int64_t* result);

    Thread taskId;
    cScene* ownerScene;
    bool active;
    int64_t nextDrain;
    int32_t drainMs;
    // Set by the scene when the host was destroyed by a command of its own drain: the drain stops
    // and the scene deletes the host once the drain has returned.
    bool detached;

private:
    bool Begin(const char* name);

    CommandRing ring;
    TreeNode* tree;
};
