// One parse of one script: from its file or text to the syntax tree the script thread runs.
#pragma once

#include <cstddef>
#include <cstdio>

class TreeNode;

// Parses the script read from file, which it closes. Returns the tree (the caller owns it) when
// the parse reached the end without an error, else null; errors are printed and left in
// scrErrors. Must not run while a script thread is running: the scanner, the parser and the
// symbol table are process-wide.
TreeNode* ParseScript(FILE* file);
// The same for a script held in memory (size bytes, NULs allowed).
TreeNode* ParseScriptText(const char* text, size_t size);
