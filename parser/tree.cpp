/*
 * Runs a parsed script by walking its tree. A node picks its handler once, from its kind, when it
 * is built; Execute starts at the root, and the handlers call Expression or Statement on their
 * children. These calls pass through Evaluate, which asks the ring first, so stopping the ring
 * lets the rest of the walk fall through with zeros. Scene statements become records on the ring
 * for the render thread, and requests take its answer as their value.
 */
#include "parser/tree.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/util.h"
#include "parser/CommandRing.h"
#include "parser/SymTab.h"

namespace {

constexpr const char* kLogPrefix = "Vorasta 2.11";

// Reports a run-time error of the script and stops it; returns false for the caller to pass on.
bool Fail(CommandRing& ring, const char* fmt, ...) VORASTA_PRINTF(2, 3);
bool Fail(CommandRing& ring, const char* fmt, ...)
{
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    WriteLog("%s - script error\n%s", kLogPrefix, text);
    ring.Stop();
    return false;
}

// A value as a message shows it: a NaN without the sign that no script can give it on purpose.
double Shown(float value)
{
    return std::isnan(value) ? std::fabs(value) : value;
}

// Truncation toward zero; NaN and values beyond int stand for no integer and stop the script.
bool Truncate(CommandRing& ring, float value, int& out)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // upper test is strict because 2147483648 is exact as a float while 2147483647 is not; the
    // largest float let through is 2147483520.
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
        return Fail(ring, "%g does not convert to an integer", Shown(value));
    }
    out = util_FloatToInt(value);
    return true;
}

// The operations that always have a value, made from operator functors.
template <typename Op>
bool Exact(CommandRing&, float left, float right, float& result)
{
    result = static_cast<float>(Op{}(left, right));
    return true;
}

// "++" and "--" have no operand.
struct Increment {
    float operator()(float target, float) const { return target + 1.0f; }
};
struct Decrement {
    float operator()(float target, float) const { return target - 1.0f; }
};

// The remainder of the truncated operands, with the sign of the dividend.
bool Remainder(CommandRing& ring, float left, float right, float& result)
{
    int dividend = 0;
    int divisor = 0;
    if (!Truncate(ring, left, dividend) || !Truncate(ring, right, divisor)) return false;
    // Tested after truncation, so a divisor of 0.5 counts as zero. Operands of -7.9 and 3 become
    // -7 and 3 and leave -1.
    if (divisor == 0) return Fail(ring, "remainder of %d by zero", dividend);
    // In 64 bits, where the lowest int divided by -1 does not overflow.
    result = static_cast<float>(int64_t{dividend} % divisor);
    return true;
}

bool DivideBy(CommandRing& ring, float target, float divisor, float& result)
{
    if (divisor == 0.0f) return Fail(ring, "'/=' by zero");
    result = target / divisor;
    return true;
}

// "&&" and the double bar test the truncated operands.
template <typename Op>
bool Logical(CommandRing& ring, float left, float right, float& result)
{
    // 0.9 truncates to 0 and counts as false here, whereas IsTrue takes it as true in a condition.
    int a = 0;
    int b = 0;
    if (!Truncate(ring, left, a) || !Truncate(ring, right, b)) return false;
    result = Op{}(a != 0, b != 0);
    return true;
}

bool IsTrue(float value)
{
    return value != 0.0f;
}

// Maps a node kind to the code that cParser::Execute switches on. Every kind that HandlerFor gives
// to PushStatement or PushRequest needs a case here, so a new command has to be added in all three
// places.
uint8_t CommandCode(NodeKind kind)
{
    switch (kind) {
    case NK_SCENE:
        return CMD_SCENE;
    case NK_OBJECT:
        return CMD_OBJECT;
    case NK_TEXGFX:
        return CMD_TEXGFX;
    case NK_WATER:
        return CMD_WATER;
    case NK_PARTICLE:
        return CMD_PARTICLE;
    case NK_FLARE:
        return CMD_FLARE;
    case NK_LIGHT:
        return CMD_LIGHT;
    case NK_SKYBOX:
        return CMD_SKYBOX;
    case NK_KEYFR:
        return CMD_KEYFR;
    case NK_DEFORM:
        return CMD_DEFORM;
    case NK_RADIO:
        return CMD_RADIO;
    case NK_BLOOM:
        return CMD_BLOOM;
    case NK_BLUR:
        return CMD_BLUR;
    case NK_SHADOW:
        return CMD_SHADOW;
    case NK_CSG:
        return CMD_CSG;
    case NK_FLUIDE:
        return CMD_FLUIDE;
    case NK_GLOW:
        return CMD_GLOW;
    case NK_LOAD:
        return CMD_LOAD;
    case NK_DELETE:
        return CMD_DELETE;
    case NK_NEW:
        return CMD_NEW;
    case NK_STATUS:
        return CMD_STATUS;
    default:
        return SLOT_DONE;
    }
}

}  // namespace

// Wraps a member function in a plain function of the Handler type. The method is a template
// argument, so one pointer per node holds the choice made by HandlerFor.
template <float (TreeNode::*Method)(CommandRing&)>
float TreeNode::Invoke(TreeNode& node, CommandRing& ring)
{
    return (node.*Method)(ring);
}

float TreeNode::Evaluate(TreeNode& node, CommandRing& ring, Handler handler)
{
    // A node of a stopped script does nothing and yields 0.
    if (!ring.Running()) return node.val = 0.0f;
    return handler(node, ring);
}

float TreeNode::Evaluate(TreeNode& node, CommandRing& ring)
{
    return Evaluate(node, ring, node.run);
}

// The kinds named here get the same handlers as in HandlerFor, called directly instead of through
// node.run. If one of them changes its handler, change both places; the same goes for Statement.
float TreeNode::Expression(TreeNode& node, CommandRing& ring)
{
    switch (node.kind) {
    case NK_NUM:
        return Evaluate(node, ring, Invoke<&TreeNode::Keep>);
    case NK_IDENT:
    case NK_LVALUE:
        return Evaluate(node, ring, Invoke<&TreeNode::ReadVariable>);
    default:
        return Evaluate(node, ring);
    }
}

float TreeNode::Statement(TreeNode& node, CommandRing& ring)
{
    switch (node.kind) {
    case NK_EXPR:
        return Evaluate(node, ring, Invoke<&TreeNode::RunFirst>);
    case NK_NOP:
        return Evaluate(node, ring, Invoke<&TreeNode::Keep>);
    default:
        return Evaluate(node, ring);
    }
}

TreeNode::Handler TreeNode::HandlerFor(NodeKind kind)
{
    switch (kind) {
    case NK_SEQ:
        return Invoke<&TreeNode::RunSequence>;
    case NK_NOP:
    case NK_ERROR:
    case NK_NUM:
    case NK_PRINT:
        return Invoke<&TreeNode::Keep>;
    case NK_EXPR:
    case NK_CALL:
        return Invoke<&TreeNode::RunFirst>;
    case NK_ARGLIST:
        return Invoke<&TreeNode::RunChildren>;
    case NK_WHILE:
        return Invoke<&TreeNode::RunWhile>;
    case NK_FOR:
        return Invoke<&TreeNode::RunFor>;
    case NK_IF:
    case NK_IFELSE:
        return Invoke<&TreeNode::RunIf>;
    case NK_SLEEP:
        return Invoke<&TreeNode::RunSleep>;
    case NK_EXIT:
        return Invoke<&TreeNode::RunExit>;
    case NK_OBJECT:
    case NK_DEFORM:
    case NK_SCENE:
    case NK_SKYBOX:
    case NK_FLARE:
    case NK_LIGHT:
    case NK_WATER:
    case NK_BLOOM:
    case NK_BLUR:
    case NK_SHADOW:
    case NK_CSG:
    case NK_GLOW:
    case NK_FLUIDE:
    case NK_KEYFR:
    case NK_TEXGFX:
    case NK_PARTICLE:
    case NK_RADIO:
        return Invoke<&TreeNode::PushStatement>;
    case NK_LOAD:
    case NK_DELETE:
    case NK_NEW:
    case NK_STATUS:
        return Invoke<&TreeNode::PushRequest>;
    case NK_SIN:
    case NK_COS:
    case NK_TAN:
    case NK_ASIN:
    case NK_ACOS:
    case NK_ATAN:
    case NK_SQRT:
    case NK_NEG:
    case NK_NOT:
    case NK_INT:
        return Invoke<&TreeNode::Unary>;
    case NK_RANDOM:
        return Invoke<&TreeNode::Random>;
    case NK_EQ:
        return Invoke<&TreeNode::Binary<Exact<std::equal_to<float>>>>;
    case NK_NE:
        return Invoke<&TreeNode::Binary<Exact<std::not_equal_to<float>>>>;
    case NK_GT:
        return Invoke<&TreeNode::Binary<Exact<std::greater<float>>>>;
    case NK_LT:
        return Invoke<&TreeNode::Binary<Exact<std::less<float>>>>;
    case NK_GE:
        return Invoke<&TreeNode::Binary<Exact<std::greater_equal<float>>>>;
    case NK_LE:
        return Invoke<&TreeNode::Binary<Exact<std::less_equal<float>>>>;
    case NK_ADD:
        return Invoke<&TreeNode::Binary<Exact<std::plus<float>>>>;
    case NK_SUB:
        return Invoke<&TreeNode::Binary<Exact<std::minus<float>>>>;
    case NK_MUL:
        return Invoke<&TreeNode::Binary<Exact<std::multiplies<float>>>>;
    // Division by zero gives infinity or NaN and the script goes on; DivideBy and Remainder stop
    // it instead.
    case NK_DIV:
        return Invoke<&TreeNode::Binary<Exact<std::divides<float>>>>;
    case NK_REM:
        return Invoke<&TreeNode::Binary<Remainder>>;
    case NK_AND:
        return Invoke<&TreeNode::Binary<Logical<std::logical_and<bool>>>>;
    case NK_OR:
        return Invoke<&TreeNode::Binary<Logical<std::logical_or<bool>>>>;
    case NK_TIME:
        return Invoke<&TreeNode::ReadClock>;
    case NK_IDENT:
    case NK_LVALUE:
        return Invoke<&TreeNode::ReadVariable>;
    case NK_ASSIGN:
        return Invoke<&TreeNode::Assign>;
    case NK_INC:
        return Invoke<&TreeNode::Update<Exact<Increment>>>;
    case NK_DEC:
        return Invoke<&TreeNode::Update<Exact<Decrement>>>;
    case NK_ADDTO:
        return Invoke<&TreeNode::Update<Exact<std::plus<float>>>>;
    case NK_SUBFROM:
        return Invoke<&TreeNode::Update<Exact<std::minus<float>>>>;
    case NK_MULBY:
        return Invoke<&TreeNode::Update<Exact<std::multiplies<float>>>>;
    case NK_DIVBY:
        return Invoke<&TreeNode::Update<DivideBy>>;
    case NK_REMFROM:
        return Invoke<&TreeNode::Update<Remainder>>;
    }
    return Invoke<&TreeNode::Keep>;
}

// The node owns its children, so a child may have only one parent; the destructor would otherwise
// delete it twice. The symbol is not deleted with the node.
TreeNode::TreeNode(NodeKind kind, SymDesc* symbol, TreeNode* c0, TreeNode* c1, TreeNode* c2, TreeNode* c3, TreeNode* c4)
    : kind(kind), symbol(symbol), child{c0, c1, c2, c3, c4}, run(HandlerFor(kind))
{
    int deepest = 0;
    for (const TreeNode* node : child) {
        if (node != nullptr) deepest = std::max(deepest, node->depth);
    }
    depth = deepest + 1;
    // Each longer list holds the shorter one in c0, which adds no level. With three statements of
    // depth 1 the first list node has depth 2, and the second has max(2, 1 + 1) = 2 instead of 3.
    if (kind == NK_SEQ && c0 != nullptr && c0->kind == NK_SEQ) {
        // A statement list runs its earlier statements from its own level (RunSequence).
        depth = std::max(c0->depth, (c1 != nullptr ? c1->depth : 0) + 1);
        listStart = c0->listStart;
        // The forward link lets RunSequence go from the first list node to the longest. It holds
        // one successor, so a list may be extended only once.
        c0->listNext = this;
    }
}

// Takes the tree apart with a stack of its own instead of recursion, since a long script is a deep
// chain of list nodes. A node's child pointers are cleared before it is deleted, so its own
// destructor finds nothing to do.
TreeNode::~TreeNode()
{
    std::vector<TreeNode*> doomed;
    for (TreeNode*& node : child) {
        if (node != nullptr) doomed.push_back(node);
        node = nullptr;
    }
    while (!doomed.empty()) {
        TreeNode* node = doomed.back();
        doomed.pop_back();
        for (TreeNode*& grandchild : node->child) {
            if (grandchild != nullptr) doomed.push_back(grandchild);
            grandchild = nullptr;
        }
        delete node;
    }
}

void TreeNode::Execute(CommandRing& ring)
{
    Statement(*this, ring);
}

float TreeNode::Keep(CommandRing&)
{
    return val;
}

float TreeNode::RunSequence(CommandRing& ring)
{
    // The list so far hangs off c0, one node per statement: following the links from its first
    // node up to this one keeps a long script off the script thread's stack.
    if (listStart->child[0] != nullptr) Statement(*listStart->child[0], ring);
    // For s1; s2; s3 the first list node holds s1 and s2 and the next holds s3 in child[1], so s1
    // has run above and the loop runs s2, then s3.
    for (TreeNode* link = listStart;; link = link->listNext) {
        if (link->child[1] != nullptr) Statement(*link->child[1], ring);
        if (link == this) return val;
    }
}

float TreeNode::RunFirst(CommandRing& ring)
{
    if (child[0] != nullptr) Evaluate(*child[0], ring);
    return val;
}

float TreeNode::RunChildren(CommandRing& ring)
{
    for (TreeNode* node : child) {
        if (node != nullptr) Expression(*node, ring);
    }
    return val;
}

float TreeNode::RunWhile(CommandRing& ring)
{
    // A stopped script evaluates its condition to 0, which ends the loop.
    while (IsTrue(Expression(*child[0], ring))) Statement(*child[1], ring);
    return val;
}

// The children are start, condition, step and body, but the body runs before the step, so child[3]
// comes ahead of child[2].
float TreeNode::RunFor(CommandRing& ring)
{
    Expression(*child[0], ring);
    while (IsTrue(Expression(*child[1], ring))) {
        Statement(*child[3], ring);
        Expression(*child[2], ring);
    }
    return val;
}

float TreeNode::RunIf(CommandRing& ring)
{
    if (IsTrue(Expression(*child[0], ring))) {
        Statement(*child[1], ring);
    } else if (kind == NK_IFELSE) {
        Statement(*child[2], ring);
    }
    return val;
}

float TreeNode::RunSleep(CommandRing& ring)
{
    const float duration = Expression(*child[0], ring);
    int ms = 0;
    // A stopped script yields a duration of 0, which must not lead to a pause, so the ring is
    // asked again. Fractions are dropped: 2.7 pauses with 2.
    if (ring.Running() && Truncate(ring, duration, ms)) ring.Pause(ms);
    return val;
}

[[noreturn]] float TreeNode::RunExit(CommandRing&)
{
    // On the script thread: no static destructors may run beside the render thread.
    std::fflush(nullptr);
    // _Exit ends the whole process, not just the script, and need not flush the streams, hence the
    // fflush before it.
    std::_Exit(0);
}

bool TreeNode::FillWord(CommandRing& ring, scriptStack& record) const
{
    if (record.SetWord(symbol->ident)) return true;
    return Fail(ring, "'%.32s...' is longer than %zu characters", symbol->ident, scriptStack::kWordLength);
}

// Evaluates the children from left to right into the record; a param without a child stays 0. No
// answer is used, so the statement's own value is 0.
float TreeNode::PushStatement(CommandRing& ring)
{
    scriptStack record{};
    for (int i = 0; i < kChildren; ++i) {
        if (child[i] != nullptr) record.param[i] = Expression(*child[i], ring);
    }
    val = 0.0f;
    // An argument may have stopped the script, and then its zeros must not reach the scene as a
    // command.
    if (!ring.Running() || !FillWord(ring, record)) return val;
    record.code = CommandCode(kind);
    ring.PushCmd(record, false);
    return val;
}

float TreeNode::PushRequest(CommandRing& ring)
{
    scriptStack record{};
    // A first argument left out is sent as -1, so it can be told from a 0 in the script; a missing
    // second one is 0.
    record.param[0] = -1.0f;
    for (int i = 0; i < 2; ++i) {
        if (child[i] != nullptr) record.param[i] = Expression(*child[i], ring);
    }
    if (!ring.Running() || !FillWord(ring, record)) return val;
    record.code = CommandCode(kind);
    return val = static_cast<float>(ring.PushCmd(record, true));
}

float TreeNode::ReadClock(CommandRing&)
{
    return val = static_cast<float>(GetTickCount());
}

bool TreeNode::ElementIndex(CommandRing& ring, int& index)
{
    if (child[0] == nullptr) return Fail(ring, "array '%s' used without an index", symbol->ident);
    const float at = Expression(*child[0], ring);
    if (!ring.Running()) return false;
    // Tested as a float before the conversion, so NaN and huge values fail as well. With 4
    // elements, 3.9 gives element 3, while 4 and -0.5 stop the script.
    if (!(at >= 0.0f && at < static_cast<float>(symbol->arrsize))) {
        return Fail(ring, "index %g outside array '%s' of %d elements", Shown(at), symbol->ident, symbol->arrsize);
    }
    index = util_FloatToInt(at);
    return true;
}

float TreeNode::ReadVariable(CommandRing& ring)
{
    // A symbol without storage ignores an index written after it, unevaluated.
    if (!symbol->arr) return val = symbol->GetValue();
    return ReadElement(ring);
}

float TreeNode::ReadElement(CommandRing& ring)
{
    int index = 0;
    if (ElementIndex(ring, index)) val = symbol->arr[index];
    return val;
}

void TreeNode::AssignValue(CommandRing& ring, float value)
{
    Store(ring, value);
}

void TreeNode::Store(CommandRing& ring, float value)
{
    // A stopped script changes no variable: the value at hand may be one of the zeros that
    // Evaluate returns after a stop.
    if (!ring.Running()) return;
    if (symbol->arr) return StoreElement(ring, value);
    symbol->SetValue(value);
    val = value;
}

void TreeNode::StoreElement(CommandRing& ring, float value)
{
    int index = 0;
    if (!ElementIndex(ring, index)) return;
    symbol->arr[index] = value;
    val = value;
}

float TreeNode::Assign(CommandRing& ring)
{
    // The right side comes first, so a variable it changes already has its new value when Store
    // evaluates an array index on the left.
    const float value = Expression(*child[1], ring);
    child[0]->Store(ring, value);
    return val = value;
}

template <TreeNode::Operation Op>
float TreeNode::Update(CommandRing& ring)
{
    TreeNode& target = *child[0];
    const float current = Expression(target, ring);
    const float operand = child[1] != nullptr ? Expression(*child[1], ring) : 0.0f;
    float result = 0.0f;
    if (!ring.Running() || !Op(ring, current, operand, result)) return val;
    target.Store(ring, result);
    // The node yields the updated value, for "++" and "--" too. NK_REMFROM with 4 on a variable
    // holding 7 stores and yields 3.
    return val = result;
}

template <TreeNode::Operation Op>
float TreeNode::Binary(CommandRing& ring)
{
    // Both operands always, also for the logical operators.
    const float left = Expression(*child[0], ring);
    const float right = Expression(*child[1], ring);
    float result = 0.0f;
    if (ring.Running() && Op(ring, left, right, result)) val = result;
    return val;
}

// An operand outside a function's domain, such as 2 for the arcsine, gives NaN and the script goes
// on. Only NK_NOT and NK_INT can stop it, when the operand does not convert to an integer.
float TreeNode::Unary(CommandRing& ring)
{
    const float operand = Expression(*child[0], ring);
    if (!ring.Running()) return val;
    const double wide = operand;
    int truncated = 0;
    switch (kind) {
    case NK_SIN:
        val = static_cast<float>(std::sin(wide));
        break;
    case NK_COS:
        val = static_cast<float>(std::cos(wide));
        break;
    case NK_TAN:
        val = static_cast<float>(std::tan(wide));
        break;
    case NK_ASIN:
        val = static_cast<float>(std::asin(wide));
        break;
    case NK_ACOS:
        val = static_cast<float>(std::acos(wide));
        break;
    case NK_ATAN:
        val = static_cast<float>(std::atan(wide));
        break;
    case NK_SQRT:
        val = std::sqrt(operand);
        break;
    case NK_NEG:
        val = -operand;
        break;
    case NK_NOT:
        if (Truncate(ring, operand, truncated)) val = truncated == 0;
        break;
    case NK_INT:
        if (Truncate(ring, operand, truncated)) val = static_cast<float>(truncated);
        break;
    default:
        break;
    }
    return val;
}

float TreeNode::Random(CommandRing& ring)
{
    // Scales by 2 to the power -31: a draw of 1073741824 gives 0.5.
    if (child[0] == nullptr) return val = static_cast<float>(util_Random()) * 0x1p-31f;
    const float lowBound = Expression(*child[0], ring);
    const float highBound = Expression(*child[1], ring);
    int low = 0;
    int high = 0;
    if (!ring.Running() || !Truncate(ring, lowBound, low) || !Truncate(ring, highBound, high)) {
        return val;
    }
    // A high bound below the low one is a negative divisor, as it always was; only 0 is empty.
    const int64_t divisor = int64_t{high} - low + 1;
    // Both bounds belong to the range, and 64 bits hold even the widest one. The divisor is 0 just
    // when high is low - 1, as in rnd(5, 4).
    if (divisor == 0) {
        Fail(ring, "rnd(%d, %d) has an empty range", low, high);
        return val;
    }
    // For rnd(3, 8) the divisor is 6, so a draw of 20 leaves 2 and gives 5.
    return val = static_cast<float>(low + util_Random() % divisor);
}

// Counts from the shape of the tree without evaluating anything. Three arguments form
// NK_ARGLIST(first, NK_ARGLIST(second, third)): the count starts at 1 for the last argument and
// each of the two list nodes adds one.
int TreeNode::ArgumentCount() const
{
    const TreeNode* list = child[0];
    if (list == nullptr || list->kind == NK_NOP) return 0;
    int count = 1;
    for (; list != nullptr && list->kind == NK_ARGLIST; list = list->child[1]) ++count;
    return count;
}

// Compares the call with the symbol's parameter list and logs a mismatch. It has no ring and stops
// nothing, so the caller has to act on false.
bool TreeNode::CheckFuncCall(int line) const
{
    const int given = ArgumentCount();
    const int expected = static_cast<int>(symbol->params.size());
    if (given == expected) return true;
    char text[264];
    std::snprintf(text, sizeof text,
                  "script error\nline %d\nwrong number of arguments in call to '%s' (%d instead "
                  "of %d)",
                  line, symbol->ident, given, expected);
    WriteLog("%s - %s", kLogPrefix, text);
    return false;
}
