#include "parser/ScriptParse.h"

#include "parser/grammar.tab.hpp"
#include "parser/scanner.h"
#include "parser/tree.h"

namespace {

// Leaves nothing of a parse in the scanner, however the parse ended: also when it gave up
// before the end of its file, or a fatal-error hook threw out of it.
struct ScannerSession {
    explicit ScannerSession(FILE* file) { ScannerOpen(file); }
    ~ScannerSession() { ScannerClose(); }
    ScannerSession(const ScannerSession&) = delete;
    ScannerSession& operator=(const ScannerSession&) = delete;
};

}  // namespace

TreeNode* ParseScript(FILE* file)
{
    scrErrors = 0;
    scrLineno = 1;
    // A definition cut short by an error must not leave its scope to the next script.
    curscope = nullptr;
    symTree = nullptr;
    {
        ScannerSession session(file);
        yyparse();
    }
    curscope = nullptr;
    TreeNode* tree = symTree;
    symTree = nullptr;
    if (scrErrors == 0) return tree;
    delete tree;
    return nullptr;
}

TreeNode* ParseScriptText(const char* text, size_t size)
{
    // Read-only stream: fmemopen takes a non-const buffer but never writes in mode "r".
    FILE* file = fmemopen(const_cast<char*>(text), size, "r");
    if (file == nullptr) return nullptr;
    return ParseScript(file);
}
