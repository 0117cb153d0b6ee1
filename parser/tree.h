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

    explicit TreeNode(NodeKind kind, SymDesc* symbol = nullptr, TreeNode* c0 = nullptr, TreeNode* c1 = nullptr,
                      TreeNode* c2 = nullptr, TreeNode* c3 = nullptr, TreeNode* c4 = nullptr);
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

    // Fixed at construction, which picks the node's evaluation from it.
    const NodeKind kind;
    float val = 0.0f;
    SymDesc* symbol;
    TreeNode* child[kChildren];

private:
    // The evaluation of one kind; leaves the result in val and returns it.
    using Handler = float (*)(TreeNode& node, CommandRing& ring);
    // Computes a op b into result; false, after stopping the script, when there is no result.
    using Operation = bool (*)(CommandRing& ring, float a, float b, float& result);

    static Handler HandlerFor(NodeKind kind);
    // The handler that runs Method. Flattened: with the evaluation of its children's commonest
    // kinds inlined, each handler is the one function a node calls.
    template <float (TreeNode::*Method)(CommandRing&)>
    [[gnu::flatten]] static float Invoke(TreeNode& node, CommandRing& ring);
    // The stop check every node makes before it runs, then handler: the node's own, or the same
    // function known from the node's kind, which can then be inlined.
    static inline float Evaluate(TreeNode& node, CommandRing& ring, Handler handler);
    static inline float Evaluate(TreeNode& node, CommandRing& ring);
    // Evaluate for a child that is an expression, with numbers and variables inlined.
    static inline float Expression(TreeNode& node, CommandRing& ring);
    // Evaluate for a child that is a statement, with expression and empty statements inlined.
    static inline float Statement(TreeNode& node, CommandRing& ring);

    // The handlers' bodies; inline, as tree.cpp is their only user, so that Invoke can take them in.
    inline float Keep(CommandRing& ring);
    inline float RunSequence(CommandRing& ring);
    inline float RunFirst(CommandRing& ring);
    inline float RunChildren(CommandRing& ring);
    inline float RunWhile(CommandRing& ring);
    inline float RunFor(CommandRing& ring);
    inline float RunIf(CommandRing& ring);
    inline float RunSleep(CommandRing& ring);
    [[noreturn]] inline float RunExit(CommandRing& ring);
    inline float PushStatement(CommandRing& ring);
    inline float PushRequest(CommandRing& ring);
    inline float ReadClock(CommandRing& ring);
    inline float ReadVariable(CommandRing& ring);
    inline float Assign(CommandRing& ring);
    template <Operation Op>
    inline float Update(CommandRing& ring);
    template <Operation Op>
    inline float Binary(CommandRing& ring);
    inline float Unary(CommandRing& ring);
    inline float Random(CommandRing& ring);
    // The store rule of AssignValue.
    inline void Store(CommandRing& ring, float value);
    // The array paths of ReadVariable and Store, out of line to keep the plain variable's short.
    float ReadElement(CommandRing& ring);
    void StoreElement(CommandRing& ring, float value);

    int ArgumentCount() const;
    // Runs the index child and checks it against the symbol's array; false once the script stopped.
    bool ElementIndex(CommandRing& ring, int& index);
    bool FillWord(CommandRing& ring, scriptStack& record) const;

    Handler run;
    int depth;
    // A statement list is a chain of NK_SEQ nodes through c0: listStart is the chain's first
    // node, listNext the node whose c0 this one is (null at the top).
    TreeNode* listStart = this;
    TreeNode* listNext = nullptr;
};
