// The script scanner: token codes, keywords, operators, numbers, comments, lines and fatal errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "parser/grammar.tab.hpp"
#include "parser/scanner.h"

namespace {

// Checks the script scanner by feeding it text and comparing the tokens that come back. Most tests
// call Scan, which opens the text as an in-memory file, calls yylex until it returns 0 and
// collects the results; expected tokens are built with Tok, Id and Num. The scanner's state is
// global (scrLineno, yylval, the open input and scannerFatalHook), so an input has to be closed
// and the hook cleared before the next test. Tests of half-read input and read errors drive
// ScannerOpen, yylex and ScannerClose themselves.
struct Token {
    int code;
    std::string text;  // identifiers only
    float number;      // numbers only
    int line;

    // The line is left out on purpose: Tok, Id and Num set it to 0, while scanned tokens carry
    // real line numbers. Lines are compared separately, in LinesAreCountedThroughComments.
    bool operator==(const Token& other) const
    {
        return code == other.code && text == other.text && number == other.number;
    }
};

// GoogleTest finds this by argument lookup and uses it to show tokens when a comparison fails.
void PrintTo(const Token& token, std::ostream* out)
{
    *out << token.code;
    if (token.code == T_ID) *out << " '" << token.text << "'";
    if (token.code == T_NUM) *out << " " << token.number;
    *out << " @" << token.line;
}

Token Tok(int code)
{
    return {code, "", 0.0f, 0};
}
Token Id(const char* text)
{
    return {T_ID, text, 0.0f, 0};
}
Token Num(float value)
{
    return {T_NUM, "", value, 0};
}

// Every token of text up to the end of input, through the scanner's file path.
std::vector<Token> Scan(const std::string& text)
{
    // The size is passed explicitly, so NUL bytes inside text reach the scanner. fmemopen takes a
    // non-const pointer, but mode "r" only reads; it works on the caller's bytes, so text must
    // stay alive until the scan ends.
    ScannerOpen(fmemopen(const_cast<char*>(text.data()), text.size(), "r"));
    // The counter is global and may still hold the last line of an earlier scan.
    scrLineno = 1;
    std::vector<Token> tokens;
    for (int code; (code = yylex()) != 0;) {
        // The line is read straight after yylex returns, before the next call can move past
        // further line feeds.
        Token token{code, "", 0.0f, scrLineno};
        if (code == T_ID) {
            token.text = yylval.text;
            // The identifier's text is heap memory owned by the caller of yylex, so it is freed
            // once copied.
            std::free(yylval.text);
        }
        if (code == T_NUM) token.number = yylval.num;
        tokens.push_back(token);
    }
    ScannerClose();
    return tokens;
}

// The text is a std::string rather than a C string because some inputs contain NUL bytes.
struct ScanCase {
    std::string text;
    std::vector<Token> tokens;
};

TEST(ScriptScanner, TokenCodesAreNumberedFrom258)
{
    // A sample spread over the whole range is enough to pin the numbering: a token inserted
    // between T_IF (259) and T_ASSIGN (264) would push T_ASSIGN to 265 and shift the later codes
    // too.
    const std::vector<std::pair<int, int>> codes = {
        {TT_ERROR, 258},  {T_IF, 259},     {T_ASSIGN, 264}, {T_ENDSTMT, 266}, {T_BEGINCS, 272}, {T_EXIT, 276},
        {T_SIN, 278},     {T_SQRT, 284},   {T_RANDOM, 285}, {T_INT, 288},     {T_OR, 290},      {T_INCREMENT, 292},
        {T_REMFROM, 298}, {T_COMMAS, 301}, {T_OBJECT, 302}, {T_KEYFR, 314},   {T_GLOW, 322},    {T_ID, 323},
        {T_NUM, 324},     {T_GTE, 325},    {T_NEQUAL, 329}, {T_ADD, 330},     {T_MUL, 333},     {UMINUS, 334}};
    for (const auto& [code, expected] : codes) EXPECT_EQ(code, expected);
}

TEST(ScriptScanner, EveryKeywordHasItsToken)
{
    const std::vector<std::pair<const char*, int>> keywords = {
        {"if", T_IF},         {"else", T_ELSE},     {"while", T_WHILE},   {"for", T_FOR},
        {"print", T_PRINT},   {"sleep", T_SLEEP},   {"exit", T_EXIT},     {"function", T_FUNCTION},
        {"return", T_RETURN}, {"array", T_ARRAY},   {"int", T_INT},       {"time", T_TIME},
        {"sin", T_SIN},       {"cos", T_COS},       {"tan", T_TAN},       {"asin", T_ASIN},
        {"acos", T_ACOS},     {"atan", T_ATAN},     {"sqrt", T_SQRT},     {"rnd", T_RANDOM},
        {"random", T_RANDOM}, {"object", T_OBJECT}, {"deform", T_DEFORM}, {"delete", T_DELETE},
        {"load", T_LOAD},     {"scene", T_SCENE},   {"skybox", T_SKYBOX}, {"shadow", T_SHADOW},
        {"bloom", T_BLOOM},   {"glow", T_GLOW},     {"blur", T_BLUR},     {"csg", T_CSG},
        {"flare", T_FLARE},   {"water", T_WATER},   {"fluide", T_FLUIDE}, {"light", T_LIGHT},
        {"framer", T_KEYFR},  {"new", T_NEW},       {"texgfx", T_TEXGFX}, {"particle", T_PARTICLE},
        {"radio", T_RADIO},   {"status", T_STATUS}};
    for (const auto& [word, code] : keywords) {
        EXPECT_EQ(Scan(word), std::vector<Token>{Tok(code)}) << word;
        // A longer word that begins with a keyword, or the keyword in capitals, is a name.
        const std::string longer = std::string(word) + "s";
        // The longest match wins, so "ifs" is one name and not T_IF followed by "s".
        EXPECT_EQ(Scan(longer), std::vector<Token>{Id(longer.c_str())}) << longer;
        std::string capital = word;
        capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        EXPECT_EQ(Scan(capital), std::vector<Token>{Id(capital.c_str())}) << capital;
    }
}

TEST(ScriptScanner, EveryOperatorHasItsToken)
{
    // Two-character operators must win over their one-character prefixes: "+=" is one T_ADDTO, not
    // T_ADD and T_ASSIGN. A lone quote is a token of its own.
    const std::vector<std::pair<const char*, int>> operators = {
        {"++", T_INCREMENT}, {"--", T_DECREMENT}, {"+=", T_ADDTO},    {"-=", T_SUBFROM}, {"/=", T_DIVBY},
        {"*=", T_MULBY},     {"%=", T_REMFROM},   {"%", T_REMAINDER}, {"!", T_NOT},      {"&&", T_AND},
        {"||", T_OR},        {"=", T_ASSIGN},     {"+", T_ADD},       {"-", T_SUB},      {"*", T_MUL},
        {"/", T_DIV},        {".", T_DOT},        {"==", T_EQUAL},    {"!=", T_NEQUAL},  {">=", T_GTE},
        {"<=", T_LTE},       {">", T_GT},         {"<", T_LT},        {";", T_ENDSTMT},  {",", T_COMMA},
        {"\"", T_COMMAS},    {"(", T_OPENPAR},    {")", T_CLOSEPAR},  {"{", T_BEGINCS},  {"}", T_ENDCS},
        {"[", T_OPENBRACK},  {"]", T_CLOSEBRACK}};
    for (const auto& [text, code] : operators) {
        EXPECT_EQ(Scan(text), std::vector<Token>{Tok(code)}) << text;
    }
}

TEST(ScriptScanner, TokenStreams)
{
    const std::vector<ScanCase> cases = {
        {"if(", {Tok(T_IF), Tok(T_OPENPAR)}},
        {"iff If", {Id("iff"), Id("If")}},
        {"objects lighted", {Id("objects"), Id("lighted")}},
        {"object rnd random framer", {Tok(T_OBJECT), Tok(T_RANDOM), Tok(T_RANDOM), Tok(T_KEYFR)}},
        {"x+++y", {Id("x"), Tok(T_INCREMENT), Tok(T_ADD), Id("y")}},
        {"a--b", {Id("a"), Tok(T_DECREMENT), Id("b")}},
        {"_a1 a_b9", {Id("_a1"), Id("a_b9")}},
        {"5.", {Num(5.0f), Tok(T_DOT)}},
        {".5", {Num(0.5f)}},
        {"1.2.3", {Num(1.2f), Num(0.3f)}},
        {"1e5", {Num(1.0f), Id("e5")}},
        {"0x10", {Num(0.0f), Id("x10")}},
        {"007", {Num(7.0f)}},
        {"-3", {Tok(T_SUB), Num(3.0f)}},
        {"*/", {Tok(T_MUL), Tok(T_DIV)}},
        {"& | || &&", {Tok(TT_ERROR), Tok(TT_ERROR), Tok(T_OR), Tok(T_AND)}},
        {"\"box\"", {Tok(T_COMMAS), Id("box"), Tok(T_COMMAS)}},
        {"\"my box.1\"", {Tok(T_COMMAS), Id("my"), Id("box"), Num(0.1f), Tok(T_COMMAS)}},
        {"x\r\n", {Id("x"), Tok(TT_ERROR)}},
        {"a \t b", {Id("a"), Id("b")}},
        {"a // tail", {Id("a")}},
        {"a /* open", {Id("a")}},
        {"a /* x */ b", {Id("a"), Id("b")}},
        {"a /*/ b */ c", {Id("a"), Id("c")}},
        {"a /* ** / */ c", {Id("a"), Id("c")}},
        {"\xC3\xA9", {Tok(TT_ERROR), Tok(TT_ERROR)}},
        {std::string("// ab\0x", 7), {Id("x")}},
        {std::string("/* ab\0x", 7), {Id("x")}},
        {std::string("a\0b", 3), {Id("a"), Tok(TT_ERROR), Id("b")}},
    };
    for (const ScanCase& scan : cases) EXPECT_EQ(Scan(scan.text), scan.tokens) << scan.text;
}

TEST(ScriptScanner, StrayBytesAreErrorTokens)
{
    const std::string stray = "#$~?@\\^:'`\x01\r\f\v\x7f\x80\xff";
    for (char byte : stray) {
        // One error token is expected per byte. The message casts through unsigned char so that
        // 0xff prints as 255 even where char is signed.
        EXPECT_EQ(Scan(std::string(1, byte)), std::vector<Token>{Tok(TT_ERROR)})
            << static_cast<int>(static_cast<unsigned char>(byte));
    }
}

TEST(ScriptScanner, NumbersConvertAsFloats)
{
    // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216. The last entry is
    // the largest finite float, written out in full.
    const std::vector<std::pair<const char*, float>> numbers = {
        {"0", 0.0f},
        {"16777217", 16777216.0f},
        {"3.25", 3.25f},
        {"0.1", 0.1f},
        {"340282346638528859811704183484516925440", 3.402823466e38f}};
    for (const auto& [text, value] : numbers) {
        EXPECT_EQ(Scan(text), std::vector<Token>{Num(value)}) << text;
    }
    // About 1e400, beyond even a double: the result is still one number token, with the value
    // infinity.
    const std::vector<Token> huge = Scan(std::string(400, '9'));
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_TRUE(std::isinf(huge[0].number));
}

TEST(ScriptScanner, LinesAreCountedThroughComments)
{
    const std::vector<std::pair<std::string, std::vector<int>>> cases = {
        {"a\nb\n\nc", {1, 2, 4}},   {"//c\nx", {2}},       {"/*\n\n*/x", {3}}, {"a /* one\ntwo\nthree */ b", {1, 3}},
        {"a // no line feed", {1}}, {"x\r\ny", {1, 1, 2}},
    };
    for (const auto& [text, lines] : cases) {
        std::vector<int> seen;
        for (const Token& token : Scan(text)) seen.push_back(token.line);
        EXPECT_EQ(seen, lines) << text;
    }
}

TEST(ScriptScanner, TokensLongerThanTheBufferAreWhole)
{
    // Far longer than flex's default 16 KB buffer, so the buffer must grow while the name is being
    // matched. The tokens on either side show that nothing around it is lost.
    const std::string name(100000, 'n');
    const std::string text = "a " + name + " 7";
    EXPECT_EQ(Scan(text), (std::vector<Token>{Id("a"), Id(name.c_str()), Num(7.0f)}));
}

TEST(ScriptScanner, InputsOfManyBlocksScanInFull)
{
    std::string text;
    // This makes 128890 bytes, so the input takes several refills; a name cut at a block edge
    // would change the token count.
    for (int i = 0; i < 20000; ++i) text += "x" + std::to_string(i) + " ";
    const std::vector<Token> tokens = Scan(text);
    ASSERT_EQ(tokens.size(), 20000u);
    EXPECT_EQ(tokens.back(), Id("x19999"));
}

TEST(ScriptScanner, ANewInputStartsAfreshAfterOneLeftHalfRead)
{
    // The gap of 50000 spaces keeps "over" well away from the first token, so the input is closed
    // with much of it unread. None of it may appear in the next scan.
    std::string first(50000, ' ');
    first = "left " + first + "over";
    ScannerOpen(fmemopen(first.data(), first.size(), "r"));
    ASSERT_EQ(yylex(), T_ID);
    std::free(yylval.text);
    ScannerClose();
    EXPECT_EQ(Scan("fresh"), std::vector<Token>{Id("fresh")});
}

TEST(ScriptScannerDeathTest, AReadErrorEndsTheProcessWithStatus2)
{
    // Reading a stream opened only for writing fails with an error rather than end of file. The
    // statement runs in a child process, so the exit does not end the test program.
    EXPECT_EXIT(
        {
            ScannerOpen(std::fopen("/dev/null", "w"));
            yylex();
        },
        testing::ExitedWithCode(2), "input in flex scanner failed\n");
}

// A type of its own, so EXPECT_THROW cannot be satisfied by some other runtime_error.
struct ScannerFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TEST(ScriptScanner, AFatalHookThatThrowsKeepsTheProcess)
{
    scannerFatalHook = [](const char* message) { throw ScannerFault(message); };
    ScannerOpen(std::fopen("/dev/null", "w"));
    // EXPECT rather than ASSERT, so that the close and the hook reset below still run if this
    // fails.
    EXPECT_THROW(yylex(), ScannerFault);
    ScannerClose();
    // The hook is global; left set, it would make fatal errors in later tests throw instead of
    // ending the process.
    scannerFatalHook = nullptr;
    EXPECT_EQ(Scan("after"), std::vector<Token>{Id("after")});
}

}  // namespace
