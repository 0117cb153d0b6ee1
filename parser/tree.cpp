#include "parser/tree.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/util.h"
#include "parser/CommandRing.h"
#include "parser/SymTab.h"

namespace {

constexpr const char* kLogPrefix = "Vorasta 2.11";

// Statements of the statement lists being run, innermost list last; see RunSequence.
thread_local std::vector<TreeNode*> pendingStatements;

// Reports a run-time error of the script and stops it; returns false for the caller to pass on.
bool Fail(CommandRing& ring, const char* fmt, ...) VORASTA_PRINTF(2, 3);
bool Fail(CommandRing& ring, const char* fmt, ...) {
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
double Shown(float value) { return std::isnan(value) ? std::fabs(value) : value; }

// Truncation toward zero; NaN and values beyond int stand for no integer and stop the script.
bool Truncate(CommandRing& ring, float value, int& out) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
        return Fail(ring, "%g does not convert to an integer", Shown(value));
    }
    out = util_FloatToInt(value);
    return true;
}

// The remainder of the truncated operands, with the sign of the dividend.
bool Remainder(CommandRing& ring, float left, float right, float& result) {
    int dividend = 0;
    int divisor = 0;
    if (!Truncate(ring, left, dividend) || !Truncate(ring, right, divisor)) return false;
    if (divisor == 0) return Fail(ring, "remainder of %d by zero", dividend);
    // In 64 bits, where the lowest int divided by -1 does not overflow.
    result = static_cast<float>(int64_t{dividend} % divisor);
    return true;
}

bool IsTrue(float value) { return value != 0.0f; }

uint8_t CommandCode(NodeKind kind) {
    switch (kind) {
        case NK_SCENE: return CMD_SCENE;
        case NK_OBJECT: return CMD_OBJECT;
        case NK_TEXGFX: return CMD_TEXGFX;
        case NK_WATER: return CMD_WATER;
        case NK_PARTICLE: return CMD_PARTICLE;
        case NK_FLARE: return CMD_FLARE;
        case NK_LIGHT: return CMD_LIGHT;
        case NK_SKYBOX: return CMD_SKYBOX;
        case NK_KEYFR: return CMD_KEYFR;
        case NK_DEFORM: return CMD_DEFORM;
        case NK_RADIO: return CMD_RADIO;
        case NK_BLOOM: return CMD_BLOOM;
        case NK_BLUR: return CMD_BLUR;
        case NK_SHADOW: return CMD_SHADOW;
        case NK_CSG: return CMD_CSG;
        case NK_FLUIDE: return CMD_FLUIDE;
        case NK_GLOW: return CMD_GLOW;
        case NK_LOAD: return CMD_LOAD;
        case NK_DELETE: return CMD_DELETE;
        case NK_NEW: return CMD_NEW;
        case NK_STATUS: return CMD_STATUS;
        default: return SLOT_DONE;
    }
}

}  // namespace

TreeNode::TreeNode(NodeKind kind, SymDesc* symbol, TreeNode* c0, TreeNode* c1, TreeNode* c2,
                   TreeNode* c3, TreeNode* c4)
    : kind(kind), symbol(symbol), child{c0, c1, c2, c3, c4} {
    int deepest = 0;
    for (const TreeNode* node : child) {
        if (node != nullptr) deepest = std::max(deepest, node->depth);
    }
    depth = deepest + 1;
    // A statement list runs its earlier statements from its own level (RunSequence).
    if (kind == NK_SEQ && c0 != nullptr && c0->kind == NK_SEQ) {
        depth = std::max(c0->depth, (c1 != nullptr ? c1->depth : 0) + 1);
    }
}

TreeNode::~TreeNode() {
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

void TreeNode::Execute(CommandRing& ring) {
    if (!ring.Running()) {
        val = 0.0f;
        return;
    }
    switch (kind) {
        case NK_SEQ: RunSequence(ring); break;
        case NK_NOP:
        case NK_ERROR:
        case NK_NUM:
        case NK_PRINT: break;
        case NK_EXPR:
        case NK_ARGLIST:
        case NK_CALL: RunChildren(ring); break;
        case NK_WHILE: RunWhile(ring); break;
        case NK_FOR: RunFor(ring); break;
        case NK_IF:
        case NK_IFELSE: RunIf(ring); break;
        case NK_SLEEP: RunSleep(ring); break;
        case NK_EXIT:
            // On the script thread: no static destructors may run beside the render thread.
            std::fflush(nullptr);
            std::_Exit(0);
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
        case NK_RADIO: PushStatement(ring); break;
        case NK_LOAD:
        case NK_DELETE:
        case NK_NEW:
        case NK_STATUS: PushRequest(ring); break;
        case NK_SIN:
        case NK_COS:
        case NK_TAN:
        case NK_ASIN:
        case NK_ACOS:
        case NK_ATAN:
        case NK_SQRT:
        case NK_NEG:
        case NK_NOT:
        case NK_INT: Unary(ring); break;
        case NK_RANDOM: Random(ring); break;
        case NK_EQ:
        case NK_NE:
        case NK_GT:
        case NK_LT:
        case NK_GE:
        case NK_LE:
        case NK_ADD:
        case NK_SUB:
        case NK_MUL:
        case NK_DIV:
        case NK_REM:
        case NK_AND:
        case NK_OR: Binary(ring); break;
        case NK_TIME: val = static_cast<float>(GetTickCount()); break;
        case NK_IDENT:
        case NK_LVALUE: ReadVariable(ring); break;
        case NK_ASSIGN: Assign(ring); break;
        case NK_INC:
        case NK_DEC:
        case NK_ADDTO:
        case NK_SUBFROM:
        case NK_DIVBY:
        case NK_MULBY:
        case NK_REMFROM: Update(ring); break;
    }
}

void TreeNode::RunSequence(CommandRing& ring) {
    // The list so far hangs off c0, one level per statement: walking that chain in a loop keeps
    // a long script off the script thread's stack. Nested lists share the scratch stack above
    // the entries of the lists that contain them.
    std::vector<TreeNode*>& pending = pendingStatements;
    const size_t base = pending.size();
    TreeNode* first = this;
    while (first != nullptr && first->kind == NK_SEQ) {
        pending.push_back(first->child[1]);
        first = first->child[0];
    }
    if (first != nullptr) first->Execute(ring);
    while (pending.size() > base) {
        TreeNode* statement = pending.back();
        pending.pop_back();
        if (statement != nullptr) statement->Execute(ring);
    }
}

void TreeNode::RunChildren(CommandRing& ring) {
    for (TreeNode* node : child) {
        if (node != nullptr) node->Execute(ring);
    }
}

void TreeNode::RunWhile(CommandRing& ring) {
    // A stopped script evaluates its condition to 0, which ends the loop.
    child[0]->Execute(ring);
    while (IsTrue(child[0]->val)) {
        child[1]->Execute(ring);
        child[0]->Execute(ring);
    }
}

void TreeNode::RunFor(CommandRing& ring) {
    child[0]->Execute(ring);
    child[1]->Execute(ring);
    while (IsTrue(child[1]->val)) {
        child[3]->Execute(ring);
        child[2]->Execute(ring);
        child[1]->Execute(ring);
    }
}

void TreeNode::RunIf(CommandRing& ring) {
    child[0]->Execute(ring);
    if (IsTrue(child[0]->val)) {
        child[1]->Execute(ring);
    } else if (kind == NK_IFELSE) {
        child[2]->Execute(ring);
    }
}

void TreeNode::RunSleep(CommandRing& ring) {
    child[0]->Execute(ring);
    int ms = 0;
    if (ring.Running() && Truncate(ring, child[0]->val, ms)) ring.Pause(ms);
}

bool TreeNode::FillWord(CommandRing& ring, scriptStack& record) const {
    if (record.SetWord(symbol->ident)) return true;
    return Fail(ring, "'%.32s...' is longer than %zu characters", symbol->ident,
                scriptStack::kWordLength);
}

void TreeNode::PushStatement(CommandRing& ring) {
    scriptStack record{};
    for (int i = 0; i < kChildren; ++i) {
        if (child[i] == nullptr) continue;
        child[i]->Execute(ring);
        record.param[i] = child[i]->val;
    }
    val = 0.0f;
    if (!ring.Running() || !FillWord(ring, record)) return;
    record.code = CommandCode(kind);
    ring.PushCmd(record, false);
}

void TreeNode::PushRequest(CommandRing& ring) {
    scriptStack record{};
    record.param[0] = -1.0f;
    for (int i = 0; i < 2; ++i) {
        if (child[i] == nullptr) continue;
        child[i]->Execute(ring);
        record.param[i] = child[i]->val;
    }
    if (!ring.Running() || !FillWord(ring, record)) return;
    record.code = CommandCode(kind);
    val = static_cast<float>(ring.PushCmd(record, true));
}

bool TreeNode::ElementIndex(CommandRing& ring, int& index) {
    if (child[0] == nullptr) return Fail(ring, "array '%s' used without an index", symbol->ident);
    child[0]->Execute(ring);
    if (!ring.Running()) return false;
    float at = child[0]->val;
    if (!(at >= 0.0f && at < static_cast<float>(symbol->arrsize))) {
        return Fail(ring, "index %g outside array '%s' of %d elements", Shown(at), symbol->ident,
                    symbol->arrsize);
    }
    index = util_FloatToInt(at);
    return true;
}

void TreeNode::ReadVariable(CommandRing& ring) {
    // A symbol without storage ignores an index written after it, unevaluated.
    if (!symbol->arr) {
        val = symbol->GetValue();
        return;
    }
    int index = 0;
    if (ElementIndex(ring, index)) val = symbol->arr[index];
}

void TreeNode::AssignValue(CommandRing& ring, float value) {
    if (!ring.Running()) return;
    if (!symbol->arr) {
        symbol->SetValue(value);
        val = value;
        return;
    }
    int index = 0;
    if (!ElementIndex(ring, index)) return;
    symbol->arr[index] = value;
    val = value;
}

void TreeNode::Assign(CommandRing& ring) {
    child[1]->Execute(ring);
    child[0]->AssignValue(ring, child[1]->val);
    val = child[1]->val;
}

bool TreeNode::Combine(CommandRing& ring, float target, float value, float& result) const {
    switch (kind) {
        case NK_INC: result = target + 1.0f; return true;
        case NK_DEC: result = target - 1.0f; return true;
        case NK_ADDTO: result = target + value; return true;
        case NK_SUBFROM: result = target - value; return true;
        case NK_MULBY: result = target * value; return true;
        case NK_DIVBY:
            if (value == 0.0f) return Fail(ring, "'/=' by zero");
            result = target / value;
            return true;
        case NK_REMFROM: return Remainder(ring, target, value, result);
        default: return false;
    }
}

void TreeNode::Update(CommandRing& ring) {
    TreeNode* target = child[0];
    target->Execute(ring);
    if (child[1] != nullptr) child[1]->Execute(ring);
    if (!ring.Running()) return;
    float result = 0.0f;
    if (!Combine(ring, target->val, child[1] != nullptr ? child[1]->val : 0.0f, result)) return;
    target->AssignValue(ring, result);
    val = result;
}

bool TreeNode::Compute(CommandRing& ring, float left, float right, float& result) const {
    int a = 0;
    int b = 0;
    switch (kind) {
        case NK_EQ: result = left == right; return true;
        case NK_NE: result = left != right; return true;
        case NK_GT: result = left > right; return true;
        case NK_LT: result = left < right; return true;
        case NK_GE: result = left >= right; return true;
        case NK_LE: result = left <= right; return true;
        case NK_ADD: result = left + right; return true;
        case NK_SUB: result = left - right; return true;
        case NK_MUL: result = left * right; return true;
        case NK_DIV: result = left / right; return true;
        case NK_REM: return Remainder(ring, left, right, result);
        case NK_AND:
        case NK_OR:
            if (!Truncate(ring, left, a) || !Truncate(ring, right, b)) return false;
            result = kind == NK_AND ? (a != 0 && b != 0) : (a != 0 || b != 0);
            return true;
        default: return false;
    }
}

void TreeNode::Binary(CommandRing& ring) {
    // Both operands always, also for the logical operators.
    child[0]->Execute(ring);
    child[1]->Execute(ring);
    float result = 0.0f;
    if (ring.Running() && Compute(ring, child[0]->val, child[1]->val, result)) val = result;
}

void TreeNode::Unary(CommandRing& ring) {
    child[0]->Execute(ring);
    if (!ring.Running()) return;
    const float operand = child[0]->val;
    const double wide = operand;
    int truncated = 0;
    switch (kind) {
        case NK_SIN: val = static_cast<float>(std::sin(wide)); break;
        case NK_COS: val = static_cast<float>(std::cos(wide)); break;
        case NK_TAN: val = static_cast<float>(std::tan(wide)); break;
        case NK_ASIN: val = static_cast<float>(std::asin(wide)); break;
        case NK_ACOS: val = static_cast<float>(std::acos(wide)); break;
        case NK_ATAN: val = static_cast<float>(std::atan(wide)); break;
        case NK_SQRT: val = std::sqrt(operand); break;
        case NK_NEG: val = -operand; break;
        case NK_NOT:
            if (Truncate(ring, operand, truncated)) val = truncated == 0;
            break;
        case NK_INT:
            if (Truncate(ring, operand, truncated)) val = static_cast<float>(truncated);
            break;
        default: break;
    }
}

void TreeNode::Random(CommandRing& ring) {
    if (child[0] == nullptr) {
        val = static_cast<float>(util_Random()) * 0x1p-31f;
        return;
    }
    child[0]->Execute(ring);
    child[1]->Execute(ring);
    int low = 0;
    int high = 0;
    if (!ring.Running() || !Truncate(ring, child[0]->val, low) ||
        !Truncate(ring, child[1]->val, high)) {
        return;
    }
    // A high bound below the low one is a negative divisor, as it always was; only 0 is empty.
    const int64_t divisor = int64_t{high} - low + 1;
    if (divisor == 0) {
        Fail(ring, "rnd(%d, %d) has an empty range", low, high);
        return;
    }
    val = static_cast<float>(low + util_Random() % divisor);
}

int TreeNode::ArgumentCount() const {
    const TreeNode* list = child[0];
    if (list == nullptr || list->kind == NK_NOP) return 0;
    int count = 1;
    for (; list != nullptr && list->kind == NK_ARGLIST; list = list->child[1]) ++count;
    return count;
}

bool TreeNode::CheckFuncCall(int line) const {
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
