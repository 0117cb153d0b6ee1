// One node of a parsed script's syntax tree, and the interpreter that walks it on the script thread.
#pragma once

#include <cstdint>

class CommandRing;
class SymDesc;
struct scriptStack;

enum NodeKind : int32_t {
    NK_SEQ = 0,
    NK_NOP = 1,
    NK_EXPR = 2,
    NK_PRINT = 3,
    NK_WHILE = 4,
    NK_IF = 5,
    NK_IFELSE = 6,
    NK_ERROR = 7,
    NK_SLEEP = 8,
    NK_OBJECT = 9,
    NK_DEFORM = 10,
    NK_SCENE = 11,
    NK_SKYBOX = 12,
    NK_FLARE = 13,
    NK_LIGHT = 14,
    NK_WATER = 15,
    NK_BLOOM = 16,
    NK_BLUR = 17,
    NK_SHADOW = 18,
    NK_CSG = 19,
    NK_GLOW = 20,
    NK_FLUIDE = 21,
    NK_KEYFR = 22,
    NK_LOAD = 23,
    NK_DELETE = 24,
    NK_NEW = 25,
    NK_TEXGFX = 26,
    NK_PARTICLE = 27,
    NK_RADIO = 28,
    NK_STATUS = 29,
    NK_SIN = 30,
    NK_COS = 31,
    NK_TAN = 32,
    NK_ASIN = 33,
    NK_ACOS = 34,
    NK_ATAN = 35,
    NK_SQRT = 36,
    NK_RANDOM = 37,
    NK_EQ = 38,
    NK_NE = 39,
    NK_GT = 40,
    NK_LT = 41,
    NK_GE = 42,
    NK_LE = 43,
    NK_ASSIGN = 44,
    NK_ADD = 45,
    NK_SUB = 46,
    NK_MUL = 47,
    NK_DIV = 48,
    NK_IDENT = 49,
    NK_NUM = 50,
    NK_NEG = 51,
    NK_TIME = 52,
    NK_LVALUE = 53,
    NK_INC = 54,
    NK_DEC = 55,
    NK_ADDTO = 56,
    NK_SUBFROM = 57,
    NK_DIVBY = 58,
    NK_MULBY = 59,
    NK_FOR = 60,
    NK_REM = 61,
    NK_REMFROM = 62,
    NK_INT = 63,
    NK_AND = 64,
    NK_OR = 65,
    NK_NOT = 66,
    NK_ARGLIST = 67,
    NK_CALL = 68,
    NK_EXIT = 69,
};

class TreeNode {
public:
    static constexpr int kChildren = 5;
    // Deepest nesting the interpreter's recursion may meet; the parser refuses deeper statements.
    static constexpr int kMaxDepth = 10000;

    explicit TreeNode(NodeKind kind, SymDesc* symbol = nullptr, TreeNode* c0 = nullptr,
                      TreeNode* c1 = nullptr, TreeNode* c2 = nullptr, TreeNode* c3 = nullptr,
                      TreeNode* c4 = nullptr);
    // Destroys the children (without recursion, so that long statement lists cannot exhaust
    // the stack); the symbol is not owned.
    ~TreeNode();
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    // Evaluates the node into val. A failed check stops the script through ring with a message.
    void Execute(CommandRing& ring);
    // Stores value into the variable or array element this target node names.
    void AssignValue(CommandRing& ring, float value);
    // The argument-count check of a call node: false, after printing why, on a mismatch.
    bool CheckFuncCall(int line) const;
    // Levels of recursion Execute needs for this subtree.
    int Depth() const { return depth; }

    NodeKind kind;
    float val = 0.0f;
    SymDesc* symbol;
    TreeNode* child[kChildren];

private:
    int ArgumentCount() const;
    void RunSequence(CommandRing& ring);
    void RunWhile(CommandRing& ring);
    void RunFor(CommandRing& ring);
    void RunIf(CommandRing& ring);
    void RunChildren(CommandRing& ring);
    void RunSleep(CommandRing& ring);
    void PushStatement(CommandRing& ring);
    void PushRequest(CommandRing& ring);
    void ReadVariable(CommandRing& ring);
    void Assign(CommandRing& ring);
    void Update(CommandRing& ring);
    void Binary(CommandRing& ring);
    void Unary(CommandRing& ring);
    void Random(CommandRing& ring);
    // Runs the index child and checks it against the symbol's array; false once the script stopped.
    bool ElementIndex(CommandRing& ring, int& index);
    bool Combine(CommandRing& ring, float left, float right, float& result) const;
    bool Compute(CommandRing& ring, float left, float right, float& result) const;
    bool FillWord(CommandRing& ring, scriptStack& record) const;

    int depth;
};
