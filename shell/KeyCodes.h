// Translation of SDL scancodes to the Mac virtual key codes the scene's key bindings use.
#pragma once

// The virtual key code of the key at an SDL scancode (ANSI layout), or -1 for a key with none.
int shell_MacKeyCode(int scancode);
