/* The script grammar: builds the syntax tree and fills the symbol table while it parses. */
%code requires {
class SymDesc;
class TreeNode;
}

%code provides {
// The root of the last script parsed to its end; ParseScript takes it over.
extern TreeNode* symTree;
// The function whose definition is being parsed; null at global scope.
extern SymDesc* curscope;
// Errors found in the current script.
extern int scrErrors;

int yyparse();
// Counts an error and prints it with the current line.
void yyerror(const char* message);
}

%code {
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/util.h"
#include "parser/CommandRing.h"
#include "parser/SymTab.h"
#include "parser/scanner.h"
#include "parser/tree.h"

TreeNode* symTree = nullptr;
SymDesc* curscope = nullptr;
int scrErrors = 0;

static SymDesc* Resolve(char* text);
static TreeNode* Node(NodeKind kind, TreeNode* c0 = nullptr, TreeNode* c1 = nullptr,
                      TreeNode* c2 = nullptr, TreeNode* c3 = nullptr);
static TreeNode* Named(NodeKind kind, SymDesc* symbol, TreeNode* c0 = nullptr, TreeNode* c1 = nullptr);
static TreeNode* Request(NodeKind kind, SymDesc* word, TreeNode* c0 = nullptr, TreeNode* c1 = nullptr);
static TreeNode* Scene(NodeKind kind, TreeNode* index, SymDesc* word, TreeNode* args);
static TreeNode* Call(SymDesc* function, TreeNode* args);
static TreeNode* Statement(TreeNode* statement);
static TreeNode* DeclareArray(SymDesc* symbol, float size);
static TreeNode* Discard(TreeNode* node);
}

%union {
    char* text;
    float num;
    TreeNode* node;
    SymDesc* sym;
}

%token TT_ERROR 258 T_IF 259 T_ELSE 260 T_PRINT 261 T_WHILE 262 T_FOR 263 T_ASSIGN 264
%token T_EQUAL 265 T_ENDSTMT 266 T_COMMA 267 T_OPENPAR 268 T_CLOSEPAR 269 T_OPENBRACK 270
%token T_CLOSEBRACK 271 T_BEGINCS 272 T_ENDCS 273 T_FUNCTION 274 T_RETURN 275 T_EXIT 276
%token T_SLEEP 277 T_SIN 278 T_COS 279 T_TAN 280 T_ASIN 281 T_ACOS 282 T_ATAN 283 T_SQRT 284
%token T_RANDOM 285 T_TIME 286 T_ARRAY 287 T_INT 288 T_AND 289 T_OR 290 T_NOT 291
%token T_INCREMENT 292 T_DECREMENT 293 T_ADDTO 294 T_SUBFROM 295 T_DIVBY 296 T_MULBY 297
%token T_REMFROM 298 T_REMAINDER 299 T_DOT 300 T_COMMAS 301 T_OBJECT 302 T_SCENE 303
%token T_LOAD 304 T_DELETE 305 T_SKYBOX 306 T_RADIO 307 T_FLUIDE 308 T_WATER 309 T_LIGHT 310
%token T_FLARE 311 T_BLOOM 312 T_BLUR 313 T_KEYFR 314 T_NEW 315 T_TEXGFX 316 T_PARTICLE 317
%token T_DEFORM 318 T_STATUS 319 T_SHADOW 320 T_CSG 321 T_GLOW 322
%token <text> T_ID 323
%token <num> T_NUM 324
%token T_GTE 325 T_LTE 326 T_GT 327 T_LT 328 T_NEQUAL 329 T_ADD 330 T_SUB 331 T_DIV 332
%token T_MUL 333 UMINUS 334

%type <sym> identifier
%type <node> statement_list statement if_statement optional_else_statement while_statement
%type <node> compound_statement scene_statement expression equal_expression assign_expression
%type <node> add_expression mul_expression simple_expression lvalue exprlist nonempty_exprlist
%type <node> list2 list3 list4 list5 args_full args_indexed args_deform args_particle
%type <node> args_texgfx args_water args_light args_radio args_skybox args_scene

%destructor { std::free($$); } <text>
%destructor { delete $$; } <node>

/* The dangling else: shifting gives the else to the nearest if. */
%expect 1

%%

program
    : statement_list                { symTree = $1; }
    ;

statement_list
    : statement_list statement      { $$ = Node(NK_SEQ, $1, Statement($2)); }
    | %empty                        { $$ = Node(NK_NOP); }
    ;

statement
    : T_ENDSTMT                     { $$ = Node(NK_NOP); }
    | expression T_ENDSTMT          { $$ = Node(NK_EXPR, $1); }
    | T_PRINT expression T_ENDSTMT  { $$ = Node(NK_PRINT, $2); }
    | T_PRINT T_COMMAS identifier T_COMMAS T_ENDSTMT
                                    { $$ = Named(NK_PRINT, $3); }
    | if_statement
    | while_statement
    | compound_statement
    | T_SLEEP expression T_ENDSTMT  { $$ = Node(NK_SLEEP, $2); }
    | T_FUNCTION identifier
        { curscope = $2; $2->symType = SYM_FUNC; }
      T_OPENPAR identlist T_CLOSEPAR compound_statement
        { curscope = nullptr; $$ = Discard($7); }
    | T_RETURN expression T_ENDSTMT { $$ = Discard($2); }
    | T_EXIT T_ENDSTMT              { $$ = Node(NK_EXIT); }
    | T_ARRAY identifier T_OPENBRACK T_NUM T_CLOSEBRACK T_ENDSTMT
                                    { $$ = DeclareArray($2, $4); }
    | error T_ENDSTMT               { $$ = Node(NK_ERROR); }
    | scene_statement
    ;

while_statement
    : T_WHILE T_OPENPAR expression T_CLOSEPAR statement
                                    { $$ = Node(NK_WHILE, $3, $5); }
    | T_FOR T_OPENPAR expression T_ENDSTMT expression T_ENDSTMT expression T_CLOSEPAR statement
                                    { $$ = Node(NK_FOR, $3, $5, $7, $9); }
    ;

if_statement
    : T_IF T_OPENPAR expression T_CLOSEPAR statement optional_else_statement
        { $$ = $6 != nullptr ? Node(NK_IFELSE, $3, $5, $6) : Node(NK_IF, $3, $5); }
    ;

optional_else_statement
    : T_ELSE statement              { $$ = $2; }
    | %empty                        { $$ = nullptr; }
    ;

compound_statement
    : T_BEGINCS statement_list T_ENDCS
                                    { $$ = $2; }
    ;

/* Argument lists of the scene statements, as chains of NK_ARGLIST that Scene flattens. */
list2
    : expression T_COMMA expression { $$ = Node(NK_ARGLIST, $1, $3); }
    ;
list3
    : expression T_COMMA list2      { $$ = Node(NK_ARGLIST, $1, $3); }
    ;
list4
    : expression T_COMMA list3      { $$ = Node(NK_ARGLIST, $1, $3); }
    ;
list5
    : expression T_COMMA list4      { $$ = Node(NK_ARGLIST, $1, $3); }
    ;

args_full
    : args_indexed
    | %empty                        { $$ = nullptr; }
    ;
args_indexed
    : T_OPENPAR list4 T_CLOSEPAR    { $$ = $2; }
    | T_OPENPAR list3 T_CLOSEPAR    { $$ = $2; }
    | T_OPENPAR list2 T_CLOSEPAR    { $$ = $2; }
    | expression
    ;
args_deform
    : args_indexed
    ;
args_particle
    : T_OPENPAR list4 T_CLOSEPAR    { $$ = $2; }
    | T_OPENPAR list3 T_CLOSEPAR    { $$ = $2; }
    | expression
    ;
args_texgfx
    : T_OPENPAR list3 T_CLOSEPAR    { $$ = $2; }
    | T_OPENPAR list2 T_CLOSEPAR    { $$ = $2; }
    | expression
    ;
args_water
    : args_texgfx
    | %empty                        { $$ = nullptr; }
    ;
args_light
    : T_OPENPAR list3 T_CLOSEPAR    { $$ = $2; }
    | expression
    ;
args_radio
    : T_OPENPAR list2 T_CLOSEPAR    { $$ = $2; }
    | T_OPENPAR expression T_CLOSEPAR
                                    { $$ = $2; }
    | %empty                        { $$ = nullptr; }
    ;
args_skybox
    : args_light
    ;
args_scene
    : T_OPENPAR list5 T_CLOSEPAR    { $$ = $2; }
    | args_full
    ;

scene_statement
    : T_OBJECT expression identifier args_full T_ENDSTMT
                                    { $$ = Scene(NK_OBJECT, $2, $3, $4); }
    | T_DEFORM expression identifier args_deform T_ENDSTMT
                                    { $$ = Scene(NK_DEFORM, $2, $3, $4); }
    | T_KEYFR expression identifier args_full T_ENDSTMT
                                    { $$ = Scene(NK_KEYFR, $2, $3, $4); }
    | T_LIGHT expression identifier args_light T_ENDSTMT
                                    { $$ = Scene(NK_LIGHT, $2, $3, $4); }
    | T_TEXGFX expression identifier args_texgfx T_ENDSTMT
                                    { $$ = Scene(NK_TEXGFX, $2, $3, $4); }
    | T_WATER expression identifier args_water T_ENDSTMT
                                    { $$ = Scene(NK_WATER, $2, $3, $4); }
    | T_FLUIDE expression identifier args_full T_ENDSTMT
                                    { $$ = Scene(NK_FLUIDE, $2, $3, $4); }
    | T_SHADOW expression identifier args_full T_ENDSTMT
                                    { $$ = Scene(NK_SHADOW, $2, $3, $4); }
    | T_BLUR expression identifier args_full T_ENDSTMT
                                    { $$ = Scene(NK_BLUR, $2, $3, $4); }
    | T_BLOOM expression identifier args_full T_ENDSTMT
                                    { $$ = Scene(NK_BLOOM, $2, $3, $4); }
    | T_GLOW expression identifier args_full T_ENDSTMT
                                    { $$ = Scene(NK_GLOW, $2, $3, $4); }
    | T_CSG expression identifier args_full T_ENDSTMT
                                    { $$ = Scene(NK_CSG, $2, $3, $4); }
    | T_FLARE expression identifier args_deform T_ENDSTMT
                                    { $$ = Scene(NK_FLARE, $2, $3, $4); }
    | T_PARTICLE expression identifier args_particle T_ENDSTMT
                                    { $$ = Scene(NK_PARTICLE, $2, $3, $4); }
    | T_RADIO identifier args_radio T_ENDSTMT
                                    { $$ = Scene(NK_RADIO, nullptr, $2, $3); }
    | T_SKYBOX identifier args_skybox T_ENDSTMT
                                    { $$ = Scene(NK_SKYBOX, nullptr, $2, $3); }
    | T_SKYBOX T_OPENPAR T_COMMAS identifier T_COMMAS T_CLOSEPAR T_ENDSTMT
                                    { $$ = Scene(NK_SKYBOX, nullptr, $4, nullptr); }
    | T_SCENE identifier args_scene T_ENDSTMT
                                    { $$ = Scene(NK_SCENE, nullptr, $2, $3); }
    ;

expression
    : equal_expression
    | expression T_AND equal_expression
                                    { $$ = Node(NK_AND, $1, $3); }
    | expression T_OR equal_expression
                                    { $$ = Node(NK_OR, $1, $3); }
    ;

equal_expression
    : equal_expression T_EQUAL assign_expression  { $$ = Node(NK_EQ, $1, $3); }
    | equal_expression T_NEQUAL assign_expression { $$ = Node(NK_NE, $1, $3); }
    | equal_expression T_GT assign_expression     { $$ = Node(NK_GT, $1, $3); }
    | equal_expression T_LT assign_expression     { $$ = Node(NK_LT, $1, $3); }
    | equal_expression T_GTE assign_expression    { $$ = Node(NK_GE, $1, $3); }
    | equal_expression T_LTE assign_expression    { $$ = Node(NK_LE, $1, $3); }
    | assign_expression
    ;

assign_expression
    : lvalue T_ASSIGN assign_expression           { $$ = Node(NK_ASSIGN, $1, $3); }
    | lvalue T_ADDTO assign_expression            { $$ = Node(NK_ADDTO, $1, $3); }
    | lvalue T_SUBFROM assign_expression          { $$ = Node(NK_SUBFROM, $1, $3); }
    | lvalue T_DIVBY assign_expression            { $$ = Node(NK_DIVBY, $1, $3); }
    | lvalue T_MULBY assign_expression            { $$ = Node(NK_MULBY, $1, $3); }
    | lvalue T_REMFROM assign_expression          { $$ = Node(NK_REMFROM, $1, $3); }
    | add_expression
    ;

add_expression
    : add_expression T_ADD mul_expression         { $$ = Node(NK_ADD, $1, $3); }
    | add_expression T_SUB mul_expression         { $$ = Node(NK_SUB, $1, $3); }
    | mul_expression
    ;

mul_expression
    : mul_expression T_MUL simple_expression      { $$ = Node(NK_MUL, $1, $3); }
    | mul_expression T_DIV simple_expression      { $$ = Node(NK_DIV, $1, $3); }
    | mul_expression T_REMAINDER simple_expression
                                                  { $$ = Node(NK_REM, $1, $3); }
    | simple_expression
    ;

simple_expression
    : identifier                    { $$ = Named(NK_IDENT, $1); }
    | identifier T_OPENBRACK expression T_CLOSEBRACK
                                    { $$ = Named(NK_IDENT, $1, $3); }
    | lvalue T_INCREMENT            { $$ = Node(NK_INC, $1); }
    | T_INCREMENT lvalue            { $$ = Node(NK_INC, $2); }
    | lvalue T_DECREMENT            { $$ = Node(NK_DEC, $1); }
    | T_DECREMENT lvalue            { $$ = Node(NK_DEC, $2); }
    | T_SUB simple_expression       { $$ = Node(NK_NEG, $2); }
    | T_ADD simple_expression       { $$ = $2; }
    | T_NOT simple_expression       { $$ = Node(NK_NOT, $2); }
    | T_INT T_OPENPAR expression T_CLOSEPAR   { $$ = Node(NK_INT, $3); }
    | T_SIN T_OPENPAR expression T_CLOSEPAR   { $$ = Node(NK_SIN, $3); }
    | T_COS T_OPENPAR expression T_CLOSEPAR   { $$ = Node(NK_COS, $3); }
    | T_TAN T_OPENPAR expression T_CLOSEPAR   { $$ = Node(NK_TAN, $3); }
    | T_ASIN T_OPENPAR expression T_CLOSEPAR  { $$ = Node(NK_ASIN, $3); }
    | T_ACOS T_OPENPAR expression T_CLOSEPAR  { $$ = Node(NK_ACOS, $3); }
    | T_ATAN T_OPENPAR expression T_CLOSEPAR  { $$ = Node(NK_ATAN, $3); }
    | T_SQRT T_OPENPAR expression T_CLOSEPAR  { $$ = Node(NK_SQRT, $3); }
    | identifier T_OPENPAR exprlist T_CLOSEPAR
                                    { $$ = Call($1, $3); }
    | T_RANDOM                      { $$ = Node(NK_RANDOM); }
    | T_RANDOM T_OPENPAR expression T_COMMA expression T_CLOSEPAR
                                    { $$ = Node(NK_RANDOM, $3, $5); }
    | T_TIME                        { $$ = Node(NK_TIME); }
    | T_NUM                         { $$ = Node(NK_NUM); $$->val = $1; }
    | T_OPENPAR expression T_CLOSEPAR
                                    { $$ = $2; }
    | T_LOAD T_OPENPAR T_COMMAS identifier T_COMMAS T_CLOSEPAR
                                    { $$ = Request(NK_LOAD, $4); }
    | T_LOAD T_OPENPAR T_COMMAS identifier T_COMMAS T_COMMA expression T_CLOSEPAR
                                    { $$ = Request(NK_LOAD, $4, $7); }
    | T_NEW identifier              { $$ = Request(NK_NEW, $2); }
    | T_NEW identifier T_OPENPAR expression T_CLOSEPAR
                                    { $$ = Request(NK_NEW, $2, $4); }
    | T_NEW identifier T_OPENPAR expression T_COMMA expression T_CLOSEPAR
                                    { $$ = Request(NK_NEW, $2, $4, $6); }
    | T_DELETE identifier           { $$ = Request(NK_DELETE, $2); }
    | T_DELETE identifier T_OPENPAR expression T_CLOSEPAR
                                    { $$ = Request(NK_DELETE, $2, $4); }
    | T_STATUS identifier T_OPENPAR expression T_CLOSEPAR
                                    { $$ = Request(NK_STATUS, $2, $4); }
    ;

lvalue
    : identifier                    { $$ = Named(NK_LVALUE, $1); }
    | identifier T_OPENBRACK expression T_CLOSEBRACK
                                    { $$ = Named(NK_LVALUE, $1, $3); }
    ;

exprlist
    : nonempty_exprlist
    | %empty                        { $$ = Node(NK_NOP); }
    ;

nonempty_exprlist
    : expression T_COMMA nonempty_exprlist
                                    { $$ = Node(NK_ARGLIST, $1, $3); }
    | expression
    ;

identlist
    : nonempty_identlist
    | %empty
    ;

nonempty_identlist
    : parameter
    | nonempty_identlist T_COMMA parameter
    ;

parameter
    : identifier                    { curscope->params.push_back($1); }
    ;

identifier
    : T_ID                          { $$ = Resolve($1); }
    ;

%%

void yyerror(const char* message) {
    ++scrErrors;
    std::printf("Script error\nline %d: %s\n", scrLineno, message);
}

// Error texts of the checks the grammar alone cannot make.
static void ReportError(const char* fmt, ...) VORASTA_PRINTF(1, 2);
static void ReportError(const char* fmt, ...) {
    char message[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    yyerror(message);
}

// The symbol of text in the current scope, made when it is new; text is taken over.
static SymDesc* Resolve(char* text) {
    if (SymDesc* known = symTable.Find(text, curscope)) {
        std::free(text);
        return known;
    }
    auto* symbol = new SymDesc(text, SYM_VAR, 0.0f, scrLineno);
    symbol->scope = curscope;
    symTable.Add(symbol);
    return symbol;
}

static TreeNode* Node(NodeKind kind, TreeNode* c0, TreeNode* c1, TreeNode* c2, TreeNode* c3) {
    return new TreeNode(kind, nullptr, c0, c1, c2, c3);
}

static TreeNode* Named(NodeKind kind, SymDesc* symbol, TreeNode* c0, TreeNode* c1) {
    return new TreeNode(kind, symbol, c0, c1);
}

// A word that goes into a command record must fit it: a longer one is refused at parse time,
// so that no script runs that would send a cut word.
static TreeNode* Checked(TreeNode* node) {
    if (std::strlen(node->symbol->ident) <= scriptStack::kWordLength) return node;
    ReportError("'%.32s...' is longer than %zu characters", node->symbol->ident,
                scriptStack::kWordLength);
    delete node;
    return Node(NK_ERROR);
}

static TreeNode* Request(NodeKind kind, SymDesc* word, TreeNode* c0, TreeNode* c1) {
    return Checked(new TreeNode(kind, word, c0, c1));
}

static TreeNode* Scene(NodeKind kind, TreeNode* index, SymDesc* word, TreeNode* args) {
    TreeNode* children[TreeNode::kChildren] = {};
    int count = 0;
    if (index != nullptr) children[count++] = index;
    while (args != nullptr && args->kind == NK_ARGLIST) {
        TreeNode* link = args;
        children[count++] = link->child[0];
        args = link->child[1];
        link->child[0] = link->child[1] = nullptr;
        delete link;
    }
    if (args != nullptr) children[count++] = args;
    return Checked(new TreeNode(kind, word, children[0], children[1], children[2], children[3],
                                children[4]));
}

static TreeNode* Call(SymDesc* function, TreeNode* args) {
    auto* node = new TreeNode(NK_CALL, function, args);
    if (!node->CheckFuncCall(scrLineno)) ++scrErrors;
    return node;
}

// Refuses a statement nested deeper than the interpreter may recurse.
static TreeNode* Statement(TreeNode* statement) {
    if (statement->Depth() <= TreeNode::kMaxDepth) return statement;
    yyerror("statement nested too deeply");
    delete statement;
    return Node(NK_ERROR);
}

// Why an array could not be had, completing "array 'name' of n elements ...".
static void ReportArrayRefusal(ArrayStatus status, char* reason, size_t size) {
    const long long all = SymDesc::kMaxTotalElements;
    const long long taken = SymDesc::TotalElements();
    switch (status) {
    case ArrayStatus::negative:
        std::snprintf(reason, size, "has a negative size");
        break;
    case ArrayStatus::tooLarge:
        std::snprintf(reason, size, "is larger than all arrays together may be (%lld elements, 256 MiB)", all);
        break;
    case ArrayStatus::noRoom:
        std::snprintf(reason, size, "does not fit: earlier arrays hold %lld of the %lld elements all may have",
                      taken, all);
        break;
    default:  // noMemory
        std::snprintf(reason, size, "cannot be had: out of memory");
        break;
    }
}

static TreeNode* DeclareArray(SymDesc* symbol, float size) {
    const ArrayStatus status = size <= SymDesc::kMaxArrayElements
                                   ? symbol->CreateArray(util_FloatToInt(size))
                                   : ArrayStatus::tooLarge;
    if (status != ArrayStatus::made) {
        char reason[128];
        ReportArrayRefusal(status, reason, sizeof reason);
        ReportError("array '%.32s' of %.0f elements %s", symbol->ident, static_cast<double>(size), reason);
    }
    return Node(NK_NOP);
}

// What a function body or a return statement leaves in the tree: nothing that runs.
static TreeNode* Discard(TreeNode* node) {
    delete node;
    return Node(NK_NOP);
}
