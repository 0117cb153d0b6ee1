// The script grammar: tree shapes, accepted and refused statements, messages, recovery and limits.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "parser/CommandRing.h"
#include "parser/ScriptParse.h"
#include "parser/SymTab.h"
#include "parser/grammar.tab.hpp"
#include "parser/tree.h"

namespace {

// The tree is null when the script was refused. The error count is copied out of the global
// scrErrors, so a later parse does not change an earlier result.
struct Parsed {
    std::unique_ptr<TreeNode> tree;
    std::string out;
    int errors;
};

// The symbol table outlives each parse and is shared by the tests of this process. Tests therefore
// use names of their own, above all for functions, because a repeated definition adds its
// parameters to the earlier ones.
Parsed Parse(const std::string& text)
{
    // Google Test allows one stdout capture at a time, so Parse must not be called while another
    // capture is open.
    testing::internal::CaptureStdout();
    TreeNode* tree = ParseScriptText(text.data(), text.size());
    std::string out = testing::internal::GetCapturedStdout();
    return {std::unique_ptr<TreeNode>(tree), out, scrErrors};
}

const char* KindName(NodeKind kind)
{
    // Indexed by the number of the kind, so the names must stand in the order of the NodeKind
    // enumerators, with one entry for each.
    static const char* const kNames[] = {
        "SEQ",    "NOP",    "EXPR",    "PRINT",  "WHILE",  "IF",    "IFELSE", "ERROR",    "SLEEP",  "OBJECT",
        "DEFORM", "SCENE",  "SKYBOX",  "FLARE",  "LIGHT",  "WATER", "BLOOM",  "BLUR",     "SHADOW", "CSG",
        "GLOW",   "FLUIDE", "KEYFR",   "LOAD",   "DELETE", "NEW",   "TEXGFX", "PARTICLE", "RADIO",  "STATUS",
        "SIN",    "COS",    "TAN",     "ASIN",   "ACOS",   "ATAN",  "SQRT",   "RANDOM",   "EQ",     "NE",
        "GT",     "LT",     "GE",      "LE",     "ASSIGN", "ADD",   "SUB",    "MUL",      "DIV",    "IDENT",
        "NUM",    "NEG",    "TIME",    "LVALUE", "INC",    "DEC",   "ADDTO",  "SUBFROM",  "DIVBY",  "MULBY",
        "FOR",    "REM",    "REMFROM", "INT",    "AND",    "OR",    "NOT",    "ARGLIST",  "CALL",   "EXIT"};
    return kNames[kind];
}

// The node as KIND[ symbol][ value](children...), for comparing whole trees in one line.
std::string Shape(const TreeNode* node)
{
    // An empty child in front of a filled one prints as \"-\" and keeps the later children in
    // their places, while empty children at the end are cut off below.
    if (node == nullptr) return "-";
    std::ostringstream out;
    out << KindName(node->kind);
    if (node->symbol != nullptr) out << " " << node->symbol->ident;
    // Only numbers print their value, in the stream's default format: 1001 stays 1001 and 0.5
    // stays 0.5, which is how the expected strings are written.
    if (node->kind == NK_NUM) out << " " << node->val;
    int last = TreeNode::kChildren - 1;
    while (last >= 0 && node->child[last] == nullptr) --last;
    if (last >= 0) {
        out << "(";
        for (int i = 0; i <= last; ++i) out << (i > 0 ? "," : "") << Shape(node->child[i]);
        out << ")";
    }
    return out.str();
}

// The shape of the one statement that text holds.
std::string StatementShape(const std::string& text)
{
    // A script of one statement parses to SEQ(NOP, statement): the list begins as a NOP, and the
    // statement is the second child of the SEQ added to it. A refused script returns a word that
    // matches no shape, so the comparison fails without touching a null tree.
    Parsed parsed = Parse(text);
    EXPECT_EQ(parsed.out, "") << text;
    if (parsed.tree == nullptr) return "refused";
    EXPECT_EQ(parsed.tree->kind, NK_SEQ) << text;
    EXPECT_EQ(Shape(parsed.tree->child[0]), "NOP") << text;
    return Shape(parsed.tree->child[1]);
}

// One message per entry, in the order given. A line with two errors is listed twice, as in {1, 1}.
std::string SyntaxErrors(const std::vector<int>& lines)
{
    std::string out;
    for (int line : lines) out += "Script error\nline " + std::to_string(line) + ": syntax error\n";
    return out;
}

std::string ArgumentError(int line, const char* name, int given, int expected)
{
    return "Vorasta 2.11 - script error\nline " + std::to_string(line) + "\nwrong number of arguments in call to '" +
           name + "' (" + std::to_string(given) + " instead of " + std::to_string(expected) + ")\n";
}

struct ShapeCase {
    const char* text;
    const char* shape;
};

TEST(ScriptParser, PrecedenceShapes)
{
    // Several groupings differ from C. Assignment binds tighter than comparison, so \"flag = a <
    // b\" stores a and then compares, and && and || share one level and group from the left.
    // Brackets and unary plus leave no node, and x++ and ++x give the same INC. Existing scripts
    // depend on these shapes, so a change in the grammar has to keep them.
    const std::vector<ShapeCase> cases = {
        {"x = y == 2;", "EXPR(EQ(ASSIGN(LVALUE x,IDENT y),NUM 2))"},
        {"flag = a < b;", "EXPR(LT(ASSIGN(LVALUE flag,IDENT a),IDENT b))"},
        {"a || b && c;", "EXPR(AND(OR(IDENT a,IDENT b),IDENT c))"},
        {"a && b || c;", "EXPR(OR(AND(IDENT a,IDENT b),IDENT c))"},
        {"a == b != c;", "EXPR(NE(EQ(IDENT a,IDENT b),IDENT c))"},
        {"a < b && c >= d;", "EXPR(AND(LT(IDENT a,IDENT b),GE(IDENT c,IDENT d)))"},
        {"1 + 2 * 3 - 4;", "EXPR(SUB(ADD(NUM 1,MUL(NUM 2,NUM 3)),NUM 4))"},
        {"8 / 4 % 3 * 2;", "EXPR(MUL(REM(DIV(NUM 8,NUM 4),NUM 3),NUM 2))"},
        {"(1 + 2) * 3;", "EXPR(MUL(ADD(NUM 1,NUM 2),NUM 3))"},
        {"x = y = 3;", "EXPR(ASSIGN(LVALUE x,ASSIGN(LVALUE y,NUM 3)))"},
        {"x += y -= 1;", "EXPR(ADDTO(LVALUE x,SUBFROM(LVALUE y,NUM 1)))"},
        {"x *= 2; ", "EXPR(MULBY(LVALUE x,NUM 2))"},
        {"x /= 2;", "EXPR(DIVBY(LVALUE x,NUM 2))"},
        {"x %= 2;", "EXPR(REMFROM(LVALUE x,NUM 2))"},
        {"x = 1 + 2;", "EXPR(ASSIGN(LVALUE x,ADD(NUM 1,NUM 2)))"},
        {"-x * y;", "EXPR(MUL(NEG(IDENT x),IDENT y))"},
        {"a - -b;", "EXPR(SUB(IDENT a,NEG(IDENT b)))"},
        {"+x;", "EXPR(IDENT x)"},
        {"!a == b;", "EXPR(EQ(NOT(IDENT a),IDENT b))"},
        {"x++ + ++y;", "EXPR(ADD(INC(LVALUE x),INC(LVALUE y)))"},
        {"x-- - --y;", "EXPR(SUB(DEC(LVALUE x),DEC(LVALUE y)))"},
        {"a[i] = b[j + 1];", "EXPR(ASSIGN(LVALUE a(IDENT i),IDENT b(ADD(IDENT j,NUM 1))))"},
        {"a[i++] += 1;", "EXPR(ADDTO(LVALUE a(INC(LVALUE i)),NUM 1))"},
        {"int(x) + sqrt(y);", "EXPR(ADD(INT(IDENT x),SQRT(IDENT y)))"},
        {"sin(a) + cos(a) + tan(a);", "EXPR(ADD(ADD(SIN(IDENT a),COS(IDENT a)),TAN(IDENT a)))"},
        {"asin(a) + acos(a) + atan(a);", "EXPR(ADD(ADD(ASIN(IDENT a),ACOS(IDENT a)),ATAN(IDENT a)))"},
        {"x = rnd;", "EXPR(ASSIGN(LVALUE x,RANDOM))"},
        {"x = random(1, 6);", "EXPR(ASSIGN(LVALUE x,RANDOM(NUM 1,NUM 6)))"},
        {"x = time;", "EXPR(ASSIGN(LVALUE x,TIME))"},
    };
    for (const ShapeCase& test : cases) EXPECT_EQ(StatementShape(test.text), test.shape) << test.text;
}

TEST(ScriptParser, StatementShapes)
{
    // Declarations of arrays and functions, and a return outside a function, leave only a NOP in
    // the list; their effect lies in the symbol table. An else goes to the nearest if. The clauses
    // of a for stand as bare expressions, without the EXPR node of a statement. Words that address
    // an item carry its index as the first child and their arguments after it, while scene and
    // radio have arguments only.
    const std::vector<ShapeCase> cases = {
        {"if (a) if (b) x = 1; else x = 2;",
         "IF(IDENT a,IFELSE(IDENT b,EXPR(ASSIGN(LVALUE x,NUM 1)),EXPR(ASSIGN(LVALUE x,NUM 2))))"},
        {"if (a) { x = 1; } else x = 2;",
         "IFELSE(IDENT a,SEQ(NOP,EXPR(ASSIGN(LVALUE x,NUM 1))),EXPR(ASSIGN(LVALUE x,NUM 2)))"},
        {"while (i < 3) i++;", "WHILE(LT(IDENT i,NUM 3),EXPR(INC(LVALUE i)))"},
        {"for (i = 0; i < 3; i++) s += i;",
         "FOR(ASSIGN(LVALUE i,NUM 0),LT(IDENT i,NUM 3),INC(LVALUE i),EXPR(ADDTO(LVALUE s,IDENT i)))"},
        {"{ a; b; }", "SEQ(SEQ(NOP,EXPR(IDENT a)),EXPR(IDENT b))"},
        {"{ }", "NOP"},
        {";", "NOP"},
        {"print x++;", "PRINT(INC(LVALUE x))"},
        {"print \"hello\";", "PRINT hello"},
        {"sleep 5;", "SLEEP(NUM 5)"},
        {"exit;", "EXIT"},
        {"return x + 1;", "NOP"},
        {"array decl[3];", "NOP"},
        {"function shapefn(a, b) { x = a; }", "NOP"},
        {"object 1 position (1, 2);", "OBJECT position(NUM 1,NUM 1,NUM 2)"},
        {"object i + 1 move;", "OBJECT move(ADD(IDENT i,NUM 1))"},
        {"object 3 scale (2);", "OBJECT scale(NUM 3,NUM 2)"},
        {"framer 0 go (1, 2, 3, 4);", "KEYFR go(NUM 0,NUM 1,NUM 2,NUM 3,NUM 4)"},
        {"scene fade (1, 0.5, 0, 1, 0.01);", "SCENE fade(NUM 1,NUM 0.5,NUM 0,NUM 1,NUM 0.01)"},
        {"scene fov 45;", "SCENE fov(NUM 45)"},
        {"scene stop;", "SCENE stop"},
        {"radio lmsize (256);", "RADIO lmsize(NUM 256)"},
        {"radio go (1, 2);", "RADIO go(NUM 1,NUM 2)"},
        {"skybox (\"clouds\");", "SKYBOX clouds"},
        {"skybox size 1001;", "SKYBOX size(NUM 1001)"},
        {"water 0 sorttriangles;", "WATER sorttriangles(NUM 0)"},
        {"light 2 position (0, 100, 0);", "LIGHT position(NUM 2,NUM 0,NUM 100,NUM 0)"},
        {"bloom 7 active 1;", "BLOOM active(NUM 7,NUM 1)"},
        {"n = new cLight;", "EXPR(ASSIGN(LVALUE n,NEW cLight))"},
        {"new cShadow(3, 4);", "EXPR(NEW cShadow(NUM 3,NUM 4))"},
        {"new cBloom(1);", "EXPR(NEW cBloom(NUM 1))"},
        {"t = load(\"box\", 2);", "EXPR(ASSIGN(LVALUE t,LOAD box(NUM 2)))"},
        {"load(\"box\");", "EXPR(LOAD box)"},
        {"delete all;", "EXPR(DELETE all)"},
        {"delete cLight(1);", "EXPR(DELETE cLight(NUM 1))"},
        {"ks = status keystate(12);", "EXPR(ASSIGN(LVALUE ks,STATUS keystate(NUM 12)))"},
        {"undefined_fn();", "EXPR(CALL undefined_fn(NOP))"},
    };
    for (const ShapeCase& test : cases) EXPECT_EQ(StatementShape(test.text), test.shape) << test.text;
}

TEST(ScriptParser, StatementListsChainThroughTheFirstChild)
{
    Parsed parsed = Parse("a; b; c;");
    ASSERT_NE(parsed.tree, nullptr);
    // The newest statement is the second child of the root and the older ones lie down the first
    // children, with the initial NOP at the bottom. Code that runs the list in order has to begin
    // at the deep end.
    EXPECT_EQ(Shape(parsed.tree.get()), "SEQ(SEQ(SEQ(NOP,EXPR(IDENT a)),EXPR(IDENT b)),EXPR(IDENT c))");
}

TEST(ScriptParser, ScriptsOfOnlyCommentsAndBlanksAreALoneNop)
{
    // An empty script is accepted and gives a tree, unlike a refused one. The last text ends
    // inside its comment, which the end of the input must close as a line feed would.
    for (const char* text : {"", "  \t\n", "// only\n/* and\nthis */\n", "// no line feed"}) {
        Parsed parsed = Parse(text);
        ASSERT_NE(parsed.tree, nullptr) << text;
        EXPECT_EQ(Shape(parsed.tree.get()), "NOP") << text;
    }
}

TEST(ScriptParser, CallsCarryTheirArgumentChain)
{
    Parsed parsed = Parse("function callee3(a, b, c) { }\nr = callee3(1, 2, 3);");
    ASSERT_NE(parsed.tree, nullptr);
    // The definition is the first statement, so the call is found in the root's second child. Each
    // ARGLIST holds one argument and the rest of the chain, and the last argument stands bare:
    // three arguments need two ARGLIST nodes.
    EXPECT_EQ(Shape(parsed.tree->child[1]), "EXPR(ASSIGN(LVALUE r,CALL callee3(ARGLIST(NUM 1,ARGLIST(NUM 2,NUM 3)))))");
}

struct AcceptCase {
    const char* text;
    bool accepted;
};

TEST(ScriptParser, StatementFormsAcceptedAndRefused)
{
    // The argument counts a word accepts are not plain ranges: light takes one or three but not
    // two, and skybox refuses two as well. Scene stops at five. \"a--b\" is refused because the
    // two minus signs are read as one decrement, while \"a - -b\" is a subtraction. Array sizes
    // must be plain number literals, so a name or a minus sign fails.
    const std::vector<AcceptCase> cases = {
        {"radio lmsize 256;", false},
        {"radio lmsize (256);", true},
        {"radio lmsize;", true},
        {"radio x (1, 2, 3);", false},
        {"skybox size;", false},
        {"skybox x (1, 2, 3);", true},
        {"skybox x (1, 2);", false},
        {"skybox (\"a\", 1);", false},
        {"framer 0 object 2;", false},
        {"framer 0 x;", true},
        {"object pos (1, 2, 3);", false},
        {"object 1 x (1, 2, 3, 4);", true},
        {"object 1 x (1, 2, 3, 4, 5);", false},
        {"light 0 active;", false},
        {"light 0 x (1, 2);", false},
        {"light 0 x (1, 2, 3);", true},
        {"light 0 x 1;", true},
        {"light 0 x (1, 2, 3, 4);", false},
        {"particle 0 x (1, 2);", false},
        {"particle 0 x (1, 2, 3);", true},
        {"particle 0 x 1;", true},
        {"particle 0 x;", false},
        {"texgfx 0 x (1, 2, 3, 4);", false},
        {"texgfx 0 x (1, 2);", true},
        {"texgfx 0 x;", false},
        {"deform 0 x;", false},
        {"deform 0 x (1, 2, 3, 4);", true},
        {"flare 0 x;", false},
        {"flare 0 x (1, 2);", true},
        {"water 0 x;", true},
        {"water 0 x (1, 2, 3, 4);", false},
        {"fluide 0 x (1, 2, 3, 4);", true},
        {"shadow 0 x;", true},
        {"blur 0 x 1;", true},
        {"glow 0 x (1, 2);", true},
        {"csg 0 x (1, 2, 3);", true},
        {"bloom active 1;", false},
        {"bloom 0 active 1;", true},
        {"scene x (1, 2, 3, 4, 5);", true},
        {"scene x (1, 2, 3, 4, 5, 6);", false},
        {"scene x;", true},
        {"x = (a) = 3;", false},
        {"x++ ++;", false},
        {"a--b;", false},
        {"a - -b;", true},
        {"for (;;) x = 1;", false},
        {"for (i = 0; i < 1; i++) ;", true},
        {"while (1) ;", true},
        {"if x y = 1;", false},
        {"print x++;", true},
        {"print \"a b\";", false},
        {"x = load(\"box\", 2);", true},
        {"x = load(box);", false},
        {"x = new;", false},
        {"x = status x;", false},
        {"x = delete x(1, 2);", false},
        {"array n[size];", false},
        {"array n[-1];", false},
        {"array n[2.5];", true},
        {"exit 1;", false},
        {"return;", false},
        {"function (a) { }", false},
        {"function nested_ok() { }", true},
        {"x = 1", false},
        {"{ x = 1; ", false},
    };
    for (const AcceptCase& test : cases) {
        Parsed parsed = Parse(test.text);
        // The tree and the error count are checked separately because callers may look at either:
        // a refused script must have no tree and a count above zero, an accepted one a tree and a
        // count of zero.
        EXPECT_EQ(parsed.tree != nullptr, test.accepted) << test.text << "\n" << parsed.out;
        EXPECT_EQ(parsed.errors == 0, test.accepted) << test.text;
    }
}

struct ErrorCase {
    std::string text;
    std::string out;
    int errors;
};

TEST(ScriptParser, SyntaxErrorsAreReportedByLine)
{
    const std::vector<ErrorCase> cases = {
        {"x = 1\ny = 2;\nlight 0 active;\nfor (;;) x = 1;\n", SyntaxErrors({2, 3, 4}), 3},
        {"x = 1 y = 2;", SyntaxErrors({1}), 1},
        {"x = 1;\r\ny = 2;\r\n", SyntaxErrors({1}), 1},
        {"x = 1", SyntaxErrors({1}), 1},
        {"x = 1\n", SyntaxErrors({2}), 1},
        {"if (x) { y = 1;\n", SyntaxErrors({2}), 1},
        {"{ x = 1 }\ny = 2;", SyntaxErrors({1}), 1},
        {"x = = 1;\ny = = 2;", SyntaxErrors({1, 2}), 2},
        {"x = ; y = ;", SyntaxErrors({1, 1}), 2},
        {"ok = 1;\n\nbad bad;\nok = 2;", SyntaxErrors({3}), 1},
        {"# not a comment\n", SyntaxErrors({1}), 1},
    };
    for (const ErrorCase& test : cases) {
        Parsed parsed = Parse(test.text);
        // One error is enough to refuse the whole script, even if the parser recovers and the
        // statements after it are correct.
        EXPECT_EQ(parsed.tree, nullptr) << test.text;
        EXPECT_EQ(parsed.out, test.out) << test.text;
        EXPECT_EQ(parsed.errors, test.errors) << test.text;
    }
}

TEST(ScriptParser, ArgumentCountsAreCheckedAgainstTheParametersKnownSoFar)
{
    const std::string script = "function argfa(a, b) { return a; }\nx1 = argfa(1);\nx2 = argga(2);\nx3 = argga();\n";
    Parsed first = Parse(script);
    EXPECT_EQ(first.out, ArgumentError(2, "argfa", 1, 2) + ArgumentError(3, "argga", 1, 0));
    EXPECT_EQ(first.errors, 2);
    // Symbols persist: the second definition appends its parameters again.
    Parsed second = Parse(script);
    // argfa now has the two parameters of the first parse and two more, hence 4. The error count
    // is 2 and not 4 because it begins anew with each script.
    EXPECT_EQ(second.out, ArgumentError(2, "argfa", 1, 4) + ArgumentError(3, "argga", 1, 0));
    EXPECT_EQ(second.errors, 2);
}

TEST(ScriptParser, ACallBeforeTheDefinitionKnowsNoParameters)
{
    Parsed parsed = Parse("x = early(1);\nfunction early(a) { }\ny = early(1);\n");
    // The first call finds no parameters yet and is refused; the same call after the definition
    // matches its one parameter and adds no error.
    EXPECT_EQ(parsed.out, ArgumentError(1, "early", 1, 0));
    EXPECT_EQ(parsed.errors, 1);
}

TEST(ScriptParser, ACallInsideAFunctionResolvesInThatFunctionsScope)
{
    Parsed parsed = Parse("function outer_g(p) { }\nfunction outer_f(a) {\n outer_g(a);\n}\n");
    // Inside outer_f the name outer_g is looked up among that function's own symbols. The global
    // definition with its one parameter is not found, so the call is measured against 0.
    EXPECT_EQ(parsed.out, ArgumentError(3, "outer_g", 1, 0));
}

TEST(ScriptParser, ALongFunctionNameCannotOverrunTheMessage)
{
    const std::string name(400, 'f');
    Parsed parsed = Parse("x = " + name + "(1);");
    EXPECT_EQ(parsed.errors, 1);
    EXPECT_EQ(parsed.out.rfind("Vorasta 2.11 - script error\nline 1\nwrong number", 0), 0u);
    // The name alone has 400 characters, but the whole output has 15 + 263 + 1 = 279, so the
    // message is cut short and still ends with its line feed.
    EXPECT_EQ(parsed.out.size(), std::string("Vorasta 2.11 - ").size() + 263 + 1);
}

TEST(ScriptParser, IdentifiersBecomeSymbolsOfTheirScope)
{
    Parsed parsed = Parse(
        "\nsym_before = 1;\nfunction sym_fn(sym_pa, sym_pb) { sym_local = sym_pa; }\n"
        "sym_after = 1;\nobject 1 sym_word 1;\nprint \"sym_quoted\";\n");
    ASSERT_NE(parsed.tree, nullptr);
    SymDesc* function = symTable.Find("sym_fn", nullptr);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->symType, SYM_FUNC);
    ASSERT_EQ(function->params.size(), 2u);
    EXPECT_STREQ(function->params[0]->ident, "sym_pa");
    EXPECT_STREQ(function->params[1]->ident, "sym_pb");
    EXPECT_EQ(function->params[0]->scope, function);
    // Find searches the given scope, with null for the global one. A parameter or a local of
    // sym_fn must therefore be missing globally, while command words and quoted strings are
    // entered as global variables.
    EXPECT_EQ(symTable.Find("sym_pa", nullptr), nullptr);
    EXPECT_NE(symTable.Find("sym_local", function), nullptr);
    EXPECT_EQ(symTable.Find("sym_local", nullptr), nullptr);
    for (const char* global : {"sym_before", "sym_after", "sym_word", "sym_quoted"}) {
        SymDesc* symbol = symTable.Find(global, nullptr);
        ASSERT_NE(symbol, nullptr) << global;
        EXPECT_EQ(symbol->symType, SYM_VAR) << global;
    }
    EXPECT_EQ(symTable.Find("sym_before", nullptr)->declLine, 2);
    EXPECT_EQ(symTable.Find("sym_after", nullptr)->declLine, 4);
}

TEST(ScriptParser, TheScopeEndsWithEveryDefinitionAndWithEveryScript)
{
    // The end of the inner definition returns to the global scope and not to the enclosing
    // function, so scope_tail becomes a global symbol although it stands inside scope_out.
    Parse("function scope_out() { function scope_in() { } scope_tail = 1; }");
    EXPECT_NE(symTable.Find("scope_tail", nullptr), nullptr);
    // A definition cut short by the end of the file does not leak its scope to the next script.
    Parse("function scope_cut(a) { x = ;");
    Parse("scope_next = 1;");
    EXPECT_NE(symTable.Find("scope_next", nullptr), nullptr);
}

TEST(ScriptParser, ArrayDeclarationsGiveStorageAtParseTime)
{
    Parsed parsed = Parse("array decl_a[3];\narray decl_b[2.9];\narray decl_c[0];");
    ASSERT_NE(parsed.tree, nullptr);
    // The number is cut to an integer, so 2.9 gives two elements. A size of zero still gets
    // storage, which sets a declared empty array apart from one that was refused.
    const std::vector<std::pair<const char*, int>> sizes = {{"decl_a", 3}, {"decl_b", 2}, {"decl_c", 0}};
    for (const auto& [name, size] : sizes) {
        SymDesc* symbol = symTable.Find(name, nullptr);
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->symType, SYM_ARRAY) << name;
        EXPECT_EQ(symbol->arrsize, size) << name;
        EXPECT_TRUE(symbol->arr) << name;
    }
}

TEST(ScriptParser, ArraySizesOutOfBoundsFailTheParse)
{
    Parsed fits = Parse("array big_fits[2000000];");
    ASSERT_NE(fits.tree, nullptr) << fits.out;
    EXPECT_EQ(symTable.Find("big_fits", nullptr)->arrsize, 2000000);
    // Declaring the array again with size 0 gives its elements back, so that the later tests on
    // the common limit find the room.
    EXPECT_NE(Parse("array big_fits[0];").tree, nullptr);
    // The next size a float holds above the limit.
    const std::string over = std::to_string(SymDesc::kMaxArrayElements + 8);
    // Sixty nines is also beyond the largest float, about 3.4e38, so the check must cope with a
    // size that has no finite value.
    const std::vector<std::string> refused = {over, "99999999999", std::string(60, '9')};
    for (const std::string& size : refused) {
        Parsed parsed = Parse("array big_no[" + size + "];");
        EXPECT_EQ(parsed.tree, nullptr) << size;
        EXPECT_EQ(parsed.out.rfind("Script error\nline 1: array 'big_no' of ", 0), 0u) << parsed.out;
        EXPECT_NE(parsed.out.find(" elements is larger than all arrays together may be (67108864 elements, 256 MiB)\n"),
                  std::string::npos)
            << parsed.out;
        // A refused declaration leaves its symbol in the table, but without storage, so code that
        // uses an array has to test arr first.
        EXPECT_FALSE(symTable.Find("big_no", nullptr)->arr);
    }
}

TEST(ScriptParser, AllArraysTogetherAreBounded)
{
    // What earlier tests of this process left is theirs; the rest, to a size a float holds exactly,
    // may go to one array.
    const int64_t room = SymDesc::kMaxTotalElements - SymDesc::TotalElements();
    // Rounding down to a multiple of 8 leaves at most 7 elements free, so the array of 16 declared
    // next cannot fit.
    const std::string most = std::to_string(room - room % 8);
    // Declaring the same array again replaces its storage and takes no more.
    for (int i = 0; i < 3; ++i) EXPECT_NE(Parse("array same_arr[" + most + "];").tree, nullptr) << i;
    Parsed more = Parse("array one_more[16];");
    EXPECT_EQ(more.tree, nullptr);
    EXPECT_EQ(more.out, "Script error\nline 1: array 'one_more' of 16 elements does not fit: earlier arrays hold " +
                            std::to_string(SymDesc::TotalElements()) + " of the 67108864 elements all may have\n");
    // Shrinking same_arr to nothing frees the room again: first for one_more, which now fits, and
    // then for the tests that follow.
    EXPECT_NE(Parse("array same_arr[0];").tree, nullptr);
    EXPECT_NE(Parse("array one_more[16];").tree, nullptr);
}

// In a child process: parses the declaration of an array of size elements with room for the parse,
// not for 32 MiB more, and exits 0 when it was refused as out of memory.
[[noreturn]] void DeclareBeyondTheAddressLimit(const std::string& size)
{
    long pages = 0;
    // The first number in statm is the size of the address space in pages, the same quantity that
    // RLIMIT_AS bounds.
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) std::_Exit(2);
    std::fclose(statm);
    // The limit is what the process uses now plus 32 MiB. The caller asks for at least 2^24
    // elements of 4 bytes, 64 MiB, so the parse has room to work but the array cannot be
    // allocated.
    const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{32} << 20);
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    Parsed parsed = Parse("array oom_arr[" + size + "];");
    const std::string expected = "array 'oom_arr' of " + size + " elements cannot be had: out of memory\n";
    const bool refused = parsed.tree == nullptr && parsed.out.find(expected) != std::string::npos &&
                         !symTable.Find("oom_arr", nullptr)->arr;
    // _Exit ends the child at once, without destructors or exit handlers that might need memory.
    // Codes 2 and 3 mean that the setup failed, 1 that the array was accepted or the message was
    // different.
    std::_Exit(refused ? 0 : 1);
}

TEST(ScriptParserDeathTest, ArrayMemoryThatCannotBeHadIsRefusedWithTheReason)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not return null";
#endif
    const int64_t room = SymDesc::kMaxTotalElements - SymDesc::TotalElements();
    // With less room than this the array would need less than 64 MiB and might not run into the
    // child's limit reliably.
    if (room < (int64_t{1} << 24)) GTEST_SKIP() << "earlier tests hold the arrays' room";
    // EXPECT_EXIT runs the call in a child process, so the lowered limit does not stay with the
    // remaining tests. The empty pattern accepts whatever the child prints to stderr.
    EXPECT_EXIT(DeclareBeyondTheAddressLimit(std::to_string(room)), ::testing::ExitedWithCode(0), "");
}

TEST(ScriptParser, WordsLongerThanTheRecordFailTheParse)
{
    const std::string fits(scriptStack::kWordLength, 'w');
    const std::string longer(scriptStack::kWordLength + 1, 'v');
    // The percent sign marks the place of the word. Each form is parsed once with 22 letters,
    // which fit, and once with 23, which must be refused with the word quoted in the message.
    const std::vector<std::string> forms = {"object 1 % 2;",    "scene %;",   "radio %;",      "skybox (\"%\");",
                                            "x = load(\"%\");", "x = new %;", "x = delete %;", "x = status %(1);"};
    for (std::string form : forms) {
        const size_t at = form.find('%');
        std::string good = form;
        good.replace(at, 1, fits);
        EXPECT_NE(Parse(good).tree, nullptr) << good;
        std::string bad = form;
        bad.replace(at, 1, longer);
        Parsed parsed = Parse(bad);
        EXPECT_EQ(parsed.tree, nullptr) << bad;
        EXPECT_EQ(parsed.out, "Script error\nline 1: '" + longer + "...' is longer than 22 characters\n");
    }
    // The limit applies to words that go into a command record. A plain variable name of the same
    // 23 letters does not go there and is accepted.
    EXPECT_NE(Parse(longer + " = 1;").tree, nullptr);
}

TEST(ScriptParser, StacksDeeperThanTheLimitExhaustMemoryAndLeaveNothingBehind)
{
    // The brackets need no closing partners, because the parser's stack is used up while it is
    // still reading the opening ones. The short script after it shows that the next parse starts
    // with a clean state.
    Parsed deep = Parse("x = " + std::string(12000, '(') + "1");
    EXPECT_EQ(deep.out, "Script error\nline 1: memory exhausted\n");
    EXPECT_EQ(deep.tree, nullptr);
    Parsed next = Parse("after_deep = 3;");
    EXPECT_EQ(next.out, "");
    EXPECT_NE(next.tree, nullptr);
}

TEST(ScriptParser, StacksGrowPastTheirFirstRoom)
{
    // Brackets leave no node behind, so this expression is deep for the parser's stack but its
    // tree is shallow, and the depth limit for statements does not come into play.
    Parsed parsed = Parse("x = " + std::string(3000, '(') + "1" + std::string(3000, ')') + ";");
    EXPECT_EQ(parsed.out, "");
    EXPECT_NE(parsed.tree, nullptr);
}

std::string SumOfOnes(int terms)
{
    // Addition groups from the left, so each further term adds one level to the tree. Three terms,
    // 1+1+1, become ADD(ADD(1,1),1), which has three levels.
    std::string text = "deep_sum = 1";
    for (int i = 1; i < terms; ++i) text += "+1";
    return text + ";";
}

TEST(ScriptParser, StatementsNestedBeyondTheInterpretersDepthAreRefused)
{
    // The statement's levels: the expression statement, the assignment, then one per term.
    const int fitting = TreeNode::kMaxDepth - 2;
    Parsed fits = Parse(SumOfOnes(fitting));
    ASSERT_NE(fits.tree, nullptr);
    EXPECT_EQ(fits.tree->child[1]->Depth(), TreeNode::kMaxDepth);
    Parsed deeper = Parse(SumOfOnes(fitting + 1));
    EXPECT_EQ(deeper.tree, nullptr);
    EXPECT_EQ(deeper.out, "Script error\nline 1: statement nested too deeply\n");
    // Even at this length the complaint is about nesting and not about memory: a sum grouped from
    // the left does not pile up on the parser's stack. Standing in a block does not hide the depth
    // either, and the refusal is reported once.
    Parsed far = Parse("{ " + SumOfOnes(200000) + " }");
    EXPECT_EQ(far.out, "Script error\nline 1: statement nested too deeply\n");
}

TEST(ScriptParser, LongStatementListsParse)
{
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "long_list = 1;\n";
    Parsed parsed = Parse(text);
    ASSERT_NE(parsed.tree, nullptr);
    // Depth leaves out the chain that links statements. If each SEQ counted as a level, a long
    // flat script would be refused as nested too deeply.
    EXPECT_EQ(parsed.tree->Depth(), Parse("long_list = 1;").tree->Depth());
}

TEST(ScriptParser, ScriptsParseFromFiles)
{
    const char* data = std::getenv("VORASTA_TEST_DATA");
    // The variable names the directory of the test data. Without it the test fails and is not
    // skipped, so the test runner has to set it.
    ASSERT_NE(data, nullptr);
    FILE* file = std::fopen((std::string(data) + "/scripts/lang_core.scr").c_str(), "rt");
    ASSERT_NE(file, nullptr);
    // The capture starts after the checks above, since a failed ASSERT returns at once and would
    // leave it open for the tests that follow.
    testing::internal::CaptureStdout();
    std::unique_ptr<TreeNode> tree(ParseScript(file));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(tree, nullptr);
}

}  // namespace
