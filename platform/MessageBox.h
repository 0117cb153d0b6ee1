// A modal message to the user (camera errors), replaceable by tests.
#pragma once

using MessageBoxHook = void (*)(const char* title, const char* text);

// Shows the message, or prints it on standard output when no window system can show it.
void platform_MessageBox(const char* title, const char* text);

// Sends every later message to hook instead; null restores the real message box.
void platform_SetMessageBoxHook(MessageBoxHook hook);
